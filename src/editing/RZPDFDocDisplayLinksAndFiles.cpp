/*
 * Follows links, edits their targets and handles file attachments and sounds for one document
 * view. A followed link goes from followLink, which turns the destination into a page jump, a PDF
 * path or a URL, through followingFor, which decides how a URL is treated, to openWithDesktop.
 * Editing goes through window-modal sheets opened without blocking: the calling method returns at
 * once, and the result is applied in a handler on QDialog::finished, which first checks that the
 * view still exists. A new link is already on its page while its sheet is open, so the handler
 * also has to settle its undo record. The two openers and the list of object editors are static,
 * shared by all views.
 */
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include "editing/RZAttachFileViewController.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFFileAttachmentUtilities.h"
#include "editing/RZSetLinkViewController.h"
#include "editing/RZSoundPlayer.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFUnrecordedChanges.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLinks, "ledrin.links")

namespace {

// Holds the opener in a function-local static, so it is built on first use and can be set before a
// view exists. It stays an empty function until setPDFOpener is called, which is why callers test
// it first.
RZPDFDocDisplayLinksAndFiles::PDFOpener &pdfOpener()
{
    static RZPDFDocDisplayLinksAndFiles::PDFOpener opener;
    return opener;
}

RZPDFDocDisplayLinksAndFiles::URLOpener &urlOpener()
{
    static RZPDFDocDisplayLinksAndFiles::URLOpener opener;
    return opener;
}

} // namespace

RZPDFDocDisplayLinksAndFiles::RZPDFDocDisplayLinksAndFiles(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayLinksAndFiles"));
    // Shared by both attachment commands: one file attachment in the selection is enough to enable
    // them, even among other objects. An empty selection leaves them off.
    const auto hasAttachments = [this](platform::ActionState &state) {
        bool any = false;
        for (const RZPDFImprintPtr &imprint : m_view.selection().selection())
            any = any || imprint->kind() == RZPDFImprint::Kind::AnnotationFileAttachment;
        state.enabled = any;
    };
    // The handlers capture this, and the object is a child of the view, so the commands live no
    // longer than the view they act on.
    addCommands({
        {QStringLiteral("saveAttachmentAs:"), {[this](QAction *) { saveAttachmentAs(); }, hasAttachments}},
        {QStringLiteral("openAttachment:"), {[this](QAction *) { openAttachment(); }, hasAttachments}},
        {QStringLiteral("addLinkFromSelection:"),
         {[this](QAction *) { addLinkFromSelection(); },
          [this](platform::ActionState &state) {
              // Either kind of selection will do, because addLinkFromSelection tries the bounds of
              // the selected objects first and falls back to the selected text.
              state.enabled = m_view.selection().hasTextSelection() || m_view.selection().hasSelection();
          }}},
    });
}

void RZPDFDocDisplayLinksAndFiles::setPDFOpener(PDFOpener opener)
{
    pdfOpener() = std::move(opener);
}

// Replaces the desktop hand-over for the whole process. Passing an empty function brings back the
// default path in openWithDesktop.
void RZPDFDocDisplayLinksAndFiles::setURLOpener(URLOpener opener)
{
    urlOpener() = std::move(opener);
}

bool RZPDFDocDisplayLinksAndFiles::openWithDesktop(const QUrl &url)
{
    // An installed opener takes over completely: its result is returned as it is, and the desktop
    // is not tried after a false.
    if (urlOpener())
        return urlOpener()(url);
    // The URL is one argument of the desktop's opener: no shell sees it.
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // True here means only that xdg-open was started, not that it managed to show the URL. The Qt
    // call below is reached only when the program could not be started, for example because it is
    // not installed.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {argument}))
        return true;
    return QDesktopServices::openUrl(url);
}

// --- Links ---------------------------------------------------------------------------------------------------

