/*
 * Carries out what a script asks of one open document: page changes, information fields,
 * permissions, passwords, text, and closing. A change first passes mayChange(), which refuses
 * while a page job holds the document or when its rights or signatures forbid the change; a
 * refusal returns false and leaves a script error in the caller's Error. Page changes work on
 * copies from pageCopy(), go through RZPDFPageListEdit and end in pagesChangedByScript(). Security
 * changes are made on the engine first, and the passwords the document remembers follow once the
 * engine has accepted. prepareSaveScriptCommand() and setOwnerPasswordFromScript() share those two
 * remembered values, the document password and the owner password left out by an unencrypted save.
 */
#include "model/scripting/RZPDFDocumentScripting.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFPage.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageListEdit.h"

#include <QDateTime>
#include <QFileInfo>

using platform::Error;

// The domain given to errors built by scriptError(); the number inside it tells the kinds of
// refusal apart.
const QString RZPDFDocumentScripting::RZScriptErrorDomain = QStringLiteral("RZScriptError");

namespace {

// Overwrites the characters of a password this code holds before letting
// it go; copies elsewhere are out of reach.
void wipe(QString &secret)
{
    // The fill must come before clear(), which alone would let the buffer go with its characters
    // still in it. QString shares its data, so filling a string that still shares with another
    // detaches first: wiping a local copy leaves the document's own password intact.
    secret.fill(QChar(u'\0'));
    secret.clear();
}

// Wipes a string on whichever return ends the function, so the early refusals need no cleanup of
// their own. It holds a reference: declare it after the string it guards, so that it is destroyed
// first.
struct WipeOnExit {
    QString &secret;
    ~WipeOnExit() { wipe(secret); }
};

// Used when the engine has an owner password but was not unlocked with it, and also when the
// document has no engine at all.
Error ownerNeededError()
{
    return RZPDFDocumentScripting::scriptError(
        RZPDFDocumentScripting::ScriptSecurityError,
        RZLocalizedString(QStringLiteral("Document has an owner password and so must be unlocked with that "
                                         "before it can be changed.")));
}

// Stands for an index out of range, and in replaceInPages() and insertPagesAtEndFrom() for a
// source page that cannot be copied.
Error noSuchPageError()
{
    return RZPDFDocumentScripting::scriptError(RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                               RZLocalizedString(QStringLiteral("There is no such page.")));
}

} // namespace

// The order is a contract: permissionsFromScript() and setPermissionsFromScript() pair these codes
// by position with their own tables of getters and setters. A code added, removed or moved here
// needs the same done in both, or a script would read or set a different permission than it named.
const QList<quint32> &RZPDFDocumentScripting::permissionCodes()
{
    static const QList<quint32> codes{RZFourCharCode("PDfd"), RZFourCharCode("PDfe"), RZFourCharCode("PDff"),
                                      RZFourCharCode("PDfg"), RZFourCharCode("PDfh"), RZFourCharCode("PDfi"),
                                      RZFourCharCode("PDfj"), RZFourCharCode("PDfk")};
    return codes;
}

// An unknown method, 0 and EncryptNone all come back as KWPDFEncryptionNone, so the result alone
// does not tell a mistake from a wish for no encryption. prepareSaveScriptCommand() sorts out 0
// and EncryptNone before it reads None as unknown.
int RZPDFDocumentScripting::encryptionTypeForMethod(quint32 method)
{
    switch (method) {
    case EncryptRC4_40:
        return KWPDFEncryptionRC4_40;
    case EncryptAES128:
        return KWPDFEncryptionAES128;
    case EncryptAES256:
        return KWPDFEncryptionAES256;
    default:
        return KWPDFEncryptionNone;
    }
}

Error RZPDFDocumentScripting::scriptError(int number, const QString &message)
{
    return Error(RZScriptErrorDomain, number, message);
}

