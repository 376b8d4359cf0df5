/*
 * Puts header, footer and watermark artifacts into a page's content, and finds and removes them
 * again by subtype. Embedding goes from a stamp to a form object in the target document
 * (makeForms), then to a new content stream that paints that form (embedForm), so makeForms has to
 * run first. Removal goes from the page's parsed spans to content items that are cut out, after
 * which forms left undrawn are dropped. The document's PDF handle is used here only under that
 * document's mutex, and errors are reported once the work under the lock has ended.
 */
#include "kwpdf/KWPDFPageArtifacts.h"

#include "kwpdf/KWPDFContentItem.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/shim/kwshim_content.h"

#include <algorithm>
#include <cmath>

namespace {

const QByteArray artifactTag = "Artifact";

bool isArtifact(const KWPDFPageContent::Span &span, const QByteArray &subtype)
{
    // An empty subtype matches artifacts of any subtype, so callers can ask about or remove all of
    // them at once.
    return span.tag == artifactTag && (subtype.isEmpty() || span.subtype == subtype);
}

bool pageStreamOp(const KWPDFPageContent &content, const KWPDFPageContent::Op &op)
{
    // Depth 0 stands for the page's own streams. The index is checked on both sides first, since
    // it is used to subscript the vector.
    return op.stream >= 0 && op.stream < int(content.streams.size()) && content.streams[size_t(op.stream)].depth == 0;
}

// Whether content drawn after the page's own content starts from the
// page's initial graphics state: the page draws nothing outside
// artifacts, or it opens with a stream holding a lone "q" whose "Q" is the
// last operator outside artifacts (as embedding at the end leaves it).
bool endsInInitialState(const KWPDFPageContent &content)
{
    std::vector<const KWPDFPageContent::Span *> artifacts;
    for (const auto &span : content.spans)
        if (span.tag == artifactTag && content.streams[size_t(span.stream)].depth == 0)
            artifacts.push_back(&span);
    std::vector<const KWPDFPageContent::Op *> drawn;
    for (const auto &op : content.ops) {
        if (!pageStreamOp(content, op))
            continue;
        // An operator counts as part of an artifact only when it lies wholly inside the span and
        // in the same stream, because offsets in different streams cannot be compared.
        const bool inArtifact = std::any_of(artifacts.begin(), artifacts.end(), [&](const auto *span) {
            return span->stream == op.stream && span->start <= op.start && op.end <= span->end;
        });
        if (!inArtifact)
            drawn.push_back(&op);
    }
    if (drawn.empty())
        return true;
    const KWPDFPageContent::Op &first = *drawn.front();
    // The count takes in every operator of that stream, so a stream that opens with "q" and goes
    // on drawing does not qualify.
    const bool loneQ = first.name() == "q"
        && std::count_if(content.ops.begin(), content.ops.end(), [&](const auto &op) { return op.stream == first.stream; })
            == 1;
    if (!loneQ)
        return false;
    // Follows the nesting from the opening "q". For q, q, cm, Q, Q the depth runs 1, 2, 2, 1, 0
    // and reaches zero on the last operator: true. For q, cm, Q, re it reaches zero one operator
    // early, so "re" is drawn outside the pair: false.
    int depth = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const QByteArray name = drawn[i]->name();
        depth += name == "q" ? 1 : name == "Q" ? -1 : 0;
        if (depth <= 0)
            return i + 1 == drawn.size();
    }
    // The opening "q" was never closed, so whatever the page set is still in force at its end.
    return false;
}

QByteArray matrixNumber(double v)
{
    // Fixed notation, because PDF numbers have no exponent form. Values that would round to zero
    // become 0.0 first, which keeps "-0" out of the stream.
    QByteArray s = QByteArray::number(std::abs(v) < 5e-7 ? 0.0 : v, 'f', 6);
    // "0.500000" becomes "0.5" and "12.000000" becomes "12". Once the point is gone the loop
    // stops, so the zeros of "100" stay.
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s;
}

} // namespace

QByteArray KWPDFPageArtifacts::artifactSubtype(KWPDFArtifactType type)
{
    switch (type) {
    case ArtifactHeader:
        return "Header";
    case ArtifactFooter:
        return "Footer";
    case ArtifactWatermark:
        return "Watermark";
    // The empty result doubles as the validity test: embed and embedForm refuse a type that has no
    // subtype.
    default:
        return {};
    }
}

bool KWPDFPageArtifacts::hasArtifactsWithSubtype(const KWPDFPage &page, const QByteArray &subtype)
{
    // Most pages mark no artifacts: they are told so without building the content.
    if (!page.mayMarkArtifacts())
        return false;
    const auto content = page.pageContent();
    return content && std::any_of(content->spans.begin(), content->spans.end(),
                                  [&](const auto &span) { return isArtifact(span, subtype); });
}

KWPDFPageArtifacts::Stamp KWPDFPageArtifacts::stampOf(const KWPDFImprint &imprint)
{
    // Always page 0 of the imprint's document. The null source given for an annotation makes embed
    // fail with an argument error.
    return {imprint.isAnnotation() ? nullptr : imprint.document(), 0, imprint.rect(), imprint.matrix()};
}

