/*
 * Stands between the view's commands and the document for saving, mailing, sharing and speech. Its
 * constructor registers the commands by name. Both saves pass through readyToSave(), which ends
 * the editing and may put up a sheet; once the sheet is up the save is given up, and the sheet's
 * own handler carries on from the button pressed. Sharing rests on filePath(), whose empty result
 * means there is no local file to hand on. Speech uses one synthesizer, made on first use and
 * kept.
 */
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayInputHandler.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZSpeechSynthesizer.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <algorithm>

RZPDFDocDisplaySaving::RZPDFDocDisplaySaving(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    // Shared by the mail commands and startSpeaking:, which need at least one page to work on.
    auto hasPages = [this](platform::ActionState &s) {
        s.enabled = m_view.document() && m_view.document()->pageCount() > 0;
    };
    // Each entry pairs a command name with its action and its validator. Save and Save As have an
    // empty validator, so no enabled state is set for them here.
    addCommands({
        {QStringLiteral("saveDocument:"), {[this](QAction *sender) { saveDocument(sender); }, {}}},
        {QStringLiteral("saveDocumentAs:"), {[this](QAction *sender) { saveDocumentAs(sender); }, {}}},
        {QStringLiteral("share:"),
         {[this](QAction *sender) { share(sender); }, [this](platform::ActionState &s) { s.enabled = canShare(); }}},
        {QStringLiteral("mailDocument:"), {[this](QAction *sender) { mailDocument(sender); }, hasPages}},
        {QStringLiteral("mailFlattenedDocument:"),
         {[this](QAction *sender) { mailFlattenedDocument(sender); }, hasPages}},
        {QStringLiteral("startSpeaking:"), {[this](QAction *sender) { startSpeaking(sender); }, hasPages}},
        {QStringLiteral("stopSpeaking:"),
         {[this](QAction *sender) { stopSpeaking(sender); },
          [this](platform::ActionState &s) { s.enabled = isSpeaking(); }}},
    });
}

RZPDFDocDisplaySaving::~RZPDFDocDisplaySaving()
{
    // The synthesizer is null until something has been read aloud.
    if (m_speechSynthesizer && m_speechSynthesizer->isSpeaking())
        m_speechSynthesizer->stopSpeaking();
}

// --- Save and Save As ------------------------------------------------------------------------------------

std::shared_ptr<RZPDFAnnotationWidget> RZPDFDocDisplaySaving::formFieldRequiredAndNotFilled(
    const RZPDFDocument &document)
{
    // Blank text counts as empty; same-named fields of one kind share a value.
    RZPDFImprintPtr first;
    if (!RZPDFDocumentForms::formFieldRequiredAndNotFilled(document, &first))
        return nullptr;
    // Null as well when the imprint found is not a widget; warnAboutRequiredField() then treats
    // the document as having no empty field.
    return std::dynamic_pointer_cast<RZPDFAnnotationWidget>(first);
}

// Returns as soon as the sheet is up, not when it is answered. True tells the caller to stop,
// because the sheet's handler takes over from there.
bool RZPDFDocDisplaySaving::warnAboutRequiredField(QWidget *window)
{
    RZPDFDocument *document = m_view.document();
    const std::shared_ptr<RZPDFAnnotationWidget> field = document ? formFieldRequiredAndNotFilled(*document) : nullptr;
    if (!field)
        return false;
    platform::Alert alert;
    alert.messageText =
        RZLocalizedString(QStringLiteral("This document has form fields that are required but not yet filled."));
    alert.informativeText =
        RZLocalizedString(QStringLiteral("The first field not filled is named: ")) + field->fieldName();
    alert.buttons = {RZLocalizedString(QStringLiteral("Save")), RZLocalizedString(QStringLiteral("Go to Page")),
                     RZLocalizedString(QStringLiteral("Cancel"))};
    // Index into the button list above, so it must change with the order of the buttons.
    alert.cancelButton = 2;
    // The sheet is answered later, when the view, the document or the field may be gone. The
    // handler therefore keeps only weak references and does nothing without the view and the
    // document.
    QPointer<RZPDFDocDisplay> view(&m_view);
    QPointer<RZPDFDocument> owner(document);
    const std::weak_ptr<RZPDFAnnotationWidget> weakField = field;
    alert.beginSheet(window, [view, owner, weakField](int button) {
        if (!view || !owner)
            return;
        // The button's index is added to the first code: 0 gives 1000 (save), 1 gives 1001 (go to
        // page), and 2 gives 1002, which falls to the default and does nothing. Saving calls the
        // document's own saveDocumentAs(), since the method of this class would run the field
        // check again and bring the same sheet back.
        switch (SaveAnywayCode + button) {
        case SaveAnywayCode:
            // Saving anyway goes somewhere the user chooses.
            owner->saveDocumentAs();
            break;
        case GoToPageCode:
            if (const auto f = weakField.lock()) {
                // Negative when the field is on no page any more; the view then stays where it is.
                const int index = owner->pageIndexOfImprint(f.get());
                if (index >= 0)
                    view->navigation().gotoPageNo(index);
            }
            break;
        default:
            break;
        }
    });
    return true;
}

// Order matters: the text being typed has to be in the document before the required fields are
// checked, or a field just filled in would still count as empty.
bool RZPDFDocDisplaySaving::readyToSave()
{
    // What is typed in place goes into the document first.
    m_view.editor().endEditing();
    m_view.resignViews();
    m_view.setFocus(Qt::OtherFocusReason);
    return !warnAboutRequiredField(m_view.window());
}