// Only a reference is kept, so the document must outlive this object.
RZPDFDocumentScripting::RZPDFDocumentScripting(RZPDFDocument &document) : m_document(document) {}

// --- What a script may change --------------------------------------------------------------------

bool RZPDFDocumentScripting::mayChange(Change change, Error *error) const
{
    // Asked before the rights, so a document in the middle of a page job answers busy whatever the
    // change is, and the script knows that trying again can help.
    if (m_document.isHeldByPageJob()) {
        Error::assign(error, busyError());
        return false;
    }
    // Starts as refused, so a kind of change without a case below is not let through.
    bool allowed = false;
    switch (change) {
    case Change::Pages:
        allowed = m_document.canAssembleDocument();
        break;
    case Change::Content:
        allowed = m_document.canModify();
        break;
    case Change::Annotation:
        // Either right is enough here, while a Note needs the annotation right itself: a document
        // that may be modified but not annotated accepts Annotation and refuses Note.
        allowed = m_document.canModify() || m_document.canModifyAnnotations();
        break;
    case Change::Note:
        allowed = m_document.canModifyAnnotations();
        break;
    case Change::Security:
        // Only signatures are weighed here. Whether the owner password was given is checked by the
        // security methods themselves, since each has its own conditions and messages.
        allowed = !m_document.hasValidDigitalSignatures();
        break;
    }
    if (allowed)
        return true;
    // Where the window would ask for the owner password (or say the
    // document is signed), a script is refused.
    Error::assign(error, scriptError(ScriptSecurityError,
                                     m_document.hasValidDigitalSignatures()
                                         ? RZLocalizedString(QStringLiteral("The document is signed: changing it "
                                                                            "would break its signature."))
                                         : RZLocalizedString(QStringLiteral("The document’s permissions do not "
                                                                            "allow this change without its owner "
                                                                            "password."))));
    return false;
}

// The caller names the setter as a member pointer, so one check serves different information
// fields. A refused call leaves the old value in place.
bool RZPDFDocumentScripting::setInformation(void (KWDocInfoController::*set)(const QString &), const QString &value,
                                            Error *error)
{
    if (!mayChange(Change::Content, error))
        return false;
    (m_document.infoController()->*set)(value);
    return true;
}

Error RZPDFDocumentScripting::busyError()
{
    return scriptError(ScriptCommandFailedError,
                       RZLocalizedString(QStringLiteral("The document is busy going over its pages: try again when "
                                                        "that ends.")));
}

// --- Pages -------------------------------------------------------------------------------------------

void RZPDFDocumentScripting::pagesChangedByScript()
{
    // The time first: marking the change schedules autosaving, which waits
    // for the scripts to be quiet.
    m_document.setTimeOfLastAppleScriptPagesChange(RZPDFDocumentSaving::now());
    m_document.updateChangeCount(platform::Document::ChangeDone);
}

// Null when the page has no engine page or the engine cannot copy it; callers turn that into their
// own error. Documents handed to keepExtraDocument() are not released here when a later step
// fails, which is why callers ask mayChange() first.
std::shared_ptr<RZPDFPage> RZPDFDocumentScripting::pageCopy(const RZPDFPage &page)
{
    const RZPDFPage::EnginePage engine = page.pdfPage();
    if (!engine)
        return nullptr;
    // The copy's engine page lives in the source's engine document, which
    // must live as long as this one.
    if (const auto source = engine->document())
        m_document.keepExtraDocument(source);
    const RZPDFPage::EnginePage copied = engine->copy();
    if (!copied)
        return nullptr;
    // The copy is asked for its document too, as it need not be the one the source page reported.
    if (const auto holder = copied->document())
        m_document.keepExtraDocument(holder);
    // The copy belongs to no document yet; it gets its place through the page list edit.
    return RZPDFPage::pageWith(copied, nullptr);
}