std::vector<KWPDFPageArtifacts::Form> KWPDFPageArtifacts::makeForms(KWPDFDocument &document,
                                                                    const std::vector<Stamp> &stamps,
                                                                    KWPDFError *error)
{
    std::vector<Form> forms(stamps.size());
    // Each source once, with all its pages the stamps draw.
    std::vector<KWPDFDocument *> sources;
    for (const Stamp &stamp : stamps) {
        // All stamps are checked before anything is copied, so a bad one leaves the document
        // untouched.
        if (!stamp.source || stamp.page < 0 || stamp.page >= int(stamp.source->pages().size())) {
            KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("Nothing to embed as an artifact."));
            return {};
        }
        if (std::find(sources.begin(), sources.end(), stamp.source.get()) == sources.end())
            sources.push_back(stamp.source.get());
    }
    KWPDFDocument::Private *d = document.d_func();
    // The mutex is recursive, so a stamp whose source is this same document can lock it again
    // below on the same thread.
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("The page cannot be edited."));
        return {};
    }
    for (KWPDFDocument *source : sources) {
        std::vector<int> pages;
        // Stamps drawing pages 0, 2, 0 of one source give the list 0, 2, so page 0 is converted
        // once and its form shared.
        for (const Stamp &stamp : stamps)
            if (stamp.source.get() == source && std::find(pages.begin(), pages.end(), stamp.page) == pages.end())
                pages.push_back(stamp.page);
        std::vector<int> made(pages.size(), 0);
        std::vector<kw_rect> boxes(pages.size());
        kw_status st = {};
        // Starts as a failure, so a source without an open PDF ends in the error branch with the
        // general message.
        int rc = -1;
        {
            KWPDFDocument::Private *sd = source->d_func();
            std::lock_guard<std::recursive_mutex> guard(sd->mutex);
            if (sd->pdf)
                rc = kw_xobjects_from_pages(d->pdf, sd->pdf, pages.data(), int(pages.size()), made.data(),
                                            boxes.data(), &st);
        }
        if (rc != 0) {
            KWPDFError::set(error, KWPDFError::Generic,
                            st.message[0] ? QString::fromUtf8(st.message) : QStringLiteral("The page cannot be edited."));
            return {};
        }
        for (size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i].source.get() != source)
                continue;
            // The search cannot miss, as the list was gathered from these same stamps. The index
            // leads to both the object number and its box.
            const size_t at = size_t(std::find(pages.begin(), pages.end(), stamps[i].page) - pages.begin());
            const kw_rect &b = boxes[at];
            forms[i] = {made[at], QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1)).normalized()};
        }
    }
    d->touch();
    return forms;
}

bool KWPDFPageArtifacts::embed(KWPDFPage &page, const std::shared_ptr<KWPDFImprint> &imprint, bool startOfStream,
                               KWPDFArtifactType type, double opacity, const QByteArray &baseName,
                               KWPDFError *error)
{
    const auto doc = page.document();
    const Stamp stamp = imprint ? stampOf(*imprint) : Stamp();
    // Checked before makeForms, which adds objects to the document. The opacity test is written as
    // a negated range so that NaN is refused too.
    if (artifactSubtype(type).isEmpty() || !stamp.source || stamp.source->pages().empty() || !doc
        || !(opacity >= 0 && opacity <= 1)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("Nothing to embed as an artifact."));
        return false;
    }
    const std::vector<Form> forms = makeForms(*doc, {stamp}, error);
    return !forms.empty() && embedForm(page, forms.front(), stamp, startOfStream, type, opacity, baseName, error);
}

