/*
 * Reads and changes the permissions and the owner password of a PDF document for a user interface
 * that listens to changed(). The values are not cached: the getters ask the document or its engine
 * each time, and changed() tells listeners to read again. Single permission setters go through
 * writePermission, which checks for owner rights and moves dependent permissions along, while a
 * preset writes its whole row at once. A new owner password travels from the dialog in
 * addOwnerPassword to applyOwnerPasswordChange, which hands it to the engine and then updates the
 * document.
 */
#include "security/KWPermissionsController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "security/RZOwnerPasswordController.h"

#include <QWidget>

#include <utility>

namespace {
// Preset values in the order print, print high resolution, modify,
// annotate, fill forms, assemble, copy, extract.
struct PresetValues {
    bool print, hiRes, modify, annotate, fill, assemble, copy, extract;
};

// Tags 1 to 4 select rows 0 to 3; any other tag gives null, meaning that there is nothing to
// write. Tag 2, for instance, allows printing, annotating, form filling and extracting.
const PresetValues *presetValues(int tag)
{
    // Static, so the returned pointer stays valid after the call.
    static const PresetValues values[] = {
        {true, true, true, true, true, true, true, true},
        {true, false, false, true, true, false, false, true},
        {true, false, false, false, true, false, false, true},
        {false, false, false, false, false, false, false, true},
    };
    return tag >= 1 && tag <= 4 ? &values[tag - 1] : nullptr;
}
} // namespace

KWPermissionsController::KWPermissionsController(QObject *parent) : QObject(parent) {}

KWPermissionsController::~KWPermissionsController() = default;

void KWPermissionsController::setDocument(platform::Document *document)
{
    // Setting the same document again must not connect twice, or each signal would be passed on
    // twice; the refresh below still happens.
    if (m_document != document) {
        // Cuts every connection from the former document to this object, so its later loading or
        // destruction no longer triggers changed().
        if (m_document)
            disconnect(m_document, nullptr, this, nullptr);
        m_document = document;
        if (m_document)
            connect(m_document, &QObject::destroyed, this, &KWPermissionsController::changed);
        // A document shown while it asks for its open password is unlocked later.
        if (auto *pdf = qobject_cast<RZPDFDocument *>(document))
            connect(pdf, &RZPDFDocument::loaded, this, &KWPermissionsController::changed);
    }
    refresh();
}

RZPDFDocument *KWPermissionsController::pdfDocument() const
{
    // Null for a missing document and also for one that is not a PDF document; the permission
    // getters then answer false.
    return qobject_cast<RZPDFDocument *>(m_document.data());
}

void KWPermissionsController::refresh()
{
    emit changed();
}

// --- Permissions ------------------------------------------------------------------------------

#define KW_PERMISSION_READER(name, reader)                 \
    bool KWPermissionsController::name() const             \
    {                                                      \
        const RZPDFDocument *document = pdfDocument();     \
        return document && document->reader();             \
    }

// The names differ in places from the document's own: changing pages is its assemble right, and
// accessibility is its extract right.
KW_PERMISSION_READER(printPermission, canUserPrint)
KW_PERMISSION_READER(hiResPrintPermission, canUserPrintFullResolution)
KW_PERMISSION_READER(modifyContentPermission, canUserModify)
KW_PERMISSION_READER(modifyPagesPermission, canUserAssembleDocument)
KW_PERMISSION_READER(copyTextAndObjectsPermission, canUserCopy)
KW_PERMISSION_READER(fillFormsPermission, canUserFillForm)
KW_PERMISSION_READER(annotatePermission, canUserModifyAnnotations)
KW_PERMISSION_READER(accessibilityPermission, canUserExtract)
#undef KW_PERMISSION_READER

bool KWPermissionsController::writePermission(
    void (RZPDFDocument::*setter)(bool), bool on,
    std::initializer_list<std::pair<void (RZPDFDocument::*)(bool), bool>> pulled)
{
    RZPDFDocument *document = pdfDocument();
    // The pane's controls are disabled without owner rights; this holds for
    // every other caller too.
    if (!document || !permissionsEnabled())
        return false;
    (document->*setter)(on);
    // The pulled permissions are set on the document directly, so they do not pull others in turn;
    // a caller must list everything that has to follow. The whole group counts as one change and
    // sends one changed().
    for (const auto &[pull, value] : pulled)
        (document->*pull)(value);
    document->updateChangeCount(platform::Document::ChangeDone);
    refresh();
    return true;
}

