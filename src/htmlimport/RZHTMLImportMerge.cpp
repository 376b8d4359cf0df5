/*
 * Joins the imported documents into one PDF: the pages of the later ones are copied onto the end
 * of the first, which is itself changed. Links between pages of one document are repointed while
 * its pages are merged. The result is then written and read back, and links to the address of an
 * imported document are turned into page links. That last step relies on the starting page numbers
 * that postprocess stores in the entries before any page is copied.
 */
#include "htmlimport/RZHTMLImportMerge.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"

#include <QColor>
#include <QHash>

#include <algorithm>

namespace {

// The destination covers the page's whole media box; without a page its bounds are the null
// rectangle.
std::shared_ptr<KWPDFOutline> outlineItem(const QString &title, const std::shared_ptr<KWPDFPage> &page)
{
    auto destination = std::make_shared<KWPDFDestination>();
    destination->setPage(page);
    destination->setBounds(page ? page->mediaBox() : QRectF());
    return KWPDFOutline::outlineWithTitle(title, 0, QColor(), destination);
}

// Null comes back for a null annotation as well as for one of another type, so callers can test
// the result alone.
std::shared_ptr<KWPDFAnnotationLink> asLink(const std::shared_ptr<KWPDFAnnotation> &annotation)
{
    if (!annotation || annotation->annotationType() != KWPDFAnnotation::Link)
        return nullptr;
    return std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation);
}

// The links of `source` that lead to one of its own pages lead, on
// `merged` (its copy at `base`), to the copy of that page. The copy carries
// the source's annotations in the same order, each page link left without
// its page: those are pointed again in place, never added a second time, and
// one whose page is not in the source document is left out.
void repointPageLinks(KWPDFPage &source, KWPDFPage &merged, const std::vector<std::shared_ptr<KWPDFPage>> &sourcePages,
                      KWPDFDocument &base, int firstMergedPage)
{
    const auto from = source.annotationImprints();
    const auto to = merged.annotationImprints();
    // Links are paired with their copies by position alone, so with differing counts a pair could
    // join unrelated annotations; the page is then left as it is.
    if (from.size() != to.size())
        return;
    std::vector<std::shared_ptr<KWPDFAnnotation>> dead;
    for (size_t i = 0; i < from.size(); ++i) {
        const auto link = asLink(from[i]);
        const auto destination = link ? link->destination() : nullptr;
        const auto copy = asLink(to[i]);
        // Links to web addresses pass through here unchanged; updateLinksToIncorporatedPages deals
        // with them once everything is merged.
        if (!destination || destination->type() != KWPDFDestination::PageType || !copy)
            continue;
        const auto target = destination->page();
        const auto found = std::find(sourcePages.begin(), sourcePages.end(), target);
        if (!target || found == sourcePages.end()) {
            dead.push_back(to[i]);
            continue;
        }
        // A copy of the destination is changed, so the source page's link keeps its own target.
        // With firstMergedPage 5, a link to the source's page index 2 leads to merged page index
        // 7.
        auto moved = destination->copy();
        moved->setPage(base.pageAtIndex(firstMergedPage + int(found - sourcePages.begin())));
        copy->setDestination(moved);
    }
    for (const auto &annotation : dead)
        merged.removeImprint(annotation);
}

} // namespace