RZPDFDocDisplayLinksAndFiles::Following RZPDFDocDisplayLinksAndFiles::followingFor(const QUrl &url)
{
    // Decides from the URL alone and opens nothing, so it can be called without side effects other
    // than looking at the file system. Schemes outside the short list, such as ftp, fall through
    // to Ask.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("tel"))
        return Following::Open;
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // A program, a launcher or a script would be run, not shown.
        if ((info.isFile() && info.isExecutable())
            || RZPDFFileAttachmentUtilities::looksRunnable(info.fileName()))
            return Following::Refuse;
    }
    return Following::Ask;
}

// Resolves the destination in a fixed order: relative names become absolute file URLs, PDFs go to
// the PDF opener, and what is left is judged by followingFor. A link without a destination does
// nothing.
void RZPDFDocDisplayLinksAndFiles::followLink(const RZPDFAnnotationLink &link)
{
    const auto destination = link.pdfDestination();
    if (!destination)
        return;
    RZPDFDocument *document = m_view.document();
    switch (destination->type()) {
    case KWPDFDestination::URLType:
    case KWPDFDestination::FileType:
    case KWPDFDestination::LaunchType: {
        const QString text = destination->URL().trimmed();
        QUrl url(text);
        // A file of another program's link is named relative to this
        // document's folder.
        if (destination->type() != KWPDFDestination::URLType && (url.scheme().isEmpty() || url.scheme().size() == 1)
            && !text.isEmpty()) {
            // For a document at /home/u/docs/a.pdf, the text ../b.txt becomes /home/u/b.txt, with
            // cleanPath folding the dots. A document that has no path yet uses the current
            // directory instead.
            const QString folder = document && !document->filePath().isEmpty()
                ? QFileInfo(document->filePath()).absolutePath()
                : QDir::currentPath();
            url = QUrl::fromLocalFile(QDir::cleanPath(QDir(folder).absoluteFilePath(text)));
        }
        if (!url.isValid() || text.isEmpty())
            return;
        // Tested before followingFor so that a local PDF opens in this application without a
        // question. With no opener installed the link does nothing; it is not passed on to the
        // desktop.
        if (url.isLocalFile() && url.path().toLower().endsWith(QLatin1String("pdf"))) {
            if (pdfOpener())
                pdfOpener()(url.toLocalFile(), destination);
            return;
        }
        switch (followingFor(url)) {
        case Following::Open:
            openWithDesktop(url);
            return;
        case Following::Refuse:
            QMessageBox::warning(m_view.window(), RZLocalizedString(QStringLiteral("Link")),
                                 RZLocalizedString(QStringLiteral("This link leads to a program. It is not opened."))
                                     + QStringLiteral("\n") + url.toDisplayString());
            return;
        case Following::Ask: {
            QPointer<RZPDFDocDisplay> view(&m_view);
            auto *box = new QMessageBox(QMessageBox::Question, RZLocalizedString(QStringLiteral("Link")),
                                        RZLocalizedString(QStringLiteral("Open this link?")) + QStringLiteral("\n")
                                            + url.toDisplayString(),
                                        QMessageBox::Open | QMessageBox::Cancel, m_view.window());
            box->setObjectName(QStringLiteral("followLinkQuestion"));
            // The box is not run with exec, so it must delete itself once closed. It is still
            // alive while finished is handled, which lets the handler ask which button was
            // clicked.
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::finished, this, [box, url](int) {
                if (box->clickedButton() == box->button(QMessageBox::Open))
                    openWithDesktop(url);
            });
            box->open();
            return;
        }
        }
        return;
    }
    // The link refers to a page object, while navigation wants an index, so the document's pages
    // are searched for the one wrapping that object. If the page is no longer in the document,
    // nothing happens.
    case KWPDFDestination::PageType: {
        const auto target = destination->page();
        if (!document || !target)
            return;
        const auto pages = document->pages();
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->pdfPage() == target) {
                m_view.navigation().linkForwardToPage(qint64(i));
                return;
            }
        return;
    }
    case KWPDFDestination::Unknown:
        qCInfo(lcLinks, "Unknown destination type");
        return;
    default:
        return;
    }
}

