/*
 * Puts artifacts drawn from stamps on a list of pages, or takes artifacts off them, as one
 * undoable change that is either carried through or put back. Conversion and removal both run on a
 * Pass, which edits one page a step and keeps the content of each changed page from before and
 * after. A conversion makes its forms before the first step, and can then be stepped by a caller
 * or run to its end in one call. The changed pages of a finished pass become a Change, and undo
 * and redo restore its two contents in turn, each registering the other.
 */
#include "model/edits/RZPDFPaginationArtifacts.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/Error.h"
#include "platform/Progress.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <algorithm>

const QString RZPDFPaginationArtifacts::errorDomain = QStringLiteral("RZPDFPaginationArtifactsErrorDomain");

// One changed page: its content before and after the change.
struct RZPDFPaginationArtifacts::Page {
    RZPDFPagePtr page;
    std::shared_ptr<KWPDFPageContentState> before, after;
};

struct RZPDFPaginationArtifacts::Change {
    QPointer<RZPDFDocument> document;
    std::vector<Page> pages;
};

namespace {

// The page shows what its engine page holds now.
void refresh(RZPDFPage &page)
{
    // The page is handed the engine page it already has, because that one's content was changed in
    // place beneath it.
    page.resetFromKWPDFpage(page.pdfPage());
    page.markCacheToBeCleared();
    page.pageChanged();
}

} // namespace

using Step = RZPDFPaginationArtifacts::Conversion::Step;

// One go over the pages, `edit` on the next page a step.
struct RZPDFPaginationArtifacts::Pass {
    // Turns null if the document is deleted between two steps, which step() checks before it
    // touches a page.
    QPointer<RZPDFDocument> document;
    RZPageIndexes pages;
    PageEdit edit;
    // Not owned, so it must outlive the pass; when null, nothing is counted and the pass cannot be
    // cancelled.
    platform::Progress *progress = nullptr;
    std::vector<Page> done;
    // Position in `pages`, not a page index: with pages {4, 7}, at 1 means page index 7.
    size_t at = 0;

    void start()
    {
        if (progress)
            progress->setCountOfTotal(0, qint64(pages.size()));
    }

    void putBack()
    {
        // Last change first: if a page is listed twice, its second `before` already holds the
        // first edit, so the first `before` has to be restored last.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            it->page->pdfPage()->restoreContent(it->before);
            refresh(*it->page);
        }
        done.clear();
    }

    // More; Done with the pages changed in `done`; Failed or Stopped with
    // every page put back.
    Step step(platform::Error *error)
    {
        if (!document)
            return Step::Stopped;
        // Stopped before the last page: every page goes back as it was.
        if (progress && progress->isCancelled() && at < pages.size()) {
            putBack();
            platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, platform::Error::UserCancelled));
            return Step::Stopped;
        }
        // Reached with work left only by an empty list, which is Done at once with nothing
        // changed.
        if (at >= pages.size())
            return Step::Done;
        const RZPDFPagePtr page = document->pageAtIndex(pages[at]);
        const auto engine = page ? page->pdfPage() : nullptr;
        Page changed{page, engine ? engine->contentState() : nullptr, nullptr};
        bool pageChanged = false;
        KWPDFError failure;
        // `before` is null when the page or its engine page is missing, and the test then stops
        // before *engine is dereferenced.
        if (!changed.before || !edit(int(at), *engine, &pageChanged, &failure)) {
            // The failing page is not in `done` yet, so putBack() would miss whatever the edit did
            // to it before giving up.
            if (changed.before)
                engine->restoreContent(changed.before);
            putBack();
            const QString reason = failure.message().isEmpty() ? QStringLiteral("The page cannot be read.")
                                                                : failure.message();
            platform::Error::assign(
                error, platform::Error(errorDomain, PageNotEditable,
                                       QStringLiteral("Page %1 could not be changed, so no page was.")
                                           .arg(pages[at] + 1),
                                       reason));
            return Step::Failed;
        }
        // An edit that reports no change leaves its page out of `done`, so that page gets no
        // refresh and no part in the undo.
        if (pageChanged) {
            changed.after = engine->contentState();
            refresh(*page);
            done.push_back(changed);
        }
        ++at;
        if (progress)
            progress->setCount(qint64(at));
        // The step that edits the last page returns Done itself: three pages give More, More,
        // Done. Cancelling after that no longer undoes anything.
        return at < pages.size() ? Step::More : Step::Done;
    }
};