QByteArray RZHTMLImportMerge::postprocess(std::vector<RZImportURLDoc> &entries, qint64 totalPages,
                                          const Callbacks &callbacks, KWPDFError *error)
{
    auto cancelled = [&] { return callbacks.cancelled && callbacks.cancelled(); };
    auto text = [&](const QString &t) {
        if (callbacks.progressText)
            callbacks.progressText(t);
    };
    // Entries without a usable document must go before the numbering, since they add no pages. The
    // caller's list is changed too.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const RZImportURLDoc &e) { return e.failed || !e.document; }),
                  entries.end());
    qint64 count = 0;
    for (RZImportURLDoc &entry : entries) {
        // Documents of 3, 2 and 4 pages start at 0, 3 and 5, and the total is 9. The numbers are
        // zero-based page indexes in the merged document.
        entry.startingPageNo = count;
        count += entry.document->pageCount();
    }
    text(RZLocalizedString(QStringLiteral("PageTotal")).arg(count));
    if (entries.empty()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("no page could be printed"));
        return {};
    }
    // Cancelling gives empty data, as a failure does, but leaves `error` untouched.
    if (cancelled())
        return {};
    const std::shared_ptr<KWPDFDocument> base = entries.front().document;
    QString title = base->documentAttributeForKey(KWPDFDocumentTitleAttribute);
    if (title.isEmpty())
        title = RZLocalizedString(QStringLiteral("TOC"));
    base->outlineRoot()->addChild(outlineItem(title, base->pageAtIndex(0)));
    for (size_t i = 1; i < entries.size(); ++i) {
        if (cancelled())
            return {};
        const auto &document = entries[i].document;
        // Read before this document's pages are added, so it is the index its first page will get.
        const int first = base->pageCount();
        const auto sourcePages = document->pages();
        for (const auto &page : sourcePages) {
            if (cancelled())
                return {};
            auto copy = page->copy();
            if (!copy || !base->insertPage(copy, base->pageCount(), error))
                return {};
        }
        // A second pass, because a link may lead forward to a later page of the same document,
        // whose copy must already be in `base`.
        for (size_t k = 0; k < sourcePages.size(); ++k) {
            if (cancelled())
                return {};
            if (const auto merged = base->pageAtIndex(first + int(k)))
                repointPageLinks(*sourcePages[k], *merged, sourcePages, *base, first);
            // The pages already in `base` count as done: with first 3, k 0 and totalPages 10 this
            // reports 40 percent. A total of zero or less reports nothing.
            if (callbacks.progress && totalPages > 0)
                callbacks.progress(double(first + qint64(k) + 1) * 100.0 / double(totalPages));
        }
        const QString pageTitle = document->documentAttributeForKey(KWPDFDocumentTitleAttribute);
        if (!pageTitle.isEmpty()) {
            const auto root = base->outlineRoot();
            // Titled documents go one level down, under the root's first outline item; an untitled
            // one adds its pages but no outline item.
            if (const auto top = root->childAtIndex(0))
                top->addChild(outlineItem(pageTitle, base->pageAtIndex(first)));
        }
    }
    // The last point where cancelling takes effect; writing, reading back and updating the links
    // then run to the end.
    if (cancelled())
        return {};
    QByteArray data = base->dataRepresentationForUpdatedDocument(error);
    if (data.isEmpty())
        return {};
    const auto merged = KWPDFDocument::initWithData(data);
    data.clear();
    if (!merged) {
        KWPDFError::set(error, KWPDFError::Format, QStringLiteral("the merged document cannot be read"));
        return {};
    }
    text(RZLocalizedString(QStringLiteral("UpdatingLinks")));
    updateLinksToIncorporatedPages(*merged, entries);
    text(RZLocalizedString(QStringLiteral("ConstructingDocument")));
    return merged->dataRepresentationForUpdatedDocument(error);
}

void RZHTMLImportMerge::updateLinksToIncorporatedPages(KWPDFDocument &document, const std::vector<RZImportURLDoc> &entries)
{
    QHash<QString, qint64> firstPages;
    // When an address was imported more than once, links lead to its first occurrence.
    for (const RZImportURLDoc &entry : entries)
        if (!firstPages.contains(entry.url))
            firstPages.insert(entry.url, entry.startingPageNo);
    for (const auto &page : document.pages()) {
        for (const auto &annotation : page->annotationImprints()) {
            const auto link = asLink(annotation);
            const auto destination = link ? link->destination() : nullptr;
            if (!destination || destination->type() != KWPDFDestination::URLType)
                continue;
            QString url = destination->URL();
            const qsizetype hash = url.indexOf(QLatin1Char('#'));
            // The fragment is cut off before the lookup, so a link to `page.html#part` finds the
            // entry `page.html` and leads to the first page of that document, not to the named
            // part.
            if (hash >= 0)
                url.truncate(hash);
            const auto found = firstPages.constFind(url);
            // Addresses that were not imported stay web links.
            if (found == firstPages.constEnd())
                continue;
            // The stored index still fits the document read back, because the pages were appended
            // in the order of the entries.
            if (const auto target = document.pageAtIndex(int(*found)))
                destination->setPage(target);
        }
    }
}