void RZPDFDocDisplayLinksAndFiles::addLinkFromSelection()
{
    const RZPDFPagePtr page = m_view.editingPage();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!page)
        return;
    // Selected objects win over selected text. The text fallback takes the path of the range's
    // first page only, so a selection running over several pages gives a link around its part on
    // that first page.
    QRectF area = selection.selectionBoundsRectangle();
    if (area.isNull() && selection.hasTextSelection())
        area = RZPDFDocDisplayTextSelection::of(m_view)
                   .pathForCharSelectionInPage(int(m_view.selection().textRange().startPage))
                   .boundingRect();
    if (area.isNull())
        return;
    const auto link = RZPDFAnnotationLink::linkWithType(RZPDFAnnotationLink::URLLink, page.get());
    if (!link)
        return;
    // The rectangle must be set before addNewLink, which puts the link on the page as it stands.
    // Normalizing keeps the corners ordered.
    link->setRectControlPointsOrigin(area.topLeft(), area.bottomRight(), 0);
    link->normalizeRectangle();
    m_view.toolPalette().savePaletteState();
    m_view.toolPalette().setPaletteItemSelects();
    m_view.drawing().setHighlightLinks(true);
    addNewLink(link);
}

void RZPDFDocDisplayLinksAndFiles::editLinkTarget(const std::shared_ptr<RZPDFAnnotationLink> &link)
{
    runLinkSheet(link, false);
}

void RZPDFDocDisplayLinksAndFiles::addNewLink(const std::shared_ptr<RZPDFAnnotationLink> &link)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !link)
        return;
    // Registered only once the sheet is confirmed.
    {
        // The scope ends before the sheet opens, so only this insertion goes unrecorded. Widening
        // it would also swallow changes made while the user is still in the sheet.
        RZPDFUnrecordedChanges unrecorded(*document);
        RZPDFDocDisplayInsertion::of(m_view).addItems({link});
    }
    link->setBeingCreated(false);
    runLinkSheet(link, true);
}