bool KWPDFPageArtifacts::embedForm(KWPDFPage &page, const Form &form, const Stamp &stamp, bool startOfStream,
                                   KWPDFArtifactType type, double opacity, const QByteArray &baseName,
                                   KWPDFError *error)
{
    const QByteArray subtype = artifactSubtype(type);
    const auto doc = page.document();
    if (subtype.isEmpty() || form.object <= 0 || !doc || !(opacity >= 0 && opacity <= 1)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("Nothing to embed as an artifact."));
        return false;
    }
    const auto content = page.pageContent();
    // The decision on bracketing below reads the operators to the end, so content that was cut
    // short cannot be used.
    if (content->truncated) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The page's content is too large to be edited."));
        return false;
    }
    // Captured before the first change, because a failure halfway through has to put this state
    // back.
    const auto before = page.contentState();
    if (!before) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("The page cannot be read."));
        return false;
    }
    const QByteArray stem = baseName.isEmpty() ? subtype : baseName;
    const int pageNum = page.pageObjectNumber();
    kw_status st = {};
    bool done = false;
    {
        KWPDFDocument::Private *d = doc->d_func();
        std::lock_guard<std::recursive_mutex> lock(d->mutex);
        kw_doc *pdf = d->pdf;
        // A lambda, so that each failing step can return at once and still reach the shared error
        // handling, with the reason kept in st.
        done = [&] {
            if (!pdf || d->locked)
                return false;
            int object = form.object;
            QByteArray name;
            // Takes the first free name: with "Header0" and "Header1" in use, the result is
            // "Header2". A negative answer is an error rather than "free", and running out of
            // numbers leaves the name empty, which fails below.
            for (int serial = 0; name.isEmpty() && serial < 100000; ++serial) {
                const QByteArray candidate = stem + QByteArray::number(serial);
                const int taken = kw_resources_have_xobject(pdf, pageNum, 0, candidate.constData(), &st);
                if (taken < 0)
                    return false;
                if (!taken)
                    name = candidate;
            }
            const char *names[] = {name.constData()};
            if (name.isEmpty() || kw_page_bind_xobjects(pdf, pageNum, names, &object, 1, &st) != 0)
                return false;
            QByteArray alpha;
            if (opacity < 1) {
                char gs[64] = {};
                const QByteArray gsStem = "GS" + stem;
                if (kw_page_bind_alpha(pdf, pageNum, object, opacity, gsStem.constData(), gs, sizeof gs, &st) != 0)
                    return false;
                alpha = '/' + QByteArray(gs) + " gs ";
            }
            const QTransform m = kwpdf::placement(form.box, stamp.rect, stamp.matrix);
            // With a plain shift by 36, 700 the stream reads: /Artifact <</Type /Pagination
            // /Subtype /Header >>BDC, q 1 0 0 1 36 700 cm /Header0 Do Q, EMC. The inner q and Q
            // keep the matrix and alpha from leaking into later content.
            QByteArray bytes = "/Artifact <</Type /Pagination /Subtype /" + subtype + " >>BDC\nq " + alpha + matrixNumber(m.m11())
                + ' ' + matrixNumber(m.m12()) + ' ' + matrixNumber(m.m21()) + ' ' + matrixNumber(m.m22()) + ' ' + matrixNumber(m.dx()) + ' '
                + matrixNumber(m.dy()) + " cm /" + name + " Do Q\nEMC\n";
            // What the page's content leaves of the graphics state (a
            // matrix, a clip, text state) must not reach what comes after.
            const bool bracket = !startOfStream && !endsInInitialState(*content);
            // Closes the "q" of the separate opening stream made below. It stands before the BDC,
            // outside the artifact, so endsInInitialState recognises the pair next time and no
            // second one is added.
            if (bracket)
                bytes.prepend("Q\n");
            const int stream = kw_stream_new_flate(pdf, 0, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                   size_t(bytes.size()), &st);
            if (stream <= 0)
                return false;
            // Zero stands for no opening stream.
            int pre = 0;
            if (bracket
                && (pre = kw_stream_new_flate(pdf, 0, reinterpret_cast<const unsigned char *>("q\n"), 2, &st)) <= 0)
                return false;
            return kw_page_add_contents(pdf, pageNum, stream, startOfStream, pre, &st) == 0;
        }();
        if (done)
            d->touch();
    }
    if (!done) {
        KWPDFError::set(error, KWPDFError::Generic,
                        st.message[0] ? QString::fromUtf8(st.message) : QStringLiteral("The page cannot be edited."));
        // Steps before the failing one may already have bound names to the page, so it goes back
        // to the captured state.
        page.restoreContent(before);
        return false;
    }
    page.bumpGeneration();
    return true;
}

bool KWPDFPageArtifacts::removeArtifacts(KWPDFPage &page, const QByteArray &subtype, KWPDFError *error)
{
    const auto content = page.pageContent();
    if (content->truncated) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The page's content is too large to be edited."));
        return false;
    }
    std::vector<const KWPDFPageContent::Span *> spans;
    for (const auto &span : content->spans)
        if (isArtifact(span, subtype))
            spans.push_back(&span);
    // Returns without setting an error, which lets a caller tell "nothing to remove" from a failed
    // edit.
    if (spans.empty())
        return false;
    // The loop below compares a span only with the last item kept, which works only in stream and
    // offset order.
    std::sort(spans.begin(), spans.end(), [](const auto *a, const auto *b) {
        return a->stream != b->stream ? a->stream < b->stream : a->start < b->start;
    });
    std::vector<KWPDFContentItem> items;
    // Spans 10 to 90, 20 to 40 and 100 to 120 in one stream give two items, 10 to 90 and 100 to
    // 120.
    for (const auto *span : spans) {
        // One inside another goes with the outer one.
        if (!items.empty() && items.back().stream == span->stream && span->start < items.back().end)
            continue;
        KWPDFContentItem item;
        item.stream = span->stream;
        item.streamObject = content->streams[size_t(span->stream)].objectNumber;
        item.start = span->start;
        item.end = span->end;
        item.generation = content->generation;
        items.push_back(item);
    }
    if (!page.replaceContent(items, error))
        return false;
    // The forms the artifacts drew leave the resources, so that a saved
    // file does not carry what was removed.
    page.dropUndrawnXObjects();
    return true;
}