// Runs a whole pass in one call. *changed is written only when the pass is Done; otherwise it
// keeps what it held.
bool RZPDFPaginationArtifacts::run(const RZPageIndexes &pages, const PageEdit &edit, platform::Error *error,
                                   platform::Progress *progress, std::vector<Page> *changed)
{
    Pass pass{&m_document, pages, edit, progress, {}, 0};
    pass.start();
    Step how = Step::More;
    while (how == Step::More)
        how = pass.step(error);
    if (how != Step::Done)
        return false;
    *changed = std::move(pass.done);
    return true;
}

RZPDFPaginationArtifacts::Conversion::Conversion() = default;

RZPDFPaginationArtifacts::Conversion::~Conversion()
{
    // Still More means the conversion was dropped halfway: the pages changed so far go back, and
    // m_ended hears false.
    if (m_end != Step::More)
        return;
    if (m_pass->document)
        m_pass->putBack();
    end(Step::Stopped);
}

Step RZPDFPaginationArtifacts::Conversion::step(platform::Error *error)
{
    // Once ended, further calls repeat the same result and neither edit nor record again.
    if (m_end != Step::More)
        return m_end;
    const Step how = m_pass->step(error);
    if (how == Step::More)
        return how;
    // Recorded before end(), so the undo step is already registered when m_ended is called.
    if (how == Step::Done && m_pass->document)
        record(*m_pass->document, std::move(m_pass->done));
    return end(how);
}

Step RZPDFPaginationArtifacts::Conversion::end(Step how)
{
    // Set before the callback runs, so a step() or destruction from inside it finds the conversion
    // ended. The callback is moved out to be called once.
    m_end = how;
    if (const std::function<void(bool)> ended = std::move(m_ended))
        ended(how == Step::Done);
    return how;
}

bool RZPDFPaginationArtifacts::convert(const RZPageIndexes &pages, const StampMaker &stampFor,
                                       KWPDFPageArtifacts::KWPDFArtifactType type, platform::Error *error,
                                       platform::Progress *progress, const RZPDFArtifactDrawing &drawing)
{
    const std::unique_ptr<Conversion> conversion = beginConversion(pages, stampFor, type, error, progress, drawing);
    if (!conversion)
        return false;
    Step how = Step::More;
    while (how == Step::More)
        how = conversion->step(error);
    return how == Step::Done;
}