// Fills the sheet from the link's current destination and, on OK, writes the sheet's values back
// into it. isNew adds the undo handling for a link put in by addNewLink; for an existing link,
// Cancel leaves the destination untouched.
void RZPDFDocDisplayLinksAndFiles::runLinkSheet(const std::shared_ptr<RZPDFAnnotationLink> &link, bool isNew)
{
    RZPDFDocument *document = m_view.document();
    const auto destination = link ? link->pdfDestination() : nullptr;
    if (!document || !destination)
        return;
    auto *sheet = new RZSetLinkViewController(m_view.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->prepare();
    sheet->setDocument(document->filePath(), document->pageCount());
    const auto pages = document->pages();
    switch (destination->type()) {
    case KWPDFDestination::FileType:
        sheet->setRelativeFileURLString(destination->relativePath());
        sheet->setFilePageNumber(destination->fileDestinationPageNumber());
        break;
    case KWPDFDestination::URLType:
        sheet->setURLString(destination->URL());
        break;
    case KWPDFDestination::PageType: {
        // Page numbers in the sheet start at 1 while indexes start at 0: the page at index 4 shows
        // as 5. Page 1 is offered when the target is not found among the pages.
        int number = 1;
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->pdfPage() == destination->page())
                number = int(i) + 1;
        sheet->setPageNumber(number);
        break;
    }
    // Other destination types, a launch link among them, leave the sheet as prepare() set it up.
    default:
        break;
    }
    // Paired with restorePaletteState at the end of the finished handler, which is reached on OK
    // and Cancel alike.
    m_view.toolPalette().savePaletteState();
    QPointer<RZPDFDocDisplay> view(&m_view);
    connect(sheet, &QDialog::finished, this, [this, view, sheet, link, isNew](int result) {
        if (!view)
            return;
        // Document and destination are fetched again because the sheet may have been open for a
        // long time; either can be null by now, and the link is then left unchanged.
        RZPDFDocument *document = m_view.document();
        const auto destination = link->pdfDestination();
        if (result == QDialog::Accepted && document && destination) {
            quint8 kind = RZPDFAnnotationLink::URLLink;
            if (sheet->isPage()) {
                const auto pages = document->pages();
                // Turns the sheet's number back into an index and keeps it inside the document: in
                // a document of 10 pages, 3 gives index 2 and 25 gives index 9.
                const int index = std::clamp(sheet->pageNumber() - 1, 0, int(pages.size()) - 1);
                if (index >= 0)
                    destination->setPage(pages[size_t(index)]->pdfPage());
                kind = RZPDFAnnotationLink::PageLink;
            } else if (sheet->isURL()) {
                destination->setURL(sheet->URLString());
            } else if (sheet->isFile()) {
                destination->setFileURL(QUrl::fromLocalFile(sheet->filePath()).toString(),
                                        sheet->relativeFileURLString(), sheet->filePageNumber() - 1);
                kind = RZPDFAnnotationLink::FileLink;
            }
            // The destination was changed in place, which marks nothing by itself, so the document
            // is told here that it has unsaved changes. The chosen kind is also remembered as the
            // default link type.
            document->updateChangeCount(platform::Document::ChangeDone);
            KWPreferencesManager::sharedManager()->setDefaultLinkType(kind);
            platform::NotificationCenter::defaultCenter().post(RZPDFTextImprint::TextWasEditedNotification,
                                                               document);
            if (const RZPDFPagePtr owner = link->page())
                owner->pageChanged();
        }
        if (isNew && document) {
            // The new link went in unrecorded: it leaves the same way, and
            // a confirmed one comes back as the one undo step of its making.
            const RZPDFPagePtr owner = link->page();
            const int index = owner ? document->indexOfPage(owner.get()) : -1;
            if (index >= 0) {
                RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(m_view);
                RZPDFDocDisplayInsertion::Record record;
                record.page = owner;
                record.remove = {link};
                {
                    RZPDFUnrecordedChanges unrecorded(*document);
                    insertion.addRemoveItems(record);
                }
                if (result == QDialog::Accepted) {
                    // Swapping turns the removal record into an insertion of the same link on the
                    // same page. This time no RZPDFUnrecordedChanges is in force, so undo takes
                    // away the link complete with its target.
                    std::swap(record.insert, record.remove);
                    insertion.addRemoveItems(record);
                }
            }
        }
        m_view.toolPalette().restorePaletteState();
    });
    sheet->open();
}

// --- Attachments and sounds --------------------------------------------------------------------------------------

void RZPDFDocDisplayLinksAndFiles::deleteNew(const RZPDFImprintPtr &imprint)
{
    RZPDFDocDisplayInsertion::of(m_view).deleteImprints({imprint});
}

