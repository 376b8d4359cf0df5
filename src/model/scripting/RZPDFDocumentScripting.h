#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <memory>

class KWDocInfoController;
class RZPDFDocument;
class RZPDFPage;

// A four-character code of the scripting terms as an unsigned number
// ('PDfd' is 0x50446664).
constexpr quint32 RZFourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

// What scripts may do with a document: its pages as an ordered element, its
// permissions and owner password, its text, the save command with a password
// and encryption method, and appending all pages of another document. A
// refused change answers false with an error in RZScriptErrorDomain whose
// code is the script error number, and changes nothing. Made on the stack
// over a document; main thread.
class RZPDFDocumentScripting {
public:
    static const QString RZScriptErrorDomain; // "RZScriptError"
    // Script error numbers.
    static constexpr int ScriptParameterError = -50;     // a bad or missing value
    static constexpr int ScriptSecurityError = -1723;    // a refused security change
    static constexpr int ScriptNoSuchObjectError = -1728; // the object asked for is not there
    static constexpr int ScriptWriteError = -61;          // the file could not be written
    static constexpr int ScriptCommandFailedError = -10000; // the command did not do all it was asked

    // The longest path, address, name or title a script may hand in: one of
    // megabytes in a window's title ends the X11 connection, and the program
    // with it; no file or address needs more. Longer ones are refused as a
    // bad value before anything shows them.
    static constexpr qsizetype longestName = 64 * 1024;
    // The longest text a script may give a text box, a note or a comment:
    // a dozen pages and more of text, still laid out and fitted in well
    // under a second on a quiet machine. Longer ones are refused as a bad
    // value before anything lays them out.
    static constexpr qsizetype longestObjectText = 64 * 1024;
    // The longest text a script may search for: a long paragraph, more
    // than any phrase one looks for. Longer ones are refused as a bad value.
    static constexpr qsizetype longestSearch = 1024;

    // The permission codes, in the order the permissions property lists them:
    // print, print at full resolution, modify, assemble, copy, fill forms,
    // modify annotations, extract.
    static const QList<quint32> &permissionCodes();
    // Encryption method codes of the save command.
    static constexpr quint32 EncryptRC4_40 = RZFourCharCode("PDF)");
    static constexpr quint32 EncryptAES128 = RZFourCharCode("PDF(");
    static constexpr quint32 EncryptAES256 = RZFourCharCode("PDF*");
    static constexpr quint32 EncryptNone = RZFourCharCode("PDF^");
    // The engine's encryption type for a method code: 1, 2, 3, or 0 for
    // "none" and any other code.
    static int encryptionTypeForMethod(quint32 method);

    static platform::Error scriptError(int number, const QString &message);

    explicit RZPDFDocumentScripting(RZPDFDocument &document);

    // --- What a script may change ------------------------------------------------------------------
    // The kinds of scripted change, each needing of the document what the
    // window's command for it needs: the pages (insert, remove, replace,
    // turn) the right to assemble; page content and the information the
    // right to change; an annotation either of those or the right to change
    // annotations; a note the right to change annotations. A valid
    // signature allows none of them.
    // The owner password, the permissions and a save's encryption need no
    // permission here (they ask for owner rights themselves), but a valid
    // signature allows them no more than the others.
    enum class Change { Pages, Content, Annotation, Note, Security };
    // Refused (-1723, saying whether the signature or the permissions
    // forbid it) when the document does not allow it, and (busyError)
    // while a page job holds it. Every scripted change of the document asks
    // here first.
    bool mayChange(Change change, platform::Error *error) const;
    // The refusal of a change, save or close while a page job holds the
    // document (-10000).
    static platform::Error busyError();

    // --- Pages ---------------------------------------------------------------------------------------
    // A copy of `page` (of any document) as the first page.
    bool addInPages(const RZPDFPage &page, platform::Error *error);
    // A copy of `page` at `index`; with no page, a new blank page there.
    bool insertInPages(const RZPDFPage *page, int index, platform::Error *error);
    bool removeFromPagesAtIndex(int index, platform::Error *error);
    // The page at `index` replaced by a copy of `page`.
    bool replaceInPages(const RZPDFPage &page, int index, platform::Error *error);
    // Copies of every page of `other` appended under an outline entry named
    // after the other document's file (without extension).
    bool insertPagesAtEndFrom(RZPDFDocument &other, platform::Error *error);

    // --- Properties ------------------------------------------------------------------------------------
    // The codes of the permissions the document's file grants its users.
    QList<quint32> permissionsFromScript() const;
    // Grants exactly the listed permissions; needs an owner password and the
    // document unlocked with it (-1723); a code of no permission is -50.
    bool setPermissionsFromScript(const QList<quint32> &codes, platform::Error *error);
    // Sets a new owner password, kept at the next save (-1723 without owner
    // rights, -50 when blank). The password is wiped after use.
    bool setOwnerPasswordFromScript(QString password, platform::Error *error);
    // Whether a script may read the document's text: not while its
    // permissions forbid copying it (-1723), as the window then asks for the
    // owner password.
    bool mayReadText(platform::Error *error) const;
    // One entry of the information (title, author, subject, keywords)
    // through its setter on the document's information; -1723 where the
    // window's fields are disabled.
    bool setInformation(void (KWDocInfoController::*set)(const QString &), const QString &value,
                        platform::Error *error);
    // Every page's text in order, each page ending its last line.
    QString plainText() const;
    // The same with its fonts and colours, as RTF.
    QByteArray richText() const;

    // --- Save command ------------------------------------------------------------------------------------
    // Readies the security of the next save: with a password, it protects
    // the file with the method's encryption (AES-128 when no method is
    // given); the "none" method writes the file without encryption; without
    // either the document keeps its security. A method that encrypts without
    // a password is refused (-50). The owner password stays with its
    // restrictions, and one a save without encryption left out comes back at
    // the next encrypted save. The caller then saves. The password is wiped
    // after use.
    bool prepareSaveScriptCommand(QString password, quint32 encryptionMethod, platform::Error *error);

    // --- Close command -------------------------------------------------------------------------------------
    // Closes the document and its windows. While it has unsaved changes the
    // close is refused (-10000) unless `discardChanges` says to throw them
    // away: a script cannot answer the window's Save / Don't Save, and a
    // change is never lost unasked. Refused (busyError) while a page job
    // holds the document.
    bool closeFromScript(bool discardChanges, platform::Error *error);

private:
    // A copy of `page` that no document lists yet, its engine page's
    // document kept alive by this document.
    std::shared_ptr<RZPDFPage> pageCopy(const RZPDFPage &page);
    bool insertCopy(const std::shared_ptr<RZPDFPage> &copy, int index, platform::Error *error);
    // Marks the document changed and records the time of the scripted change
    // of pages (autosaving waits after it).
    void pagesChangedByScript();

    RZPDFDocument &m_document;
};
