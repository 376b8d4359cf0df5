// The page's object list: application objects and annotations.
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

// Keeps one ordered list per page, m_imprints, in which the application's own objects and the
// annotation wrappers stand together. The annotations join it late: methods that need them first
// run processAnnotations, which reads their object numbers from the PDF. Inserting and removing
// change the list and, for an annotation, the PDF's own annotation array in the same guarded
// section, so the two stay in step. Each object also knows its page, which is how an insert takes
// it off the page it was on before.
void KWPDFPage::processAnnotations() const
{
    const auto doc = document();
    kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
        if (m_annotationsLoaded)
            return true;
        // The flag makes the read happen once; a second pass would append every annotation again.
        // If the guarded section does not run, it stays down and a later call tries again.
        m_annotationsLoaded = true;
        kw_status st;
        int count = 0;
        int *nums = kw_page_annot_nums(d->pdf, m_objectNumber, &count, &st);
        // In a const method shared_from_this gives a pointer to const, while the annotation is
        // handed its page as a non-const one.
        auto self = std::const_pointer_cast<KWPDFPage>(shared_from_this());
        for (int i = 0; i < count; ++i) {
            KWPDFAnnotation::Ptr a = KWPDFAnnotationAccess::wrap(doc, nums[i]);
            if (!a)
                continue;
            // An annotation listed on two pages belongs to the first.
            auto on = a->page();
            if (on && on != self)
                continue;
            a->ref()->keep.reset();
            KWPDFImprintAccess::setPage(a.get(), self);
            m_imprints.push_back(a);
        }
        kw_free(nums);
        return true;
    });
}

std::vector<std::shared_ptr<KWPDFImprint>> KWPDFPage::imprints() const
{
    processAnnotations();
    // The list is copied inside the guarded section, so a caller can add or remove objects while
    // walking the result.
    return kwpdf::withPageDocument(this, document(), std::vector<std::shared_ptr<KWPDFImprint>>(),
                            [&](KWPDFDocument::Private *) { return m_imprints; });
}

std::vector<std::shared_ptr<KWPDFImprint>> KWPDFPage::contentImprints() const
{
    // Nothing is loaded here, which keeps the call cheap for hasImprints; the filter is still
    // needed because an earlier call may have loaded the annotations.
    return kwpdf::withPageDocument(this, document(), std::vector<std::shared_ptr<KWPDFImprint>>(),
                            [&](KWPDFDocument::Private *) {
                                std::vector<std::shared_ptr<KWPDFImprint>> out;
                                for (const auto &i : m_imprints)
                                    if (!i->isAnnotation())
                                        out.push_back(i);
                                return out;
                            });
}

std::vector<std::shared_ptr<KWPDFAnnotation>> KWPDFPage::annotationImprints() const
{
    processAnnotations();
    return kwpdf::withPageDocument(this, document(), std::vector<std::shared_ptr<KWPDFAnnotation>>(),
                            [&](KWPDFDocument::Private *) {
                                std::vector<std::shared_ptr<KWPDFAnnotation>> out;
                                for (const auto &i : m_imprints)
                                    if (i->isAnnotation())
                                        out.push_back(std::static_pointer_cast<KWPDFAnnotation>(i));
                                return out;
                            });
}

bool KWPDFPage::mayHoldAnnotations() const
{
    // Doubt counts as yes: an unusable document or unreadable boxes give true. So does a list
    // already loaded, since asking it then needs no further parsing.
    const bool loaded = kwpdf::withPageDocument(this, document(), true,
                                                [&](KWPDFDocument::Private *) { return m_annotationsLoaded; });
    Boxes boxes;
    return loaded || !geometry(&boxes) || boxes.hasAnnotations;
}

bool KWPDFPage::hasImprints() const
{
    // Where the page's dictionary lists no annotation (told from the boxes
    // read with it) only objects of ours read from its content can be
    // there: a search asks this of every page on the main thread, and
    // parsing every page's dictionary there held the window for seconds in
    // a long document.
    if (!mayHoldAnnotations())
        return !contentImprints().empty();
    return !imprints().empty();
}