// Does not ask mayChange() itself: both callers have done so before making the copy. A null copy
// is accepted and reported as a page that could not be inserted.
bool RZPDFDocumentScripting::insertCopy(const std::shared_ptr<RZPDFPage> &copy, int index, Error *error)
{
    // The page count itself is a valid index here and means the end: with 3 pages, 0 to 3 are
    // accepted, while removing and replacing accept 0 to 2.
    if (index < 0 || index > m_document.pageCount()) {
        Error::assign(error, noSuchPageError());
        return false;
    }
    if (!copy || !RZPDFPageListEdit(m_document).insertPages({copy}, index)) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("The page could not be inserted."))));
        return false;
    }
    pagesChangedByScript();
    return true;
}

bool RZPDFDocumentScripting::addInPages(const RZPDFPage &page, Error *error)
{
    // Asked before a copy is made: a copy keeps its source alive here.
    if (!mayChange(Change::Pages, error))
        return false;
    // Index 0 puts the copy in front of the present pages.
    return insertCopy(pageCopy(page), 0, error);
}

bool RZPDFDocumentScripting::insertInPages(const RZPDFPage *page, int index, Error *error)
{
    // Asked before a copy is made: a copy keeps its source alive here.
    if (!mayChange(Change::Pages, error))
        return false;
    // A page a script makes belongs to no document: it becomes a blank page
    // of this document's default size.
    std::shared_ptr<RZPDFPage> inserted;
    if (page)
        inserted = pageCopy(*page);
    else
        inserted = RZPDFPage::blankPageWithRect(m_document.defaultPageSizeForCreation(), &m_document);
    // The blank page was made with this document as its owner; clearing that brings it to
    // insertCopy() in the same state as a page from pageCopy().
    if (inserted)
        inserted->setDocument(nullptr);
    return insertCopy(inserted, index, error);
}

bool RZPDFDocumentScripting::removeFromPagesAtIndex(int index, Error *error)
{
    if (!mayChange(Change::Pages, error))
        return false;
    // The range is tested first, so the edit never sees a bad index. An edit that refuses a valid
    // index is reported with the same error.
    if (index < 0 || index >= m_document.pageCount() || !RZPDFPageListEdit(m_document).removePages({index})) {
        Error::assign(error, noSuchPageError());
        return false;
    }
    pagesChangedByScript();
    return true;
}

bool RZPDFDocumentScripting::replaceInPages(const RZPDFPage &page, int index, Error *error)
{
    if (!mayChange(Change::Pages, error))
        return false;
    const std::shared_ptr<RZPDFPage> copy = pageCopy(page);
    if (!copy || index < 0 || index >= m_document.pageCount()) {
        Error::assign(error, noSuchPageError());
        return false;
    }
    // The change is made in a local list, so a refused edit leaves the document's pages as they
    // were. The index set tells setPages() which place differs; the number of pages stays the
    // same.
    RZPDFPageList pages = m_document.pages();
    pages[size_t(index)] = copy;
    if (!RZPDFPageListEdit(m_document).setPages(pages, RZPageIndexes{index})) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("The page could not be inserted."))));
        return false;
    }
    pagesChangedByScript();
    return true;
}

bool RZPDFDocumentScripting::insertPagesAtEndFrom(RZPDFDocument &other, Error *error)
{
    if (!mayChange(Change::Pages, error))
        return false;
    RZPDFPageList copies;
    // All copies are made before the document is touched: one page that cannot be copied refuses
    // the whole call, and the script is never left with part of the other document added.
    for (const RZPDFPagePtr &page : other.pages()) {
        const RZPDFPagePtr copy = page ? pageCopy(*page) : nullptr;
        if (!copy) {
            Error::assign(error, noSuchPageError());
            return false;
        }
        copies.push_back(copy);
    }
    // Only the last suffix is dropped, so "report.final.pdf" gives "report.final". A document
    // without a local file gives an empty title, and its display name is used for the entry
    // instead.
    const QString title = QFileInfo(other.fileUrl().toLocalFile()).completeBaseName();
    if (!RZPDFPageListEdit(m_document).insertPagesWithEntry(copies, m_document.pageCount(),
                                                            title.isEmpty() ? other.displayName() : title)) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("The pages could not be added."))));
        return false;
    }
    // The engine takes the new pages into its own data.
    if (const RZPDFDocument::EnginePtr engine = m_document.pdfDocument())
        engine->dataRepresentationForUpdatedDocument();
    pagesChangedByScript();
    return true;
}

