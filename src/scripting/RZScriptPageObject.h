#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class RZPDFPage;

// A page as scripts see it: size, rotation, text, its page objects (the
// proxies of content images left out), making new ones, and showing it.
class RZScriptPageObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.Page")
    Q_PROPERTY(double width READ width)
    Q_PROPERTY(double height READ height)
    Q_PROPERTY(int index READ index)
    Q_PROPERTY(double rotation READ rotation)
    Q_PROPERTY(QString plainText READ plainText)
    Q_PROPERTY(QString richText READ richText)
public:
    RZScriptPageObject(const std::shared_ptr<RZPDFPage> &page, QObject *parent);
    std::shared_ptr<RZPDFPage> object() const { return m_page.lock(); }

    double width() const;
    double height() const;
    int index() const;
    double rotation() const;

public slots:
    // The page's text, and the same with its fonts and colours as RTF;
    // refused (-1723) while the document's permissions forbid copying it,
    // read as methods or as properties.
    QString plainText();
    QString richText();
    // The whole number of degrees is applied: 0, 90, 180 or 270 (-50
    // otherwise).
    void setRotation(double degrees);
    // The text is the page content's: a script cannot change it.
    void setPlainText(const QString &text);
    void setRichText(const QString &text);
    QList<QDBusObjectPath> objects();
    // Makes an object of `kind` ("text", "image", "checkbox", "radio",
    // "note", "link") with the properties given ("x", "y", "width",
    // "height", "text", "path") at scripted `index` (-1: on top; past the
    // end: -1728; a negative size: -50).
    QDBusObjectPath makeObject(const QString &kind, const QVariantMap &properties, int index);
    void removeObjectAtIndex(int index);
    // Brings the page into view in its document's window.
    void show();
    // Recognises the page's text in its document's window; answers, once
    // the run is over, whether it succeeded (refusals as the document's).
    bool recognizeText();

private:
    std::shared_ptr<RZPDFPage> live();
    // The page when a script may read its text, or null after replying why
    // not.
    std::shared_ptr<RZPDFPage> readable();

    std::weak_ptr<RZPDFPage> m_page;
};
