/*
 * Adds to a document view the commands that insert page and line numbers, turn a selected object
 * into a watermark, and remove watermarks, headers and footers. Commands that change the document
 * first pass a permission gate, which can run them again later from its dialog. The pages they act
 * on come from the thumbnails or from the page being edited, and the model's edit classes do the
 * actual work. Headers and footers are stamped one step per event loop turn, with the run, its
 * progress and a busy flag held in members between turns.
 */
#include "decorations/RZPDFDocDisplayDecorations.h"

#include "decorations/RZPageNumberingWindowController.h"
#include "decorations/RZPageRangeViewController.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "model/edits/RZPDFLineNumbersEdit.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "model/edits/RZPDFWatermarkConversion.h"
#include "model/imprints/RZPDFImprint.h"
#include "editing/RZPDFDocDisplayMenuValidation.h"
#include "foundation/RZLocalizedString.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/Error.h"
#include "platformwindow/Sheet.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "render/RZPDFViewGeometry.h"

#include <QAction>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

// Registers the companion and the menu hook once per process; later calls return at the static
// flag, so the maker is not added twice.
void RZPDFDocDisplayDecorations::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayDecorations>(RZPDFDocDisplay::CompanionPlace::Panels);
    // The menu rules ask this hook whether there is anything to remove. It gathers pages the same
    // way removeArtifacts does, so an item is judged on the pages its command would act on.
    RZPDFDocDisplayMenuValidation::neighbours().hasArtifacts = [](RZPDFDocDisplay &view, const QString &subtype,
                                                                  bool wholeDocument) {
        RZPDFDocument *document = view.document();
        if (!document)
            return false;
        RZPageIndexes pages;
        if (wholeDocument)
            for (int i = 0; i < document->pageCount(); ++i)
                pages.push_back(i);
        else
            pages = of(view).combinedSelectedPages();
        return RZPDFPaginationArtifacts(*document).hasArtifacts(subtype.toLatin1(), pages);
    };
}

// The view is both the QObject parent and the reference kept in m_view. The command lambdas
// capture this, so they rely on the object living as long as they can be called.
RZPDFDocDisplayDecorations::RZPDFDocDisplayDecorations(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayDecorations"));
    addCommand(QStringLiteral("insertPageNumbers:"),
               {[this](QAction *sender) { insertPageNumbers(sender); },
                [this](platform::ActionState &s) {
                    // Stays disabled while a stamping run is in progress, since only one run can
                    // be held at a time.
                    s.enabled = m_view.document() && m_view.document()->pageCount() > 0 && !m_stamping;
                }});
    addCommand(QStringLiteral("insertLineNumbers:"), {[this](QAction *sender) { insertLineNumbers(sender); }, {}});
    // The document view's menu rules enable these.
    addCommand(QStringLiteral("convertToWatermark:"), {[this](QAction *sender) { convertToWatermark(sender); }, {}});
    // Five commands share removeArtifacts and differ only in subtype and reach:
    // "removePageHeader:" takes Header from the combined selected pages, "removeDocumentHeader:"
    // takes it from every page.
    const struct {
        const char *selector;
        QByteArray subtype;
        bool wholeDocument;
    } removals[] = {
        {"removeWatermark:", "Watermark", false},      {"removePageHeader:", "Header", false},
        {"removePageFooter:", "Footer", false},        {"removeDocumentHeader:", "Header", true},
        {"removeDocumentFooter:", "Footer", true},
    };
    for (const auto &r : removals) {
        // Copied out of the table because the lambda outlives this local array.
        const QByteArray subtype = r.subtype;
        const bool whole = r.wholeDocument;
        addCommand(QString::fromLatin1(r.selector),
                   {[this, subtype, whole](QAction *sender) { removeArtifacts(sender, subtype, whole); }, {}});
    }
}