bool KWPDFPage::insertImprint(const std::shared_ptr<KWPDFImprint> &imprint, int index, KWPDFError *error)
{
    if (!imprint) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("no object"));
        return false;
    }
    // Loading comes before the insert. Otherwise a later load would find the new annotation in the
    // PDF's array and list it a second time.
    processAnnotations();
    auto self = shared_from_this();
    // The old page may be this one, and index then counts the list without the object: moving A to
    // 2 in A, B, C leaves B, C and gives B, C, A.
    if (auto on = imprint->page())
        on->removeImprint(imprint);
    const auto doc = document();
    const bool ok = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
        // Clamped only now, because the removal above may have shortened the list. Re-adding one
        // of three objects through addImprint arrives with 3 and is brought down to 2.
        index = std::clamp(index, 0, int(m_imprints.size()));
        if (imprint->isAnnotation()) {
            auto *a = static_cast<KWPDFAnnotation *>(imprint.get());
            auto from = a->annotationDocument();
            if (!from) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("the annotation's document is gone"));
                return false;
            }
            if (from != doc) {
                // Made for another document: copied over, the wrapper follows.
                KWPDFDocument::Private *fd = from->d_func();
                std::scoped_lock both(d->mutex, fd->mutex);
                kw_status st;
                const int num = kw_annot_copy(d->pdf, fd->pdf, a->objectNumber(), &st);
                if (num <= 0) {
                    if (error)
                        *error = kwpdf::errorFrom(st);
                    return false;
                }
                // Object numbers hold within one document only, so the wrapper must take the
                // copy's number before the insert below asks for it.
                KWPDFAnnotationAccess::bind(a, doc, num, false);
            }
            // The PDF's array holds annotations alone, so the place in it is the number of
            // annotations before index. For object, annotation, object, annotation and index 3
            // that is 1.
            int at = 0;
            for (int i = 0; i < index; ++i)
                at += m_imprints[size_t(i)]->isAnnotation() ? 1 : 0;
            kw_status st;
            // The PDF is changed first: if this fails, m_imprints has not been touched.
            if (kw_page_annot_insert(d->pdf, m_objectNumber, at, a->objectNumber(), &st) != 0) {
                if (error)
                    *error = kwpdf::errorFrom(st);
                return false;
            }
            // Back on a page, the annotation gives up the strong hold on its document that
            // removeImprint gave it.
            a->ref()->keep.reset();
        }
        m_imprints.insert(m_imprints.begin() + index, imprint);
        KWPDFImprintAccess::setPage(imprint.get(), self);
        d->touch();
        return true;
    });
    if (ok)
        bumpGeneration();
    return ok;
}

bool KWPDFPage::addImprint(const std::shared_ptr<KWPDFImprint> &imprint, KWPDFError *error)
{
    processAnnotations();
    const int count = kwpdf::withPageDocument(this, document(), 0, [&](KWPDFDocument::Private *) {
        return int(m_imprints.size());
    });
    return insertImprint(imprint, count, error);
}

bool KWPDFPage::removeImprint(const std::shared_ptr<KWPDFImprint> &imprint)
{
    if (!imprint)
        return false;
    processAnnotations();
    const auto doc = document();
    const bool ok = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
        // Found by pointer, so an equal-looking but different object is not removed.
        auto it = std::find(m_imprints.begin(), m_imprints.end(), imprint);
        if (it == m_imprints.end())
            return false;
        if (imprint->isAnnotation()) {
            auto *a = static_cast<KWPDFAnnotation *>(imprint.get());
            kw_status st;
            kw_page_annot_remove(d->pdf, m_objectNumber, a->objectNumber(), &st);
            // Kept for undo: the annotation keeps its document alive.
            a->ref()->keep = doc;
        }
        m_imprints.erase(it);
        // With its page cleared, a later insertImprint does not try to remove the object again.
        KWPDFImprintAccess::setPage(imprint.get(), nullptr);
        d->touch();
        return true;
    });
    if (ok)
        bumpGeneration();
    return ok;
}

bool KWPDFPage::removeImprintAtIndex(int index)
{
    // The index counts objects and annotations together. This copy also keeps the pointer alive
    // while removeImprint, which takes it by reference, erases the list's own entry.
    const auto all = imprints();
    if (index < 0 || index >= int(all.size()))
        return false;
    return removeImprint(all[size_t(index)]);
}

std::map<int, std::shared_ptr<KWPDFAction>> KWPDFPage::actions() const
{
    std::map<int, std::shared_ptr<KWPDFAction>> out;
    auto doc = document();
    const KWPDFObject aa = pageDictionary().objectForKey("AA").resolved();
    for (const auto &[key, value] : aa.entries()) {
        // Only the page's open (O) and close (C) triggers are kept; -1 marks other keys, so both
        // trigger constants must not be negative.
        const int trigger = key == "O" ? KWPDFAnnotation::TriggerPageOpen
                                       : (key == "C" ? KWPDFAnnotation::TriggerPageClose : -1);
        if (trigger < 0)
            continue;
        // An entry that yields no action is left out, so the map holds no null pointers.
        if (auto action = KWPDFAction::actionWithDictionary(value, doc))
            out[trigger] = action;
    }
    return out;
}