void RZPDFDocDisplaySaving::saveDocument(QAction *)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // A valid signature covers the file as it is: saving it in place would
    // break it. Save As writes another file and may go on.
    if (document->hasValidDigitalSignatures()) {
        m_view.permissions().showCantModifySignedDocumentAlert();
        return;
    }
    // An object still being made is finished and inserted first.
    m_view.tool().releasePending();
    if (!readyToSave())
        return;
    // Rotated pages keep their /Rotate: every reader shows them turned, and
    // the pages, their links and the outline stay as they are.
    document->saveDocument();
}

void RZPDFDocDisplaySaving::saveDocumentAs(QAction *)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!readyToSave())
        return;
    document->saveDocumentAs();
}

// --- Sharing ---------------------------------------------------------------------------------------------

QString RZPDFDocDisplaySaving::filePath() const
{
    const RZPDFDocument *document = m_view.document();
    // No document and a URL that is not a local file both give an empty path, which is what
    // canShare(), mailFile() and openInOtherApplication() test for.
    if (!document || !document->fileUrl().isLocalFile())
        return {};
    return document->fileUrl().toLocalFile();
}

bool RZPDFDocDisplaySaving::canShare() const
{
    return !filePath().isEmpty();
}

void RZPDFDocDisplaySaving::share(QAction *sender)
{
    // Checked here as well as in the validator, since share() can also be called directly.
    if (!canShare())
        return;
    // Only one share menu is open at a time.
    if (m_shareMenu)
        m_shareMenu->close();
    auto *menu = new QMenu(&m_view);
    menu->setObjectName(QStringLiteral("shareMenu"));
    // The menu deletes itself when closed, and the QPointer m_shareMenu then turns null without
    // further work.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(RZLocalizedString(QStringLiteral("Email")), this, [this] { mailFile(); });
    menu->addAction(RZLocalizedString(QStringLiteral("Open in Another Application")), this,
                    [this] { openInOtherApplication(); });
    m_shareMenu = menu;
    // Below the button that asked, as the toolbar's menus open.
    QPoint where = QCursor::pos();
    if (sender) {
        // An action can sit in several places. The first visible widget that is not a menu is
        // taken as the button, and the menu opens at its lower left corner: for a button 24 high
        // that is the point (0, 24) in its own coordinates. If none is found the pointer's
        // position stands.
        for (QObject *object : sender->associatedObjects()) {
            auto *button = qobject_cast<QWidget *>(object);
            if (button && button->isVisible() && !qobject_cast<QMenu *>(button)) {
                where = button->mapToGlobal(QPoint(0, button->height()));
                break;
            }
        }
    }
    // popup() returns at once, so the entries' handlers run after this method has ended.
    menu->popup(where);
}

QMenu *RZPDFDocDisplaySaving::shareMenu() const
{
    return m_shareMenu;
}

bool RZPDFDocDisplaySaving::mailFile()
{
    const QString path = filePath();
    // A path that is not empty implies a document, so the test on the left also guards the
    // dereference on the right.
    return !path.isEmpty() && m_view.document()->exports().mailFile(path);
}

void RZPDFDocDisplaySaving::mailDocument(QAction *)
{
    RZPDFDocument *document = m_view.document();
    platform::Error error;
    if (document && !document->exports().mailDocument(&error))
        document->presentError(error);
}

// Needs both the right to print and the right to print in full resolution. If either is missing,
// the permissions dialog gets a continuation that calls this method anew, so the rights are tested
// again and not taken as granted.
void RZPDFDocDisplaySaving::mailFlattenedDocument(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!document->canPrint() || !document->canPrintFullResolution()) {
        // The dialog can outlast the view and the action, so both are held weakly and the
        // continuation goes through the view to find this object again.
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [view, again] {
            if (view)
                view->saving().mailFlattenedDocument(again);
        });
        return;
    }
    platform::Error error;
    if (!document->exports().mailFlattenedDocument(&error))
        document->presentError(error);
}

bool RZPDFDocDisplaySaving::openInOtherApplication()
{
    const QString path = filePath();
    return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// --- Speech ----------------------------------------------------------------------------------------------

QString RZPDFDocDisplaySaving::selectedText() const
{
    // Looks at the character range alone; a rectangle selection without a range gives no text
    // here.
    if (!m_view.document() || !m_view.selection().textRange().isSet())
        return {};
    return RZPDFDocDisplayTextSelection::of(m_view).selectedText().string;
}

void RZPDFDocDisplaySaving::startSpeaking(QAction *)
{
    if (!m_speechSynthesizer)
        m_speechSynthesizer = RZSpeechSynthesizer::make();
    // make() may yield nothing, in which case the command does nothing and the next call tries
    // again.
    if (!m_speechSynthesizer)
        return;
    if (m_speechSynthesizer->isSpeaking())
        m_speechSynthesizer->stopSpeaking();
    QString text = selectedText();
    // The page is read only when no range is set at all. A range that is set but holds no text
    // does not fall back to the page.
    if (text.isEmpty() && !m_view.selection().textRange().isSet()) {
        if (const RZPDFPagePtr page = m_view.editingPage()) {
            if (const RZPDFPage::EnginePage engine = page->pdfPage()) {
                // Called before pageString(), the same order as in
                // RZPDFDocDisplaySelection::selectAllText().
                engine->prepareForSelection();
                text = engine->pageString();
            }
        }
    }
    m_speechSynthesizer->startSpeakingString(text);
}

void RZPDFDocDisplaySaving::stopSpeaking(QAction *)
{
    if (m_speechSynthesizer && m_speechSynthesizer->isSpeaking())
        m_speechSynthesizer->stopSpeaking();
}

bool RZPDFDocDisplaySaving::isSpeaking() const
{
    // Also the validator of stopSpeaking:, so that command is disabled until a synthesizer exists
    // and is reading.
    return m_speechSynthesizer && m_speechSynthesizer->isSpeaking();
}