bool KWPermissionsController::setPrintPermission(bool on)
{
    return writePermission(&RZPDFDocument::setCanPrint, on, {});
}

bool KWPermissionsController::setHiResPrintPermission(bool on)
{
    return writePermission(&RZPDFDocument::setCanPrintFullResolution, on, {});
}

bool KWPermissionsController::setModifyContentPermission(bool on)
{
    // Allowing content changes brings the three narrower rights with it. Forbidding them takes
    // away this right alone, so pages, annotations and forms stay as they are.
    if (on)
        return writePermission(&RZPDFDocument::setCanModify, on,
                               {{&RZPDFDocument::setCanAssembleDocument, true},
                                {&RZPDFDocument::setCanModifyAnnotations, true},
                                {&RZPDFDocument::setCanFillForm, true}});
    return writePermission(&RZPDFDocument::setCanModify, on, {});
}

bool KWPermissionsController::setModifyPagesPermission(bool on)
{
    // Content changes include page changes, so forbidding the latter must end the former too.
    // Allowing page changes says nothing about content and pulls nothing.
    if (!on)
        return writePermission(&RZPDFDocument::setCanAssembleDocument, on, {{&RZPDFDocument::setCanModify, false}});
    return writePermission(&RZPDFDocument::setCanAssembleDocument, on, {});
}

bool KWPermissionsController::setCopyTextAndObjectsPermission(bool on)
{
    // Copying brings extraction along, but forbidding it leaves extraction as it was, so
    // accessibility does not suffer.
    if (on)
        return writePermission(&RZPDFDocument::setCanCopy, on, {{&RZPDFDocument::setCanExtract, true}});
    return writePermission(&RZPDFDocument::setCanCopy, on, {});
}

bool KWPermissionsController::setFillFormsPermission(bool on)
{
    // Annotating includes form filling in these rules, so it cannot stay allowed once forms are
    // forbidden.
    if (!on)
        return writePermission(&RZPDFDocument::setCanFillForm, on,
                               {{&RZPDFDocument::setCanModifyAnnotations, false}});
    return writePermission(&RZPDFDocument::setCanFillForm, on, {});
}

bool KWPermissionsController::setAnnotatePermission(bool on)
{
    // Forbidding annotations also takes form filling away. To end with forms alone, allow them
    // again afterwards: setFillFormsPermission(true) pulls nothing.
    if (on)
        return writePermission(&RZPDFDocument::setCanModifyAnnotations, on, {{&RZPDFDocument::setCanFillForm, true}});
    return writePermission(&RZPDFDocument::setCanModifyAnnotations, on,
                           {{&RZPDFDocument::setCanModify, false}, {&RZPDFDocument::setCanFillForm, false}});
}

bool KWPermissionsController::setAccessibilityPermission(bool on)
{
    return writePermission(&RZPDFDocument::setCanExtract, on, {});
}

// --- Derived ------------------------------------------------------------------------------------

bool KWPermissionsController::ownerPasswordEntered() const
{
    const RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // True only for a file that has an owner password, has been unlocked as owner and has an
    // encryption key. A file without an owner password therefore gives false, even though nothing
    // is left to enter.
    return engine && engine->hasOwner() && engine->isOwner() && engine->encryptKey();
}

bool KWPermissionsController::ownerPasswordFieldEnabled() const
{
    const RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // There is something to type only while the file has an owner password that has not been
    // entered.
    return !ownerPasswordEntered() && engine && engine->hasOwner();
}

bool KWPermissionsController::addChangeButtonEnabled() const
{
    const RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // Either no owner password exists yet, or the user has already proved to know it. A file
    // opened without owner rights although it has an owner password gets the field enabled and
    // this button disabled.
    return engine && !engine->isLocked() && (!engine->hasOwner() || engine->isOwner());
}

