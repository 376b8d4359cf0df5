/*
 * Takes annotations, or text inside them, off a page in a way that can be reversed exactly. For
 * whole annotations, annotationsOver chooses those under the boxes, remove takes them off and
 * putBack returns them, all sharing one Removal. For text, annotationsOf lists the annotations
 * with their page objects, takeOut deletes what the caller's finder hits, and undo and redo switch
 * between the states saved before and after. Nothing here registers an undo step: the caller keeps
 * the Removal or the TextChange list and calls the reverse methods.
 */
#include "model/edits/RZPDFRedactedAnnotations.h"

#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFDestination.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFImprint.h"
#include "text/RZTextStorage.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <tuple>

namespace {

// Form fields are told apart by kind, because both the removal and the text search leave them
// alone.
bool isField(const RZPDFImprint &imprint)
{
    switch (imprint.kind()) {
    case RZPDFImprint::Kind::WidgetText:
    case RZPDFImprint::Kind::WidgetButton:
    case RZPDFImprint::Kind::WidgetChoice:
    case RZPDFImprint::Kind::WidgetSignature:
        return true;
    default:
        return false;
    }
}

// The null answer is the filter for both paths: page content that is no annotation, and form
// fields, drop out here.
std::shared_ptr<KWPDFAnnotation> engineAnnotation(const RZPDFImprintPtr &imprint)
{
    if (!imprint || !imprint->isAnnotation() || isField(*imprint))
        return nullptr;
    return std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint());
}

// The text a reader gets from rich contents (a string or a stream of XHTML).
QString richText(const KWPDFObject &value)
{
    const KWPDFObject stream = value.resolvedStream();
    const QString markup = stream.isValid() ? QString::fromUtf8(stream.decodedData()) : value.resolved().stringValue();
    return markup.isEmpty() ? QString() : QTextDocumentFragment::fromHtml(markup).toPlainText();
}

// A free text shows its file's drawing again, and edits the text it has now.
void refreshFreeText(const RZPDFImprintPtr &object, bool updated)
{
    // Objects of other kinds, and the null object of a popup found through its annotation, end
    // here.
    const auto box = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(object);
    if (!box)
        return;
    box->setUpdated(updated);
    if (box->textStorage()) {
        const std::unique_ptr<QTextDocument> fresh = rztextstorage::textStorageWithData(box->textData());
        // Only the storage: drawing it into the annotation again would undo
        // the exact state just put there.
        const bool initializing = box->beingInitialized();
        box->setBeingInitialized(true);
        if (fresh)
            box->setTextStorage(*fresh);
        box->setBeingInitialized(initializing);
        // Set a second time so that the caller's value stands whatever replacing the storage did
        // to it.
        box->setUpdated(updated);
    }
}

// The hits in the address or file a link leads to.
int targetHits(const KWPDFAnnotation &annotation, const RZPDFRedactedAnnotations::Finder &find)
{
    const auto *link = dynamic_cast<const KWPDFAnnotationLink *>(&annotation);
    const auto target = link ? link->destination() : nullptr;
    // Destinations within the document have no address or path to search.
    if (!target || target->type() == KWPDFDestination::PageType || target->type() == KWPDFDestination::Unknown)
        return 0;
    // The larger count, not the sum, since the address and the path describe one target: 2 hits in
    // one and 1 in the other give 2.
    return int(std::max(find(target->URL()).size(), find(target->relativePath()).size()));
}

void pageChanged(const RZPDFImprintPtr &object)
{
    // A popup listed without a page object has no page to refresh from here.
    if (const RZPDFPagePtr page = object ? object->page() : nullptr) {
        page->markCacheToBeCleared();
        page->pageChanged();
    }
}

} // namespace

QString RZPDFRedactedAnnotations::without(QString text, Hits hits)
{
    // From the last, so the places of the others stay where they were.
    std::sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // With "abcdef" and the hits (1, 2) and (4, 1), "e" goes first and then "bc", which leaves
    // "adf". Hits that are negative, empty or reach past the end are skipped.
    for (const auto &[at, length] : hits)
        if (at >= 0 && length > 0 && at + length <= text.size())
            text.remove(at, length);
    return text;
}

