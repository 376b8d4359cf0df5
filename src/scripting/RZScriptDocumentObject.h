#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class RZPDFDocument;
class RZPDFDocumentExport;

// A document as scripts see it: its pages, permissions, owner password,
// plain and rich text, its metadata, searching and redacting its text, the save command
// and duplicating its pages into another document.
class RZScriptDocumentObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.Document")
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString file READ file)
    Q_PROPERTY(int pageCount READ pageCount)
    Q_PROPERTY(bool modified READ modified)
    Q_PROPERTY(QString plainText READ plainText)
    Q_PROPERTY(QString richText READ richText)
    Q_PROPERTY(bool performingSearch READ performingSearch)
    Q_PROPERTY(bool performingRedaction READ performingRedaction)
public:
    RZScriptDocumentObject(RZPDFDocument *document, QObject *parent);
    RZPDFDocument *document() const;

    QString name() const;
    QString file() const;
    int pageCount() const;
    bool modified() const;
    bool performingSearch() const;
    bool performingRedaction() const;

public slots:
    // The text of all pages, and the same with its fonts and colours as
    // RTF; refused (-1723) while the permissions forbid copying it, read as
    // methods or as properties. Over the bus both are read on the work road
    // and answered when whole (as a property too, not in GetAll), so that
    // the window and the bus answer meanwhile.
    QString plainText();
    QString richText();
    QList<QDBusObjectPath> pages();
    // The document's metadata object.
    QDBusObjectPath infoController();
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
    // Closes the document and its window; refused (-10000) while it has
    // unsaved changes, unless `discardChanges` throws them away.
    void close(bool discardChanges);
    // Finds the text in the document, ignoring case; the reply comes when
    // the search has ended. An empty text does nothing.
    void search(const QString &searchString);
    // Takes the text of every hit of the last search out of the pages,
    // under a black box (`block`) or a white one, and out of every other
    // text of the document that holds it; the reply comes when the
    // redaction has ended (called in-process, it runs on after the call). Needs the permissions to copy and
    // to change the document (-1723); where the text stays, the answer is
    // an error that says where (-10000).
    void redact(bool block);
    // Stamps a header or a footer into the pages from the record
    // `properties` (the whole document unless "FromPage" and "ToPage" say
    // otherwise; a page number when "PageNumberingSettings" is given), as
    // one undoable step. Needs the permission to change the document
    // (-1723); a range outside the document is refused (-50).
    void insertHeader(const QVariantMap &properties);
    void insertFooter(const QVariantMap &properties);
    // Recognises the text of every page in the document's window; answers,
    // once the run is over, whether it succeeded. Needs the permission to
    // change the document (-1723) and a window (-1728); -50 while a
    // recognition or conversion runs.
    bool recognizeText();

private:
    // The document, or null after replying "no such object".
    RZPDFDocument *live();
    // The document when a script may read its text, or null after replying
    // why not.
    RZPDFDocument *readable();
    // The live document for a call that changes, saves or closes it;
    // refused (null) while a page job holds it.
    RZPDFDocument *changeable();
    void insertHeaderOrFooter(const QVariantMap &properties, bool header);
    // The answer to the call being served, sent later.
    struct DelayedReply {
        QDBusMessage call;
        QDBusConnection bus;
        std::shared_ptr<bool> sent;
        void send(const QDBusMessage &answer) const;
    };
    // The call is answered later; if `work` goes first, with an error
    // saying `gone`.
    DelayedReply delayReply(QObject *work, const QString &gone = {});
    // The whole text, plain or rich: over the bus (as a method, or as a
    // property read alone) read on the work road by `read` and answered
    // when whole; otherwise `now`.
    QString wholeText(const std::function<QString(RZPDFDocument &)> &now,
                      void (RZPDFDocumentExport::*read)(std::function<void(const QString &)>));

    // Held as its base so this header needs only the declaration.
    QPointer<QObject> m_document;
};