QString KWPermissionsController::addChangeButtonName() const
{
    return RZLocalizedString(hasOwnerPassword() ? QStringLiteral("LedrinInfoChangeOwnerPassword")
                                                : QStringLiteral("LedrinInfoAddOwnerPassword"));
}

QString KWPermissionsController::permissionsLabelText() const
{
    // A file without an owner password has none to enter: it needs one added.
    const RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // Without an engine the text asks for the password, as it does for a file that has one; only a
    // file known to have none suggests adding it.
    const QString detail = ownerPasswordEntered() ? QString()
        : !engine || engine->hasOwner() ? RZLocalizedString(QStringLiteral("(enter owner password to edit permissions)"))
                             : RZLocalizedString(QStringLiteral("(add an owner password to edit permissions)"));
    // The placeholder is filled after the lookup, so a translation can put the detail wherever its
    // word order needs it.
    return RZLocalizedString(QStringLiteral("Permissions %@")).replace(QStringLiteral("%@"), detail);
}

QString KWPermissionsController::encryptionName(int type)
{
    switch (type) {
    case KWPDFEncryptionNone: return RZLocalizedString(QStringLiteral("None"));
    case KWPDFEncryptionRC4_40: return RZLocalizedString(QStringLiteral("40-bit RC-4"));
    case KWPDFEncryptionAES128: return RZLocalizedString(QStringLiteral("AES-128"));
    case KWPDFEncryptionAES256: return RZLocalizedString(QStringLiteral("AES-256"));
    case KWPDFEncryptionRC4_128: return RZLocalizedString(QStringLiteral("128-bit RC-4"));
    case KWPDFEncryptionAES256R6: return RZLocalizedString(QStringLiteral("AES-256r6"));
    case KWPDFEncryptionOther: return RZLocalizedString(QStringLiteral("Other"));
    // An unlisted type gives a null string, and encryptionLabelText then shows its label without a
    // name.
    default: return QString();
    }
}

QString KWPermissionsController::encryptionLabelText() const
{
    const RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    const QString name = engine ? encryptionName(engine->encryptionType()) : QString();
    return RZLocalizedString(QStringLiteral("Encryption: %@")).replace(QStringLiteral("%@"), name);
}

// --- Presets ------------------------------------------------------------------------------------

int KWPermissionsController::presetTag() const
{
    if (!pdfDocument())
        return PresetCustom;
    // The accessibility permission is not read, so changing it alone does not change which preset
    // is reported.
    const bool p = printPermission(), h = hiResPrintPermission(), m = modifyContentPermission(),
               a = modifyPagesPermission(), c = copyTextAndObjectsPermission(), f = fillFormsPermission(),
               n = annotatePermission();
    // High resolution printing is left out of this test, since it means nothing while printing
    // itself is forbidden.
    if (!p && !m && !a && !c && !f && !n)
        return PresetNone;
    // The remaining presets all allow printing and forms, so the tests below need not repeat these
    // two.
    if (!p || !f)
        return PresetCustom;
    // Must stand before the next test, which does not look at annotations: in the other order, a
    // document allowing only printing and forms would be reported as allowing comments too.
    if (!m && !a && !c && !n && !h)
        return PresetPrintForms;
    // Annotations are surely allowed here. Printing, forms and annotations alone end in this
    // preset; adding the copy right makes it custom.
    if (!m && !a && !c && !h)
        return PresetPrintFormsComments;
    if (m && a && c && h)
        return PresetAll;
    return PresetCustom;
}

bool KWPermissionsController::applyPreset(int tag)
{
    RZPDFDocument *document = pdfDocument();
    if (!document || !permissionsEnabled())
        return false;
    // The row holds all eight values, so they are set directly, without the pulling of the single
    // setters. A tag without a row writes nothing, yet still sends changed() and returns true, so
    // listeners go back to the actual state.
    if (const PresetValues *v = presetValues(tag)) {
        document->setCanPrint(v->print);
        document->setCanPrintFullResolution(v->hiRes);
        document->setCanModify(v->modify);
        document->setCanModifyAnnotations(v->annotate);
        document->setCanFillForm(v->fill);
        document->setCanAssembleDocument(v->assemble);
        document->setCanCopy(v->copy);
        document->setCanExtract(v->extract);
    }
    refresh();
    return true;
}

