#pragma once

#include "platform/NotificationCenter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QObject;
class RZPDFDocument;

namespace modeltest {

// One annotation of a fixture page: its dictionary entries (without /Rect
// and /P, which are added).
struct Annot {
    QByteArray entries;
    QByteArray rect = "[100 100 150 150]";
};

// A document of pages of `size` each holding the given annotations; /Popup
// and /Parent between annotations are given as "@N" for the N-th annotation
// of the same page. Widgets (/Subtype /Widget with /T) are listed in the
// AcroForm.
QByteArray pdfWithAnnotations(const std::vector<std::vector<Annot>> &pages, double width = 612,
                              double height = 792, int rotate = 0);

// The annotation subtype names by engine type number (1-based; index 0 empty).
QByteArray subtypeName(int type);

// Records the notifications posted with one sender.
class NotificationRecorder {
public:
    explicit NotificationRecorder(QObject *sender);
    QStringList names() const;
    int count(const QString &name) const;
    // Of those called `name`, the ones whose user info holds `key`.
    int countWithKey(const QString &name, const QString &key) const;
    QVariantMap lastUserInfo(const QString &name) const;
    void clear() { m_notes.clear(); }

private:
    struct Note {
        QString name;
        QVariantMap userInfo;
    };
    QList<Note> m_notes;
    platform::NotificationToken m_token;
};

// A one-page PDF that opens without a password but carries the given qpdf
// restriction (for example "--print=none"); empty without qpdf.
QByteArray restrictedPdf(const QString &restriction);

// Opens PDF data as a document (asserting success is the caller's).
std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf);

} // namespace modeltest