// Returns true only when the caller may go on at once. On false the caller must stop: either there
// is no document, or the permissions dialog was shown and its callback may run the whole command
// again from the top.
bool RZPDFDocDisplayDecorations::mayModify(QAction *sender,
                                           const std::function<void(RZPDFDocDisplayDecorations &, QAction *)> &command,
                                           bool titledBySender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    if (document->canModify())
        return true;
    // The callback can run after the action or this object is gone. Only self is checked before
    // the command runs, so a command must accept a null sender.
    QPointer<QAction> again(sender);
    QPointer<RZPDFDocDisplayDecorations> self(this);
    const QString title = titledBySender && sender ? platform::actionShownTitle(sender) : QString();
    m_view.permissions().showPermissionsDisallowDialog(title, [self, again, command] {
        if (self)
            command(*self, again);
    });
    return false;
}

// Tries three sources in order: a text selection, then a selection rectangle, then a hint telling
// the user how to select. A page must be in editing for any of them, and the first source that
// applies ends the command.
void RZPDFDocDisplayDecorations::insertLineNumbers(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr editing = m_view.editingPage();
    if (!document || !editing
        || !mayModify(sender, [](RZPDFDocDisplayDecorations &self, QAction *again) { self.insertLineNumbers(again); },
                      true))
        return;
    const QFont font = KWPreferencesManager::sharedManager()->pageNumberingFont();
    const RZPDFTextRange text = m_view.selection().textRange();
    // All four positions must be non-negative for the range to count as a text selection; a single
    // negative one falls through to the rectangle.
    if (text.startPage >= 0 && text.endPage >= 0 && text.startChar >= 0 && text.endChar >= 0) {
        insertLineNumbersForSelectedText();
        return;
    }
    if (m_view.selection().hasSelectionRect()) {
        // The same rectangle of the page shown, on every page picked.
        const QRectF rect = m_view.selection().selectionRect();
        // With no thumbnails picked, only the page being edited is numbered.
        std::vector<int> pages = pagesPickedInThumbnails();
        if (pages.empty())
            pages.push_back(document->indexOfPage(editing));
        for (const int index : pages) {
            const RZPDFPagePtr page = document->pageAtIndex(index);
            const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
            if (!engine)
                continue;
            engine->prepareForSelection();
            // The rectangle is mapped anew for each page because the transform is built from that
            // page; reusing one page's result could place the band wrongly on another.
            const QRectF inEngine = RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(rect);
            RZPDFLineNumbersEdit::insertLineNumbersForBaselines(page, engine->baselinesWithinRects({inEngine}), font);
        }
        return;
    }
    // Nothing picked to number: say how to pick it.
    platform::Alert alert;
    alert.style = platform::Alert::Style::Informational;
    alert.messageText = RZLocalizedString(QStringLiteral("Insert Line Numbers"));
    alert.informativeText = RZLocalizedString(QStringLiteral("LedrinAddingLineNumbers"));
    alert.beginSheet(m_view.window(), {});
}

// Numbers the baselines of the selected text page by page. The first page starts at the
// selection's start, the last ends at its end, and pages between are taken whole.
void RZPDFDocDisplayDecorations::insertLineNumbersForSelectedText()
{
    RZPDFDocument *document = m_view.document();
    // A copy, so putting the ends in order below leaves the view's own selection as it was.
    RZPDFTextRange range = m_view.selection().textRange();
    // From the start to the end, whichever way the selection was made.
    if (range.startPage > range.endPage
        || (range.startPage == range.endPage && range.startChar > range.endChar)) {
        // Page and character are swapped together: a selection from page 4, character 10 back to
        // page 2, character 5 becomes page 2, character 5 to page 4, character 10.
        std::swap(range.startPage, range.endPage);
        std::swap(range.startChar, range.endChar);
    }
    const QFont font = KWPreferencesManager::sharedManager()->pageNumberingFont();
    for (int index = range.startPage; index <= range.endPage; ++index) {
        const RZPDFPagePtr page = document->pageAtIndex(index);
        const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
        if (!engine)
            continue;
        engine->prepareForSelection();
        // Index of the page's final character. A page without text gives -1 and is skipped, which
        // also keeps the clamping below from yielding a negative position.
        const int last = int(engine->pageString().size()) - 1;
        if (last < 0)
            continue;
        // Both ends are clamped to the page's text. For a start at character 50 on a page of 40
        // characters, last is 39 and from becomes 39.
        const int from = std::min(index == range.startPage ? range.startChar : 0, last);
        const int to = std::min(index == range.endPage ? range.endChar : last, last);
        RZPDFLineNumbersEdit::insertLineNumbersForBaselines(page, engine->baselinesFromCharPosition(from, to), font);
    }
}

