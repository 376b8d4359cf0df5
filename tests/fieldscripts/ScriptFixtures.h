#pragma once

#include <QByteArray>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace scripttest {

// One field of a scripts fixture: a text field unless `kind` says "check",
// "list", "push" or "submit"; `actions` maps a trigger key ("K", "F", "V",
// "C", "Fo", "Bl", "D", "U") to script text; `activation` is the raw action
// dictionary of a click (/A), say a Hide chain (see FormDesc::objects).
struct FieldDesc {
    QString name;
    QRectF rect;
    QString kind = QStringLiteral("text");
    QString value;
    QMap<QByteArray, QString> actions;
    QByteArray activation;
    QStringList options; // list fields
    QByteArray extra;    // more entries of the widget
};

struct FormDesc {
    FormDesc() = default;
    FormDesc(std::vector<FieldDesc> list) : fields(std::move(list)) {}
    std::vector<FieldDesc> fields;
    // Names in calculation order (/CO).
    QStringList calculationOrder;
    // Document-level scripts in name order.
    QStringList documentScripts;
    // The page's open script.
    QString pageOpen;
    // Further objects (action dictionaries, say). In activations and in
    // these, "@name@" stands for a reference to the field's widget and
    // "@objN@" for one to objects[N].
    QList<QByteArray> objects;
};

// A one-page PDF with the fields, their scripts, the calculation order and
// the document scripts.
QByteArray scriptsFixture(const FormDesc &desc);

// The fixture the window test fills: A typed with keystroke (digits only),
// validate (0..1000, alert otherwise) and format ("%,0.2f"); B = A * 2 and
// C = A + B (calculation order A, B, C; C reads B); D formats a date typed
// as yyyy-mm-dd into "dddd, mmmm d" style with util.scand/printd; Count
// counts the fields under the partial name "line"; a document script
// defines the helper `twice` and logs "ready".
FormDesc windowFixture();

} // namespace scripttest