// Serves both a new attachment and one being changed. On OK the chosen file is attached and the
// page redrawn; the document counts as changed even if the same file was picked again.
void RZPDFDocDisplayLinksAndFiles::editAttachment(const std::shared_ptr<RZPDFAnnotationFileAttachment> &attachment)
{
    if (!attachment)
        return;
    auto *sheet = new RZAttachFileViewController(m_view.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    const auto current = attachment->file();
    sheet->setCurrentFileName(current ? current->name() : QString());
    QPointer<RZPDFDocDisplay> view(&m_view);
    connect(sheet, &QDialog::finished, this, [this, view, sheet, attachment](int result) {
        if (!view)
            return;
        if (result == QDialog::Accepted) {
            attachment->attachFileAtURL(sheet->fileURL());
            if (RZPDFDocument *document = m_view.document())
                document->updateChangeCount(platform::Document::ChangeDone);
            if (const RZPDFPagePtr owner = attachment->page())
                owner->pageChanged();
            m_view.update();
            return;
        }
        // Cancel deletes only an attachment with no file or with a nameless one. One that already
        // had a file keeps it, so this sheet can be cancelled without loss.
        const auto file = attachment->file();
        if (!file || file->name().isEmpty())
            deleteNew(attachment);
    });
    sheet->open();
}

// Meant for a sound that has just been placed: unlike editAttachment, Cancel deletes the object
// without looking at what it already holds.
void RZPDFDocDisplayLinksAndFiles::editSound(const std::shared_ptr<RZPDFAnnotationSound> &sound)
{
    if (!sound)
        return;
    auto *sheet = new RZSoundRecorderViewController(m_view.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<RZPDFDocDisplay> view(&m_view);
    connect(sheet, &QDialog::finished, this, [this, view, sheet, sound](int result) {
        if (!view)
            return;
        if (result != QDialog::Accepted) {
            deleteNew(sound);
            return;
        }
        // The document is marked changed only when the recording was actually taken over into the
        // annotation.
        if (sound->setSoundFromFile(sheet->recordedAudioURL()))
            if (RZPDFDocument *document = m_view.document())
                document->updateChangeCount(platform::Document::ChangeDone);
    });
    sheet->open();
}

std::vector<RZPDFDocDisplayLinksAndFiles::ObjectEditor> &RZPDFDocDisplayLinksAndFiles::objectEditors()
{
    static std::vector<ObjectEditor> editors;
    return editors;
}

// Editors are kept in the order they were added and are not checked for duplicates. There is no
// way to remove one, so whatever an editor captures must stay valid as long as the process uses
// the list.
void RZPDFDocDisplayLinksAndFiles::addObjectEditor(ObjectEditor editor)
{
    objectEditors().push_back(std::move(editor));
}

// Links and attachments are handled first, so an added editor is not offered them. The others are
// asked in turn until one returns true; false means that nobody took the object.
bool RZPDFDocDisplayLinksAndFiles::editObject(const RZPDFImprintPtr &imprint)
{
    if (const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(imprint)) {
        editLinkTarget(link);
        return true;
    }
    if (const auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(imprint)) {
        editAttachment(attachment);
        return true;
    }
    for (const ObjectEditor &editor : objectEditors())
        if (editor(m_view, imprint))
            return true;
    return false;
}

// Returns true only when the player was shown. An object that is not a sound, or a sound
// annotation without sound data, gives false and is left to the caller.
bool RZPDFDocDisplayLinksAndFiles::clickObject(const RZPDFImprintPtr &imprint)
{
    const auto sound = std::dynamic_pointer_cast<RZPDFAnnotationSound>(imprint);
    if (!sound || !sound->sound())
        return false;
    // Beside the icon.
    const QPointF corner = RZPDFViewGeometry::pageToView(sound->bounds().normalized().bottomRight(),
                                                         m_view.viewRectForPageNo(m_view.startingPageInView()));
    RZAudioPlayerViewController::showFor(sound, &m_view,
                                         m_view.mapToGlobal(m_view.geometry().viewToWidget(corner).toPoint()));
    return true;
}

// Attachments without a file are skipped, so the result can be empty even when the commands are
// enabled.
std::vector<std::shared_ptr<KWPDFFile>> RZPDFDocDisplayLinksAndFiles::selectedFiles() const
{
    std::vector<std::shared_ptr<KWPDFFile>> files;
    for (const RZPDFImprintPtr &imprint : m_view.selection().selection())
        if (const auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(imprint))
            if (const auto file = attachment->file())
                files.push_back(file);
    return files;
}

void RZPDFDocDisplayLinksAndFiles::saveAttachmentAs()
{
    RZPDFFileAttachmentUtilities(selectedFiles()).saveToUserSelectedLocationInWindow(m_view.window());
}

void RZPDFDocDisplayLinksAndFiles::openAttachment()
{
    RZPDFFileAttachmentUtilities(selectedFiles()).openInDefaultApplications(m_view.window());
}