// Merges the selections of every thumbnail view in the window that shows this document view,
// dropping indexes outside the document. Picks of 4, 1 in one and 1, 2 in another give 1, 2, 4.
std::vector<int> RZPDFDocDisplayDecorations::pagesPickedInThumbnails() const
{
    const int count = m_view.document() ? m_view.document()->pageCount() : 0;
    std::vector<int> pages;
    if (QWidget *window = m_view.window())
        for (RZPDFThumbDisplay *thumbs : window->findChildren<RZPDFThumbDisplay *>())
            if (thumbs->docDisplay() == &m_view)
                for (const int index : thumbs->pageSelection().selectedIndexes())
                    if (index >= 0 && index < count)
                        pages.push_back(index);
    // Sorting must come first, since std::unique only drops neighbouring duplicates.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// Uses the thumbnails when they come earlier in the responder chain, otherwise the page being
// edited. The first matching thumbnail view decides, even if its selection is empty; with neither
// source the result is empty.
RZPageSelection RZPDFDocDisplayDecorations::combinedPageSelection() const
{
    RZPageSelection selection;
    if (m_view.isThumbsViewEarlierInResponderChain())
        if (QWidget *window = m_view.window())
            for (RZPDFThumbDisplay *thumbs : window->findChildren<RZPDFThumbDisplay *>())
                if (thumbs->docDisplay() == &m_view)
                    return thumbs->pageSelection();
    RZPDFDocument *document = m_view.document();
    if (const RZPDFPagePtr page = m_view.editingPage(); page && document && document->indexOfPage(page) >= 0)
        selection.select(document->indexOfPage(page), 1);
    return selection;
}

// The combined selection as a list of indexes, without those outside the current page count.
RZPageIndexes RZPDFDocDisplayDecorations::combinedSelectedPages() const
{
    const int count = m_view.document() ? m_view.document()->pageCount() : 0;
    RZPageIndexes pages;
    for (int index : combinedPageSelection().selectedIndexes())
        if (index >= 0 && index < count)
            pages.push_back(index);
    return pages;
}

void RZPDFDocDisplayDecorations::removeArtifacts(QAction *sender, const QByteArray &subtype, bool wholeDocument)
{
    if (!mayModify(sender, [subtype, wholeDocument](RZPDFDocDisplayDecorations &self, QAction *again) {
            self.removeArtifacts(again, subtype, wholeDocument);
        }))
        return;
    // Not null here: mayModify returns false when the view has no document.
    RZPDFDocument *document = m_view.document();
    RZPageIndexes pages;
    if (wholeDocument)
        for (int i = 0; i < document->pageCount(); ++i)
            pages.push_back(i);
    else
        pages = combinedSelectedPages();
    platform::Error error;
    const bool removed = RZPDFPaginationArtifacts(*document).remove(subtype, pages, &error);
    m_view.update();
    // A removal that returns false without setting an error ends silently; the alert needs a real
    // error.
    if (!removed && !error.isNull())
        platform::Alert::fromError(error).beginSheet(m_view.window(), {});
}

// Works on the first selected object only. The page range sheet collects pages, opacity and
// rotation, and pageRangeSheetDidEnd carries on from there.
void RZPDFDocDisplayDecorations::convertToWatermark(QAction *sender)
{
    if (!mayModify(sender, [](RZPDFDocDisplayDecorations &self, QAction *again) { self.convertToWatermark(again); }))
        return;
    const RZPDFImprintList &selected = m_view.selection().selection();
    if (selected.empty() || !selected.front())
        return;
    auto *sheet = new RZPageRangeViewController(combinedPageSelection(), *m_view.document(), m_view.window());
    sheet->setWindowTitle(RZLocalizedString(QStringLiteral("Convert to Watermark")));
    QPointer<RZPDFDocDisplayDecorations> self(this);
    QPointer<RZPageRangeViewController> kept(sheet);
    // Held by the callback itself, because the selection may change while the sheet is open.
    const RZPDFImprintPtr source = selected.front();
    platform::Sheet::begin(sheet, m_view.window(), [self, kept, source](int code) {
        if (self && kept)
            self->pageRangeSheetDidEnd(*kept, code, source);
    });
}

// Goes on only for code 1. Pages that already carry a watermark need a confirmation first;
// otherwise the conversion runs directly.
void RZPDFDocDisplayDecorations::pageRangeSheetDidEnd(RZPageRangeViewController &sheet, int code,
                                                      const RZPDFImprintPtr &source)
{
    RZPDFDocument *document = m_view.document();
    if (code != 1 || !document)
        return;
    const RZPageIndexes pages = sheet.selectedPageIndexes();
    // The tag is a percentage, so 25 becomes 0.25; the rotation is passed on in degrees as it is.
    const double opacity = sheet.opacityTag() / 100.0;
    const double rotation = sheet.rotationTag();
    if (!RZPDFPaginationArtifacts(*document).hasArtifacts("Watermark", pages)) {
        convertToWatermarkOn(source, pages, opacity, rotation);
        return;
    }
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("Existing watermarks detected"));
    alert.informativeText = RZLocalizedString(
        QStringLiteral("Some or all affected pages already contain a watermark. This operation will replace these "
                       "watermarks with the new ones."));
    alert.buttons = {RZLocalizedString(QStringLiteral("Continue")), RZLocalizedString(QStringLiteral("Cancel"))};
    QPointer<RZPDFDocDisplayDecorations> self(this);
    // Button 0 is Continue, the first in the list above. The values are captured by copy, so the
    // callback does not depend on the range sheet still existing.
    alert.beginSheet(m_view.window(), [self, source, pages, opacity, rotation](int button) {
        // Replacing happens within the conversion, page by page, so that a
        // failure leaves the old watermarks too.
        if (self && button == 0)
            self->convertToWatermarkOn(source, pages, opacity, rotation);
    });
}