// --- Properties ----------------------------------------------------------------------------------------

QList<quint32> RZPDFDocumentScripting::permissionsFromScript() const
{
    // In the order of permissionCodes(). The loop below runs over the codes, so this table must
    // have an entry for each of them.
    const bool granted[] = {m_document.canUserPrint(),       m_document.canUserPrintFullResolution(),
                            m_document.canUserModify(),      m_document.canUserAssembleDocument(),
                            m_document.canUserCopy(),        m_document.canUserFillForm(),
                            m_document.canUserModifyAnnotations(), m_document.canUserExtract()};
    QList<quint32> codes;
    for (int i = 0; i < permissionCodes().size(); ++i)
        if (granted[i])
            codes.append(permissionCodes().at(i));
    return codes;
}

bool RZPDFDocumentScripting::setPermissionsFromScript(const QList<quint32> &codes, Error *error)
{
    // All checks, the codes included, come before the first setter runs, so a refused call leaves
    // the permissions unchanged.
    if (!mayChange(Change::Security, error))
        return false;
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    if (!engine || !engine->hasOwner()) {
        Error::assign(error, scriptError(ScriptSecurityError,
                                         RZLocalizedString(QStringLiteral(
                                             "Cannot set document permissions on a document without an owner "
                                             "password. Please add an owner password and try again."))));
        return false;
    }
    if (!engine->isOwner()) {
        Error::assign(error, scriptError(ScriptSecurityError,
                                         RZLocalizedString(QStringLiteral(
                                             "Cannot set document permissions until owner password is provided."))));
        return false;
    }
    // A code that names no permission is a mistake, not one to leave out:
    // the file would be saved without the permission the script meant.
    for (quint32 code : codes) {
        if (!permissionCodes().contains(code)) {
            // The code is shown as eight hexadecimal digits padded with zeros: 0x41 appears as
            // "0x00000041".
            Error::assign(error, scriptError(ScriptParameterError,
                                             RZLocalizedString(QStringLiteral("%1 is not a permission code."))
                                                 .arg(QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0')))));
            return false;
        }
    }
    using Setter = void (RZPDFDocument::*)(bool);
    // In the order of permissionCodes(), as the getters in permissionsFromScript() are.
    static constexpr Setter setters[] = {&RZPDFDocument::setCanPrint,          &RZPDFDocument::setCanPrintFullResolution,
                                         &RZPDFDocument::setCanModify,         &RZPDFDocument::setCanAssembleDocument,
                                         &RZPDFDocument::setCanCopy,           &RZPDFDocument::setCanFillForm,
                                         &RZPDFDocument::setCanModifyAnnotations, &RZPDFDocument::setCanExtract};
    const QList<quint32> &all = permissionCodes();
    const qsizetype count = std::min<qsizetype>(all.size(), qsizetype(std::size(setters)));
    // The list replaces the permissions rather than adding to them, because a setter runs for
    // absent codes too. With PDfd and PDfh given, printing and copying are allowed and the other
    // six are withdrawn; an empty list withdraws all eight. Repeated codes make no difference.
    for (qsizetype i = 0; i < count; ++i) {
        const Setter set = setters[i];
        (m_document.*set)(codes.contains(all.at(i)));
    }
    m_document.updateChangeCount(platform::Document::ChangeDone);
    return true;
}

bool RZPDFDocumentScripting::setOwnerPasswordFromScript(QString password, Error *error)
{
    WipeOnExit wipeLater{password};
    if (!mayChange(Change::Security, error))
        return false;
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    // A document without an owner password passes, since there is nobody whose consent is needed;
    // one that has it must already be unlocked with it.
    if (!engine || (engine->hasOwner() && !engine->isOwner())) {
        Error::assign(error, ownerNeededError());
        return false;
    }
    if (password.isEmpty()) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("Owner password cannot be blank."))));
        return false;
    }
    const bool owner = engine->hasOwner();
    QString documentPassword = m_document.documentPassword();
    WipeOnExit wipeCopy{documentPassword};
    // An owner password needs encryption to mean anything: a document
    // without any gets the strongest kind.
    int type = engine->encryptionType();
    // The kind called Other is replaced as well as none at all. A document already using, say, AES
    // 128 keeps it.
    if (type == KWPDFEncryptionNone || type == KWPDFEncryptionOther)
        type = KWPDFEncryptionAES256;
    KWPDFError engineError;
    // The remembered password has two possible roles. Without an owner password it is what opens
    // the file, and goes first, beside the new owner password. With one it is the present owner
    // password, so it goes in the later argument and the first stays null.
    if (!engine->setUserPassword(owner ? QString() : documentPassword, password, engine->userAccessPermissions(),
                                 false, type, true, owner ? documentPassword : QString(), &engineError)) {
        // The engine's own message is passed on under the script domain. The remembered passwords
        // are untouched at this point, so they still match the engine.
        Error::assign(error, scriptError(ScriptSecurityError, engineError.message()));
        return false;
    }
    // The document now holds owner rights under this password, as when the
    // user sets it: a later save with an open password keeps it as the
    // owner's rather than making the open password the owner's too.
    m_document.setDocumentPassword(password);
    // An owner password set aside by an earlier unencrypted save is superseded by the new one, and
    // must not come back at a later encrypting save.
    m_document.setOwnerPasswordLeftOut(QString());
    m_document.updateChangeCount(platform::Document::ChangeDone);
    return true;
}

