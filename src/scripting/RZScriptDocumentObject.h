#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class RZPDFDocument;

// A document as scripts see it: its pages, permissions, owner password,
// text, the save command and duplicating its pages into another document.
class RZScriptDocumentObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.Document")
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString file READ file)
    Q_PROPERTY(int pageCount READ pageCount)
    Q_PROPERTY(bool modified READ modified)
    Q_PROPERTY(QString plainText READ plainText)
public:
    RZScriptDocumentObject(RZPDFDocument *document, QObject *parent);
    RZPDFDocument *document() const;

    QString name() const;
    QString file() const;
    int pageCount() const;
    bool modified() const;
    QString plainText() const;

public slots:
    QList<QDBusObjectPath> pages();
    // The page being edited in the document's window ("/" when none).
    QDBusObjectPath selectedPage();
    // A copy of the page at `page` inserted at `index`; the root path "/"
    // makes a new blank page there.
    QDBusObjectPath insertPage(const QDBusObjectPath &page, int index);
    void removePageAtIndex(int index);
    void replacePageAtIndex(const QDBusObjectPath &page, int index);
    // Copies of all this document's pages appended to `target`.
    void duplicatePagesTo(const QDBusObjectPath &target);
    // The four-character codes of the permissions granted.
    QList<uint> permissions();
    void setPermissions(const QList<uint> &codes);
    void setOwnerPassword(const QString &password);
    // Saves into its own file (`path` empty) or into `path`; a password
    // protects it with the encryption method's code (0: AES-128).
    void save(const QString &path, const QString &password, uint encryptionMethod);
    void close();

private:
    // The document, or null after replying "no such object".
    RZPDFDocument *live();

    // Held as its base so this header needs only the declaration.
    QPointer<QObject> m_document;
};