// Only chooses and changes nothing on the page. Marking first and collecting afterwards lists each
// imprint once and in page order, even when a popup stands before its annotation; putBack relies
// on these rising places.
RZPDFRedactedAnnotations::Removal RZPDFRedactedAnnotations::annotationsOver(RZPDFPage &page,
                                                                             const QList<QRectF> &boxes)
{
    Removal removal;
    if (boxes.isEmpty())
        return removal;
    const RZPDFImprintList list = page.imprints();
    std::vector<bool> taken(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        const RZPDFImprintPtr &imprint = list[i];
        // A popup is not chosen for its own bounds, only along with the annotation it belongs to.
        if (!engineAnnotation(imprint) || imprint->kind() == RZPDFImprint::Kind::AnnotationPopup)
            continue;
        const QRectF bounds = imprint->bounds().normalized();
        // Sharing an edge is not enough; the box and the bounds must overlap.
        if (std::none_of(boxes.begin(), boxes.end(), [&](const QRectF &box) { return box.intersects(bounds); }))
            continue;
        taken[i] = true;
        // The popup note goes with its annotation: it shows the same text.
        const auto engine = std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint());
        const auto popup = engine ? engine->popup() : nullptr;
        // The page list holds wrappers, so the popup is recognized by the engine object behind
        // them.
        for (size_t j = 0; popup && j < list.size(); ++j)
            if (list[j] && list[j]->pdfImprint() == std::static_pointer_cast<KWPDFImprint>(popup))
                taken[j] = true;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (taken[i]) {
            removal.imprints.push_back(list[i]);
            removal.places.push_back(int(i));
        }
    return removal;
}

// Trims the removal to what is really on the page, so the same object must be handed to putBack
// afterwards.
void RZPDFRedactedAnnotations::remove(RZPDFPage &page, Removal &removal)
{
    // Only what is still there leaves, and comes back.
    for (size_t i = removal.imprints.size(); i > 0; --i)
        if (page.indexOfImprint(removal.imprints[i - 1].get()) < 0) {
            // Both lists are cut at the same index to stay paired, and the loop runs backwards so
            // that erasing does not shift entries still to be checked.
            removal.imprints.erase(removal.imprints.begin() + long(i - 1));
            removal.places.erase(removal.places.begin() + long(i - 1));
        }
    // Annotations before popups: an annotation leaving while its popup is
    // still on the page keeps the link to it.
    for (const bool popups : {false, true})
        for (const RZPDFImprintPtr &imprint : removal.imprints)
            if ((imprint->kind() == RZPDFImprint::Kind::AnnotationPopup) == popups)
                page.removeImprint(imprint);
}

void RZPDFRedactedAnnotations::putBack(RZPDFPage &page, const Removal &removal)
{
    // Lowest place first: each lands where it stood.
    for (size_t i = 0; i < removal.imprints.size() && i < removal.places.size(); ++i) {
        const int count = int(page.imprints().size());
        // From A B C D E with B and D removed, A C E remains; B goes in at 1, giving A B C E, and
        // D at 3 restores the order. The clamp appends an imprint whose place lies past the end of
        // a page that has become shorter.
        page.insertImprint(removal.imprints[i], std::clamp(removal.places[i], 0, count));
    }
}