// plainText() and richText() do not ask this themselves, so a caller has to do so before handing
// text to a script.
bool RZPDFDocumentScripting::mayReadText(Error *error) const
{
    if (m_document.canCopy())
        return true;
    Error::assign(error, scriptError(ScriptSecurityError,
                                     RZLocalizedString(QStringLiteral("The document’s permissions do not allow "
                                                                      "copying its text."))));
    return false;
}

QString RZPDFDocumentScripting::plainText() const
{
    return RZPDFDocumentExport::plainText(m_document.pages());
}

QByteArray RZPDFDocumentScripting::richText() const
{
    return RZPDFDocumentExport::richTextData(m_document.pages());
}

// --- Save command ----------------------------------------------------------------------------------------

bool RZPDFDocumentScripting::prepareSaveScriptCommand(QString password, quint32 encryptionMethod, Error *error)
{
    // The parameter is taken by value so that this function has a string of its own to wipe.
    WipeOnExit wipeLater{password};
    // EncryptNone asks for encryption to be removed, while a method of 0 means none was named; the
    // two lead to different results below.
    const bool none = encryptionMethod == EncryptNone;
    // An unknown method is refused, with a password or without: the file
    // would not be protected as the script asked.
    if (encryptionMethod != 0 && !none && encryptionTypeForMethod(encryptionMethod) == KWPDFEncryptionNone) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("Unknown encryption method."))));
        return false;
    }
    // Without a password or a method the document keeps its security.
    if (password.isEmpty() && encryptionMethod == 0)
        return true;
    // Asked before the engine takes the new security: a signed document
    // refused it would stay unsaveable, even as a copy of its file.
    if (!mayChange(Change::Security, error))
        return false;
    // A method that encrypts needs the password that opens the file: the
    // script would otherwise believe the file protected as it asked.
    if (password.isEmpty() && !none) {
        Error::assign(error, scriptError(ScriptParameterError,
                                         RZLocalizedString(QStringLiteral("The encryption method needs a "
                                                                          "password."))));
        return false;
    }
    // A password without a method gets AES 128; a named method gets its own type. The value is not
    // used when encryption is being removed.
    const int type = encryptionMethod != 0 && !none ? encryptionTypeForMethod(encryptionMethod)
                                                    : int(KWPDFEncryptionAES128);
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    if (!engine || (engine->hasOwner() && !engine->isOwner())) {
        Error::assign(error, ownerNeededError());
        return false;
    }
    QString documentPassword = m_document.documentPassword();
    WipeOnExit wipeCopy{documentPassword};
    // Taken before setUserPassword() changes the security it asks about, because the answer is
    // needed again afterwards to decide which password to set aside.
    const bool owner = engine->hasOwner();
    // The owner password the document has stays, with its restrictions;
    // one that a save without encryption left out comes back.
    QString ownerPassword = none ? QString() : owner ? documentPassword : m_document.ownerPasswordLeftOut();
    WipeOnExit wipeOwner{ownerPassword};
    // When an owner password exists or is coming back, the restrictions set for users are carried
    // over, not the wider access an owner may have at the moment. Without one, the present access
    // permissions are used.
    const quint32 permissions = owner || !ownerPassword.isEmpty() ? engine->userAccessPermissions()
                                                                  : engine->accessPermissions();
    KWPDFError engineError;
    // The new security is set on the engine at once; the saving itself is not started here. When
    // encryption is removed, a password the script also gave is not used.
    const bool set = none ? engine->setUserPassword(QStringLiteral(""), QString(), permissions, false,
                                                    KWPDFEncryptionNone, true, QString(), &engineError)
                          : engine->setUserPassword(password, ownerPassword, permissions, false, type, true,
                                                    QString(), &engineError);
    if (!set) {
        Error::assign(error, scriptError(ScriptParameterError, engineError.message()));
        return false;
    }
    // From here on the engine has accepted, and the remembered passwords are brought in line with
    // it. Example: a document unlocked with owner password O and saved with EncryptNone sets O
    // aside and remembers no password. If a later save gives password U with AES 256, O is taken
    // back as the owner password, U opens the file, and the document remembers O.
    if (none) {
        // A file without encryption has no owner password; the user's is
        // kept for the next save that encrypts.
        if (owner)
            m_document.setOwnerPasswordLeftOut(documentPassword);
        m_document.setDocumentPassword(QString());
    } else if (!ownerPassword.isEmpty()) {
        // The owner password is remembered rather than the one that opens the file, so that later
        // calls still have it to pass on as the owner's. It is back in use, so the copy set aside
        // is cleared.
        m_document.setDocumentPassword(ownerPassword);
        m_document.setOwnerPasswordLeftOut(QString());
    } else {
        // With no owner password in play, the password that opens the file is the one to remember.
        m_document.setDocumentPassword(password);
    }
    return true;
}

// --- Close command ---------------------------------------------------------------------------------------

bool RZPDFDocumentScripting::closeFromScript(bool discardChanges, Error *error)
{
    // Discarding changes does not override this: a document held by a page job stays open even
    // when its changes may be lost.
    if (m_document.isHeldByPageJob()) {
        Error::assign(error, busyError());
        return false;
    }
    if (m_document.isDocumentEdited() && !discardChanges) {
        Error::assign(error, scriptError(ScriptCommandFailedError,
                                         RZLocalizedString(QStringLiteral("The document has unsaved changes: save "
                                                                          "it first, or close it discarding its "
                                                                          "changes."))));
        return false;
    }
    // The last use of the document here; only a reference to it is held, so nothing should touch
    // it after it closes.
    m_document.close();
    return true;
}