// --- Owner password -------------------------------------------------------------------------------

bool KWPermissionsController::ownerPasswordEntered(const QString &password)
{
    RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    if (password.isEmpty() || !engine)
        return false;
    // A password may unlock the file without giving owner rights, so isOwner is asked as well. The
    // refresh follows a refusal too, because the attempt may have changed what the engine allows.
    if (!engine->unlockWithPassword(password) || !engine->isOwner()) {
        refresh();
        return false;
    }
    // Kept on the document because applyOwnerPasswordChange later reads it back as the current
    // password.
    document->setDocumentPassword(password);
    RZOwnerPasswordController::ownerPasswordController().documentUnlockedAsOwner(*document);
    refresh();
    return true;
}

void KWPermissionsController::addOwnerPassword(QWidget *window)
{
    if (!addChangeButtonEnabled())
        return;
    // The dialog answers through a callback, by which time the controller, the document or the
    // window may be gone; guarded pointers let it notice.
    QPointer<KWPermissionsController> self(this);
    QPointer<platform::Document> asked(m_document);
    QPointer<QWidget> shownOn(window);
    RZOwnerPasswordController::ownerPasswordController().askNewOwnerPassword(
        window, [self, asked, shownOn](int code, const QString &password) {
            QWidget *window = shownOn;
            // The answer belongs to the document it was asked for.
            if (!self || !asked || self->m_document != asked)
                return;
            QString why;
            // Any other code, such as that of a cancelled dialog, is dropped without a message.
            // The alert appears only when a requested change fails, and its detail is empty if the
            // failure came before the engine was asked.
            if ((code == 1 || code == RZChangeOwnerPasswordDialog::RemoveCode)
                && !self->applyOwnerPasswordChange(code, password, &why)) {
                platform::Alert alert;
                alert.messageText = RZLocalizedString(QStringLiteral("The owner password could not be changed."));
                alert.informativeText = why;
                alert.beginSheet(window, [](int) {});
            }
        });
}

bool KWPermissionsController::applyOwnerPasswordChange(int code, const QString &password, QString *why)
{
    // The conditions are checked again here, because the state may have changed while the dialog
    // was open and callers other than the dialog get the same refusal.
    if (code != 1 && code != RZChangeOwnerPasswordDialog::RemoveCode)
        return false;
    RZPDFDocument *document = pdfDocument();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    if (!engine || !addChangeButtonEnabled())
        return false;
    const QString newOwner = code == 1 ? password : QStringLiteral("");
    // An empty password is refused with code 1, so removal happens only through RemoveCode.
    if (code == 1 && newOwner.isEmpty())
        return false;
    // An encrypted file keeps its kind of encryption. An unencrypted one has to get some, as a PDF
    // password works only through encryption, and AES-128 is taken.
    int type = engine->encryptionType();
    if (type == KWPDFEncryptionNone)
        type = KWPDFEncryptionAES128;
    // Both are read before the engine call, which may change the owner state.
    const bool owner = engine->isOwner();
    const QString old = document->documentPassword();
    // A null open password keeps the current one: changing the owner
    // password must not take away the password that opens the file.
    KWPDFError error;
    // With owner rights, the remembered password goes last, as the old one, and the open password
    // is passed as null. Without them, which the button check allows only if no owner password
    // exists, the remembered password is passed as the open password instead. The access
    // permissions are handed back unchanged, so a new password does not alter them.
    if (!engine->setUserPassword(owner ? QString() : old, newOwner, engine->userAccessPermissions(), false, type,
                                 true, owner ? old : QString(), &error)) {
        if (why)
            *why = error.message();
        return false;
    }
    // Reached only on success, so a failed change leaves the remembered password and the change
    // count as they were. The refresh comes last, so listeners read the finished state.
    document->setDocumentPassword(newOwner);
    RZOwnerPasswordController::ownerPasswordController().documentUnlockedAsOwner(*document);
    document->updateChangeCount(platform::Document::ChangeDone);
    refresh();
    return true;
}