std::unique_ptr<RZPDFPaginationArtifacts::Conversion>
RZPDFPaginationArtifacts::beginConversion(const RZPageIndexes &pages, const StampMaker &stampFor,
                                          KWPDFPageArtifacts::KWPDFArtifactType type, platform::Error *error,
                                          platform::Progress *progress, const RZPDFArtifactDrawing &drawing)
{
    const QByteArray subtype = KWPDFPageArtifacts::artifactSubtype(type);
    // Every stamp first, so that their forms are made together: once per
    // source page, with what the sources' pages share copied once.
    std::vector<KWPDFPageArtifacts::Stamp> stamps(pages.size());
    std::vector<KWPDFPageArtifacts::Form> forms(pages.size());
    // Forms are made in the document that holds the engine page, so the pages are grouped by that
    // document, each listed once.
    std::vector<std::shared_ptr<KWPDFDocument>> targets;
    for (size_t at = 0; at < pages.size(); ++at) {
        const RZPDFPagePtr page = m_document.pageAtIndex(pages[at]);
        const auto engine = page ? page->pdfPage() : nullptr;
        const auto target = engine ? engine->document() : nullptr;
        stamps[at] = target ? stampFor(pages[at]) : KWPDFPageArtifacts::Stamp();
        if (stamps[at].source && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    for (const std::shared_ptr<KWPDFDocument> &target : targets) {
        // Maps positions among the drawn stamps back to positions in `pages`: if the second of
        // three pages has no stamp, `drawn` is {0, 2} and made[1] goes to forms[2].
        std::vector<size_t> drawn;
        std::vector<KWPDFPageArtifacts::Stamp> drawnStamps;
        for (size_t at = 0; at < pages.size(); ++at)
            if (stamps[at].source && m_document.pageAtIndex(pages[at])->pdfPage()->document() == target) {
                drawn.push_back(at);
                drawnStamps.push_back(stamps[at]);
            }
        KWPDFError failure;
        const std::vector<KWPDFPageArtifacts::Form> made = KWPDFPageArtifacts::makeForms(*target, drawnStamps, &failure);
        // One form per stamp is needed for the mapping below; a different count ends here, before
        // any page's content is edited.
        if (made.size() != drawn.size()) {
            platform::Error::assign(error, platform::Error(errorDomain, PageNotEditable,
                                                           QStringLiteral("No page could be changed."),
                                                           failure.message()));
            return nullptr;
        }
        for (size_t i = 0; i < drawn.size(); ++i)
            forms[drawn[i]] = made[i];
    }
    // Captures by value, since the steps run after this function has returned and its locals are
    // gone.
    const PageEdit edit = [stamps = std::move(stamps), forms = std::move(forms), subtype, type,
                           drawing](int at, KWPDFPage &engine, bool *pageChanged, KWPDFError *failure) {
        const KWPDFPageArtifacts::Stamp &stamp = stamps[size_t(at)];
        // A page without a stamp is passed over and keeps the artifacts it has.
        if (!stamp.source)
            return true;
        // Artifacts of the same subtype go first, so the new one replaces them instead of adding
        // to them. False can also mean there were none to remove; only an error in `failure` stops
        // the page.
        if (KWPDFPageArtifacts::removeArtifacts(engine, subtype, failure))
            *pageChanged = true;
        else if (failure->isError())
            return false;
        if (!KWPDFPageArtifacts::embedForm(engine, forms[size_t(at)], stamp, drawing.startOfStream, type,
                                            drawing.opacity, subtype, failure))
            return false;
        *pageChanged = true;
        return true;
    };
    std::unique_ptr<Conversion> conversion(new Conversion);
    conversion->m_pass.reset(new Pass{&m_document, pages, edit, progress, {}, 0});
    conversion->m_pass->start();
    return conversion;
}

// False both when the pass failed and when no page had such artifacts; in the latter case *error
// is not assigned.
bool RZPDFPaginationArtifacts::remove(const QByteArray &subtype, const RZPageIndexes &pages, platform::Error *error)
{
    std::vector<Page> changed;
    const bool done = run(
        pages,
        [&](int, KWPDFPage &engine, bool *pageChanged, KWPDFError *failure) {
            // Checked first because a removal that returns false counts as a failure here and
            // would put back the whole pass.
            if (!KWPDFPageArtifacts::hasArtifactsWithSubtype(engine, subtype))
                return true;
            *pageChanged = KWPDFPageArtifacts::removeArtifacts(engine, subtype, failure);
            return *pageChanged;
        },
        error, {}, &changed);
    if (!done || changed.empty())
        return false;
    record(m_document, std::move(changed));
    return true;
}

bool RZPDFPaginationArtifacts::hasArtifacts(const QByteArray &subtype, const RZPageIndexes &pages) const
{
    for (int index : pages)
        if (const RZPDFPagePtr page = m_document.pageAtIndex(index))
            if (const auto engine = page->pdfPage(); engine && KWPDFPageArtifacts::hasArtifactsWithSubtype(*engine, subtype))
                return true;
    return false;
}

void RZPDFPaginationArtifacts::record(RZPDFDocument &document, std::vector<Page> pages)
{
    // Without changed pages there is no undo step and the document's change count stays as it is.
    if (pages.empty())
        return;
    auto change = std::make_shared<Change>();
    change->document = &document;
    change->pages = std::move(pages);
    registerStep(change, true);
}

void RZPDFPaginationArtifacts::apply(const std::shared_ptr<const Change> &change, bool undoing)
{
    if (!change->document)
        return;
    for (const Page &p : change->pages)
        if (const auto engine = p.page->pdfPage()) {
            // Undoing restores `before` and registers a redo; redoing restores `after` and
            // registers an undo again.
            engine->restoreContent(undoing ? p.before : p.after);
            refresh(*p.page);
        }
    registerStep(change, !undoing);
}

void RZPDFPaginationArtifacts::registerStep(const std::shared_ptr<const Change> &change, bool undoing)
{
    RZPDFDocument *document = change->document;
    if (!document)
        return;
    platform::UndoManager *undo = document->undoManager();
    // The action shares ownership of the change, which keeps the stored page contents alive as
    // long as it is registered.
    if (undo)
        undo->registerUndo(document, [change, undoing] { apply(change, undoing); });
    // During an undo the change is counted back; a first change, or one without an undo manager,
    // counts as done.
    document->updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                          : platform::Document::ChangeDone);
}