// An empty `only` means every annotation on the page. Otherwise just those listed are taken,
// together with their popups even if these are not listed.
std::vector<std::pair<std::shared_ptr<KWPDFAnnotation>, RZPDFImprintPtr>>
RZPDFRedactedAnnotations::annotationsOf(RZPDFPage &page, const RZPDFImprintList &only)
{
    std::vector<std::pair<std::shared_ptr<KWPDFAnnotation>, RZPDFImprintPtr>> found;
    const auto add = [&found](const std::shared_ptr<KWPDFAnnotation> &annotation, const RZPDFImprintPtr &object) {
        if (!annotation)
            return;
        for (auto &entry : found)
            if (entry.first == annotation) {
                // A popup may be met first through its annotation, without an object, and later as
                // an imprint of its own. The entry then gains the object instead of being listed
                // twice, so its text is searched and counted once.
                if (!entry.second)
                    entry.second = object;
                return;
            }
        found.emplace_back(annotation, object);
    };
    for (const RZPDFImprintPtr &imprint : page.imprints()) {
        const auto annotation = engineAnnotation(imprint);
        if (!annotation || (!only.empty() && std::find(only.begin(), only.end(), imprint) == only.end()))
            continue;
        add(annotation, imprint);
        // A popup can hold a copy of the text it shows.
        add(annotation->popup(), nullptr);
    }
    return found;
}

std::vector<RZPDFRedactedAnnotations::TextChange> RZPDFRedactedAnnotations::takeOut(
    const std::vector<std::pair<std::shared_ptr<KWPDFAnnotation>, RZPDFImprintPtr>> &annotations, const Finder &find,
    int *hits)
{
    std::vector<TextChange> changes;
    // An empty finder cannot be called, so nothing is searched or changed.
    if (!find)
        return changes;
    for (const auto &[annotation, object] : annotations) {
        const QString contents = annotation->contents();
        const auto inContents = find(contents);
        const auto inRich = find(richText(annotation->objectForKey("RC")));
        // The author and the subject, which readers show with the note.
        const QString author = annotation->objectForKey("T").stringValue();
        const auto inAuthor = find(author);
        const QString subject = annotation->subject();
        const auto inSubject = find(subject);
        const int inTarget = targetHits(*annotation, find);
        if (inContents.empty() && inRich.empty() && inAuthor.empty() && inSubject.empty() && inTarget == 0)
            continue;
        // The state is saved before the first write below; undo depends on that.
        TextChange change{annotation, object, KWPDFAnnotationTextState::of(*annotation), {}, false};
        if (const auto box = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(object))
            change.updatedBefore = box->updated();
        // A hit in the rich text alone also replaces the text, then with the plain contents
        // unchanged.
        if (!inContents.empty() || !inRich.empty())
            KWPDFAnnotationTextState::replaceText(*annotation, without(contents, inContents));
        for (const auto &[key, text, found] :
             {std::tuple("T", author, inAuthor), std::tuple("Subj", subject, inSubject)}) {
            // When the hits cover the whole value, an empty object is set for the key rather than
            // an empty string. Keys without hits are not written.
            const QString rest = without(text, found);
            if (!found.empty())
                annotation->setObjectForKey(key, rest.isEmpty() ? KWPDFObject() : KWPDFMakeString(rest));
        }
        // An address without the text would lead somewhere nobody chose:
        // the link leads nowhere instead.
        if (inTarget > 0)
            std::static_pointer_cast<KWPDFAnnotationLink>(annotation)->setDestination(nullptr);
        // Taken after every write, including the link target, so redo restores the complete
        // result.
        change.after = KWPDFAnnotationTextState::of(*annotation);
        refreshFreeText(object, false);
        pageChanged(object);
        // Contents and rich text usually hold the same words, so the larger count stands for both:
        // 2 in each, 1 in the author and 1 in the target add 4. The sum is added to the caller's
        // number, which is not reset here.
        if (hits)
            *hits += int(std::max(inContents.size(), inRich.size()) + inAuthor.size() + inSubject.size()) + inTarget;
        changes.push_back(std::move(change));
    }
    return changes;
}

// The state goes back first, because refreshing a free text rebuilds its storage from the text it
// then has. The updated flag returns to its value from before the change.
void RZPDFRedactedAnnotations::undo(const TextChange &change)
{
    change.before.restore(*change.annotation);
    refreshFreeText(change.object, change.updatedBefore);
    pageChanged(change.object);
}

// Restores the saved result without searching again, so it needs no finder and counts no hits.
void RZPDFRedactedAnnotations::redo(const TextChange &change)
{
    change.after.restore(*change.annotation);
    refreshFreeText(change.object, false);
    pageChanged(change.object);
}