bool RZPDFDocDisplayDecorations::convertToWatermarkOn(const RZPDFImprintPtr &source, const RZPageIndexes &pages,
                                                      double opacity, double rotationDegrees)
{
    RZPDFDocument *document = m_view.document();
    // The object may have left its page meanwhile (a script's command).
    if (!document || !source || !source->page() || document->indexOfPage(source->page()) < 0)
        return false;
    platform::Error error;
    const bool done =
        RZPDFWatermarkConversion(*document).convertToWatermark(source, pages, opacity, rotationDegrees, &error);
    m_view.update();
    if (!done)
        platform::Alert::fromError(error).beginSheet(m_view.window(), {});
    return done;
}

// Creates the sheet on first use and connects its finished signal only then, so reopening it does
// not stack up connections.
RZPageNumberingWindowController *RZPDFDocDisplayDecorations::pageNumberingWindowController()
{
    if (!m_sheet) {
        m_sheet = new RZPageNumberingWindowController(m_view.window());
        connect(m_sheet, &QDialog::finished, this, &RZPDFDocDisplayDecorations::pageNumberingSheetDidEndWithReturnCode);
    }
    return m_sheet;
}

void RZPDFDocDisplayDecorations::insertPageNumbers(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_stamping
        || !mayModify(sender, [](RZPDFDocDisplayDecorations &self, QAction *again) { self.insertPageNumbers(again); },
                      true))
        return;
    RZPageNumberingWindowController *sheet = pageNumberingWindowController();
    // Set at each opening because the sheet is reused and the page count may have changed since.
    sheet->setPageCount(quint64(document->pageCount()));
    // The sheet stays with the view between openings.
    if (platform::Sheet::hasResponder()) {
        int code = 0;
        {
            // A responder may finish the dialog, and its finished signal would run the end handler
            // in addition to the direct call below. The inner scope lifts the block before that
            // call.
            const QSignalBlocker quiet(sheet);
            code = platform::Sheet::responder()(sheet);
        }
        pageNumberingSheetDidEndWithReturnCode(code);
        return;
    }
    sheet->open();
}

void RZPDFDocDisplayDecorations::pageNumberingSheetDidEndWithReturnCode(int code)
{
    if (code != 1 || !m_sheet)
        return;
    const QVariantMap settings = m_sheet->settingsDictionary();
    QPointer<RZPDFDocDisplayDecorations> self(this);
    // The settings are read now, but stamping waits for the next event loop turn, so the dialog's
    // finished handling returns first.
    QTimer::singleShot(0, this, [self, settings] {
        if (self)
            self->addHeaderOrFooterWithSettings(settings);
    });
}

// Starts the stamping and returns true once it is under way, not when it is complete. Later
// failures are reported by stepHeaderOrFooter.
bool RZPDFDocDisplayDecorations::addHeaderOrFooterWithSettings(const QVariantMap &dictionary)
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_stamping)
        return false;
    const RZHeaderFooterSettings settings = RZHeaderFooterSettings::fromDictionary(dictionary);
    // Cancel puts every page back as it was.
    auto progress = std::make_unique<platform::Progress>();
    progress->setCancellable(true);
    // The count beside the bar is of pages done, not a sign that all are.
    progress->setText(QStringLiteral("Pages completed"));
    platform::Error error;
    // The run gets a plain pointer to the progress. Moving the unique_ptr into the member below
    // keeps that address valid, and the member must outlive the run.
    std::unique_ptr<RZPDFPaginationArtifacts::Conversion> stamping =
        RZPDFHeaderFooterStamping(*document).begin(settings, &error, progress.get());
    if (!stamping) {
        platform::Alert::fromError(error).beginSheet(m_view.window(), {});
        return false;
    }
    // Set only after begin has succeeded, so a refused start does not leave the commands locked.
    m_stamping = true;
    m_stampProgress = std::move(progress);
    m_stampingRun = std::move(stamping);
    m_stampSheet = new platform::ProgressSheet(m_stampProgress.get(), m_view.window(),
                                               RZLocalizedString(QStringLiteral("Cancel")));
    m_stampSheet->setTitle(settings.isHeader() ? QStringLiteral("Inserting Headers") : QStringLiteral("Inserting Footers"));
    m_stampSheet->setDisplay(platform::ProgressSheet::UnitsOfTotal);
    // A page a turn: the sheet is drawn and its Cancel heard between pages.
    // Every other window is behind the sheet, and the document refuses
    // scripts' changes while it is held, so no other command reaches it.
    m_stampSheet->setWindowModality(Qt::ApplicationModal);
    m_stampSheet->present();
    QTimer::singleShot(0, this, &RZPDFDocDisplayDecorations::stepHeaderOrFooter);
    return true;
}

// Does one step and queues itself again while more remain. Any other result ends the run: the
// state is cleared, the sheet finished and the view redrawn.
void RZPDFDocDisplayDecorations::stepHeaderOrFooter()
{
    if (!m_stampingRun)
        return;
    platform::Error error;
    const RZPDFPaginationArtifacts::Conversion::Step step = m_stampingRun->step(&error);
    if (step == RZPDFPaginationArtifacts::Conversion::Step::More) {
        QTimer::singleShot(0, this, &RZPDFDocDisplayDecorations::stepHeaderOrFooter);
        return;
    }
    // The run goes before the progress object it was given a pointer to.
    m_stampingRun.reset();
    m_stamping = false;
    if (m_stampSheet)
        m_stampSheet->finish();
    // Read before the progress is destroyed. A failed step after Cancel is the user's own doing
    // and shows no alert.
    const bool cancelled = m_stampProgress->isCancelled();
    m_stampProgress.reset();
    m_view.update();
    if (step == RZPDFPaginationArtifacts::Conversion::Step::Failed && !cancelled)
        platform::Alert::fromError(error).beginSheet(m_view.window(), {});
}
