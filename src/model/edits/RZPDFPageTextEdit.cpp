/*
 * Takes words out of a page's content and puts text objects (Correct, Replace) or boxes (Redact)
 * in their place. An edit is first worked out as a Record of content splices, new objects,
 * pictures to paint and annotations to remove; perform then applies it and registers unperform,
 * which restores the page and registers perform again. The first apply uses up the splices and
 * leaves the content states before and after on the record, and later undo and redo switch between
 * these. One record is therefore shared by all handlers of an edit and carries what they need.
 */
#include "model/edits/RZPDFPageTextEdit.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "geometry/RZBezierPath.h"
#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFRichText.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFReplacementFaces.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <typeinfo>

using ledrin::RedactStyle;

namespace {

using Range = RZPDFPageTextEdit::Range;
using Record = RZPDFPageTextEdit::Record;

// The page text of the lines as a text object's storage, each run in the
// face `face` gives for its format.
using Faces = std::function<QTextCharFormat(const QTextCharFormat &)>;

std::unique_ptr<QTextDocument> storageFor(const KWPDFRichText &rich, const Faces &face)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(RZPDFPage::defaultFont());
    QTextCursor cursor(document.get());
    int at = 0;
    QTextCharFormat plain;
    // Text between two runs takes the face of the run before it, or the default format ahead of
    // the first run. A run that starts before `at` overlaps one already inserted and is skipped,
    // or its characters would appear twice.
    for (const QTextLayout::FormatRange &f : rich.formats) {
        if (f.start < at)
            continue;
        if (f.start > at)
            cursor.insertText(rich.string.mid(at, f.start - at), plain);
        plain = face(f.format);
        cursor.insertText(rich.string.mid(f.start, f.length), plain);
        at = f.start + f.length;
    }
    if (at < rich.string.size())
        cursor.insertText(rich.string.mid(at), plain);
    return document;
}

// The typeid test accepts an Image object of exactly the base class, so a subclass that also
// reports the Image kind does not count. Proxies are accepted by kind alone.
bool isPictureObject(const RZPDFImprint &imprint)
{
    return (imprint.kind() == RZPDFImprint::Kind::Image && typeid(imprint) == typeid(RZPDFImprint))
        || imprint.kind() == RZPDFImprint::Kind::ProxyImage;
}

QColor boxColor(RedactStyle style)
{
    return style == RedactStyle::BlackBox ? QColor(Qt::black) : QColor(Qt::white);
}

// A filled rectangle with no outline, made from a stroke object; null when the factory gives none,
// and callers then go on without a box.
RZPDFImprintPtr boxObject(const QRectF &rect, RedactStyle style, RZPDFPage *page)
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page));
    if (!stroke)
        return nullptr;
    // The flag spans the whole set-up and comes off before rerender, so the drawing is done from
    // the finished geometry and colours.
    stroke->setBeingCreated(true);
    stroke->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    stroke->normalizeRectangle();
    stroke->setBezierPath(RZBezierPath::bezierPathWithRect(rect));
    stroke->setFillColor(boxColor(style));
    stroke->setStrokeWidthF(0);
    stroke->setSharesBoxAppearance(true);
    stroke->setBeingCreated(false);
    stroke->rerender();
    return stroke;
}

// The picture objects under the boxes, each once, with their data.
void gatherScanImages(Record &record)
{
    if (record.boxes.isEmpty() || !record.page)
        return;
    record.page->processEmbeddedImages();
    for (const RZPDFImprintPtr &image : record.page->imprints()) {
        if (!image || !isPictureObject(*image))
            continue;
        // The boxes lie on the page as shown; a proxy's own geometry is
        // the page's unturned space.
        const auto *proxy = dynamic_cast<const RZPDFProxyImageImprint *>(image.get());
        const QRectF bounds = proxy ? proxy->boundsAsShown() : image->bounds();
        if (std::none_of(record.boxes.begin(), record.boxes.end(),
                         [&](const QRectF &box) { return box.intersects(bounds); }))
            continue;
        // The two vectors run in step, since restore pairs them by index. A proxy gets an empty
        // array to keep its slot.
        record.scanImage.push_back(image);
        // The page's own pictures are content, restored with it.
        record.scanImageData.push_back(image->kind() == RZPDFImprint::Kind::ProxyImage ? QByteArray()
                                                                                        : image->imageData());
    }
}

// The lines holding any character of the ranges, each once, in the engine's
// order. A range just past a page string ending in a line break is taken
// as the character before it.
std::vector<KWPDFBaseline> linesOf(const KWPDFPage &engine, const QString &text, std::vector<Range> &ranges)
{
    // The map does both jobs: emplace ignores a line whose start is already there, and iteration
    // goes by ascending start, the order that make's partition_point search needs.
    std::map<int, KWPDFBaseline> byStart;
    for (Range &r : ranges) {
        std::vector<KWPDFBaseline> lines = engine.baselinesFromCharPosition(r.location, r.end() - 1);
        // The range moves as a whole and, being the caller's own, stays moved: on "ab\n", when no
        // line holds the break, {2, 1} becomes {1, 1}, the "b".
        if (lines.empty() && text.endsWith(QLatin1Char('\n')) && r.location > 0) {
            --r.location;
            lines = engine.baselinesFromCharPosition(r.location, r.end() - 1);
        }
        for (const KWPDFBaseline &line : lines)
            byStart.emplace(line.start, line);
    }
    std::vector<KWPDFBaseline> lines;
    for (auto &[start, line] : byStart)
        lines.push_back(line);
    return lines;
}

// The faces the lines are set in again by a replacement, by the page
// font's name: each font in a face that has the letters of its lines and of
// the replacement where a range starts in it, and keeps their look (see
// RZPDFReplacementFaces). Empty with *refusal set when a font has none.
std::map<QString, QTextCharFormat> replacementFaces(const KWPDFPage &engine, const KWPDFTextPage &text,
                                                     const KWPDFRichText &rich, const std::vector<KWPDFBaseline> &lines,
                                                     const std::vector<Range> &ranges, const QString &replacement,
                                                     QString *refusal)
{
    // What one page font has to do in these lines. `letters` is the text its face must be able to
    // set, the replacement included; `pageLetters` are those with a measured place on the page,
    // and `widthOnPage` is the sum of exactly their widths, so the two can be compared with
    // another face.
    struct Use {
        QTextCharFormat format;
        QString letters, pageLetters;
        double widthOnPage = 0;
    };
    std::map<QString, Use> uses;
    const auto fontAt = [&](int at) -> Use * {
        for (const QTextLayout::FormatRange &f : rich.formats)
            if (at >= f.start && at < f.start + f.length) {
                const QString name = f.format.fontFamilies().toStringList().value(0);
                if (name.isEmpty())
                    return nullptr;
                // Made on first sight and keyed by family name alone, so runs of one family share
                // an entry, which keeps the format of the run looked up last.
                Use &use = uses[name];
                use.format = f.format;
                return &use;
            }
        return nullptr;
    };
    for (const KWPDFBaseline &line : lines)
        for (int i = line.start; i < line.end() && i < int(text.characters.size()); ++i) {
            Use *use = fontAt(i);
            if (!use || rich.string.at(i).isSpace())
                continue;
            use->letters += rich.string.at(i);
            const KWPDFTextPage::Character &c = text.characters[size_t(i)];
            // A character without a glyph or bounds still has to be set by the new face, but has
            // no width to measure, so it counts in `letters` and not in `pageLetters`.
            if (c.glyph < 0 || c.bounds.isNull())
                continue;
            use->pageLetters += rich.string.at(i);
            use->widthOnPage += c.bounds.width();
        }
    for (const Range &r : ranges)
        if (Use *use = fontAt(r.location))
            use->letters += replacement;
    RZPDFReplacementFaces faces(engine);
    std::map<QString, QTextCharFormat> out;
    for (auto &[name, use] : uses) {
        const std::optional<QTextCharFormat> face = faces.faceFor(use.format, use.letters, use.pageLetters,
                                                                  use.widthOnPage);
        if (!face) {
            *refusal = RZLocalizedString(QStringLiteral("The page's font “%1” cannot set the replaced lines, and this "
                                                        "computer has no face like it."))
                           .arg(name);
            return {};
        }
        out[name] = *face;
    }
    return out;
}

// How far right a line of the page may reach once re-set: the right margin
// of a justified paragraph (two of its lines end there); else the margin
// the page's text leaves on the left, mirrored, short of any text beside
// the line.
double rightLimit(const KWPDFPage &engine, const KWPDFTextPage &text, const KWPDFBaseline &line,
                  const QRectF &page)
{
    const QRectF own = engine.rectForClearingRange(line.start, line.length);
    std::vector<double> rights;
    double textLeft = own.left();
    for (const KWPDFBaseline &other : text.lines)
        if (!other.vertical && other.length > 0)
            textLeft = std::min(textLeft, engine.rectForClearingRange(other.start, other.length).left());
    // The left margin mirrored: on a page from 0 to 600 whose leftmost horizontal line starts at
    // 72, the limit is 528.
    double limit = page.right() - (textLeft - page.left());
    for (const KWPDFBaseline &other : text.lines) {
        if (other.vertical || other.length <= 0)
            continue;
        const QRectF rect = engine.rectForClearingRange(other.start, other.length);
        // Lines of the same block give their right ends, this line's own among them. Text of
        // another block counts as beside the line when it overlaps it in height and starts no more
        // than 1 unit before its right end; such text at 300 pulls the limit in to 296.
        if (other.block == line.block)
            rights.push_back(rect.right());
        else if (rect.top() < own.bottom() && rect.bottom() > own.top() && rect.left() >= own.right() - 1)
            limit = std::min(limit, rect.left() - 4);
    }
    std::sort(rights.begin(), rights.end());
    // The two furthest right ends of the block decide: 500 and 499.5 are taken as a justified edge
    // and give 500, while 500 and 480 leave the choice to the mirrored margin.
    if (rights.size() >= 2 && rights.back() - rights[rights.size() - 2] <= 1)
        return rights.back();
    // A line that already reaches beyond the limit may keep its present extent.
    return std::max(limit, own.right());
}

// Correct and Replace: one text object per column (a line higher than the
// one before starts the next), the replacement put in for each range, the
// first range selected.
// Replacing keeps each line's face, size and margins: a match across a line
// end keeps the line break after the replacement, and a page whose lines
// cannot keep them is refused (*refusal says why; no objects are left).
void makeTextObjects(Record &record, const KWPDFPage &engine, const KWPDFRichText &rich,
                     const std::vector<KWPDFBaseline> &lines, const std::vector<Range> &ranges,
                     std::vector<std::pair<int, int>> &cleared, QString *refusal)
{
    const bool replacing = record.kind == RZPDFPageTextEdit::Kind::Replace;
    const auto reading = engine.textPage();
    Faces face = &RZPDFReplacementFaces::systemFace;
    if (replacing) {
        const std::map<QString, QTextCharFormat> faces =
            replacementFaces(engine, *reading, rich, lines, ranges, record.replacement, refusal);
        if (!refusal->isEmpty())
            return;
        // The map is captured by value because `face` is used long after this block ends. A run
        // whose font is not in the map, such as one without a family name, falls back to the
        // system face.
        face = [faces](const QTextCharFormat &format) {
            const auto it = faces.find(format.fontFamilies().toStringList().value(0));
            return it != faces.end() ? it->second : RZPDFReplacementFaces::systemFace(format);
        };
    }
    // The lines of each object.
    std::vector<std::vector<KWPDFBaseline>> linesOfObject(1);
    RZPDFPage &page = *record.page;
    const QPointF crop = page.croppedMediaBox().topLeft();
    // Where each line's first character went: object and offset in its text.
    struct Place {
        int object = 0;
        int offset = 0;
    };
    std::map<int, Place> placeOfLine;
    KWPDFRichText text;
    QRectF lineRect;
    double previousY = 0;
    auto finish = [&] {
        // The loop below ends each line with a break; the last one would add an empty line to the
        // object.
        if (text.string.endsWith(QLatin1Char('\n')))
            text.string.chop(1);
        const auto storage = storageFor(text, face);
        auto box = RZPDFTextImprint::imprintWithTextStorage(storage.get(), &page);
        if (!box) {
            linesOfObject.back().clear();
            return;
        }
        const QRectF grown = lineRect.adjusted(-2, 0, 2, 0);
        // The crop box's corner is subtracted because the object is placed relative to it, while
        // the line rectangles are not. The box gets 2 units of slack on the right and at the y
        // origin.
        box->setRectControlPointsOrigin(QPointF(lineRect.left() - crop.x(), lineRect.top() - crop.y() - 2),
                                        QPointF(grown.right() - crop.x(), grown.bottom() - crop.y()), 0);
        record.imprints.push_back(box);
        linesOfObject.emplace_back();
    };
    for (const KWPDFBaseline &line : lines) {
        const QRectF rect = engine.rectForClearingRange(line.start, line.length);
        // The y of these rectangles grows upward, so lines going down a column have falling
        // values: a line at 700 after one at 100 opens a new column. 0 stands for no line yet.
        if (previousY != 0 && rect.y() > previousY && !text.string.isEmpty()) {
            finish();
            text = {};
            lineRect = {};
        }
        cleared.emplace_back(line.start, line.length);
        // The object is not in record.imprints yet, so the present size is the index it will get.
        // The offset counts the breaks added so far: after a first line of 5 characters the next
        // starts at 6.
        placeOfLine[line.start] = {int(record.imprints.size()), int(text.string.size())};
        RZPDFPageTextEdit::appendRichText(text, RZPDFPageTextEdit::richSubstring(rich, line.start, line.end() - 1));
        text.string += QLatin1Char('\n');
        linesOfObject.back().push_back(line);
        lineRect = lineRect.isNull() ? rect : lineRect.united(rect);
        previousY = rect.y();
    }
    finish();

    // A range's place in the objects: that of the line it starts in.
    auto placeOf = [&](int at) -> std::optional<Place> {
        // upper_bound finds the first line starting after `at`, so the one before it is the last
        // that starts at or ahead of it. With lines starting at 0 and 40, position 45 lies 5
        // characters into the second. A position ahead of the first line has no place.
        auto it = placeOfLine.upper_bound(at);
        if (it == placeOfLine.begin())
            return std::nullopt;
        --it;
        return Place{it->second.object, it->second.offset + (at - it->first)};
    };
    std::vector<Range> sorted = ranges;
    // From the last range to the first, so that replacing one does not shift the offsets of those
    // still to come. The selection is overwritten on each pass and so ends on the earliest range
    // that has a place.
    std::sort(sorted.begin(), sorted.end(), [](const Range &a, const Range &b) { return a.location > b.location; });
    for (const Range &r : sorted) {
        const std::optional<Place> place = placeOf(r.location);
        if (!place || place->object >= int(record.imprints.size()))
            continue;
        record.selectObject = place->object;
        record.selectRange = {place->offset, r.length};
        if (record.kind != RZPDFPageTextEdit::Kind::Replace)
            continue;
        auto object = std::static_pointer_cast<RZPDFTextImprint>(record.imprints[size_t(place->object)]);
        QTextDocument *storage = object->textStorage();
        // QTextDocument counts a closing paragraph separator, so the last position a cursor can
        // take is one less than characterCount.
        const int last = int(storage->characterCount() - 1);
        QTextCursor cursor(storage);
        cursor.setPosition(std::clamp(place->offset, 0, last));
        cursor.setPosition(std::min(cursor.position() + r.length, last), QTextCursor::KeepAnchor);
        // The lines the match ran over stay lines of their own: joined,
        // they would run past the margin.
        const QString breaks(cursor.selectedText().count(QChar::ParagraphSeparator), QLatin1Char('\n'));
        cursor.insertText(record.replacement + breaks);
        // The next line starts at its margin, not with the space after the match.
        while (!breaks.isEmpty() && storage->characterAt(cursor.position()) == QLatin1Char(' '))
            cursor.deleteChar();
        // Covers the replacement without the breaks put in after it: "new" over a match that
        // crosses one line end goes in as "new\n", and 3 characters are selected.
        record.selectRange.length = int(record.replacement.size());
    }
    if (!replacing)
        return;
    // Each line as set now stays within its paragraph's margins.
    const QRectF cropped = engine.croppedMediaBox();
    for (size_t k = 0; k < record.imprints.size() && k < linesOfObject.size(); ++k) {
        const auto object = std::static_pointer_cast<RZPDFTextImprint>(record.imprints[k]);
        const std::vector<KWPDFBaseline> &original = linesOfObject[k];
        // The object's left edge is its leftmost original line, and widths are measured from
        // there.
        double left = std::numeric_limits<double>::max();
        for (const KWPDFBaseline &line : original)
            left = std::min(left, engine.rectForClearingRange(line.start, line.length).left());
        size_t row = 0;
        // Blocks are paired with the original lines by position, which is why the line breaks
        // inside a match are put back above.
        for (QTextBlock block = object->textStorage()->begin(); block.isValid() && row < original.size();
             block = block.next(), ++row) {
            double width = 0;
            // Summed by fragment, because a line can mix formats and each sets its text at its own
            // width.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                width += RZPDFReplacementFaces::setWidth(it.fragment().text(), it.fragment().charFormat());
            // With a limit of 528 and a left edge of 72 a line has 456 units, plus 1 for rounding.
            // One line that is too wide refuses the whole replacement, not just its own object.
            if (width > rightLimit(engine, *reading, original[row], cropped) - left + 1) {
                *refusal = RZLocalizedString(QStringLiteral("The replaced text would run past the margin of its line."));
                record.imprints.clear();
                return;
            }
        }
    }
}

} // namespace

// `to` is inclusive. Runs are clipped to the stretch and counted from its start: taking 3 to 7
// from a text whose first run covers 0 to 4 gives five characters with a run {0, 2}.
KWPDFRichText RZPDFPageTextEdit::richSubstring(const KWPDFRichText &rich, int from, int to)
{
    KWPDFRichText out;
    out.string = rich.string.mid(from, to - from + 1);
    for (const QTextLayout::FormatRange &f : rich.formats) {
        const int a = std::max(f.start, from), b = std::min(f.start + f.length, to + 1);
        if (a < b)
            out.formats.append({a - from, b - a, f.format});
    }
    return out;
}

void RZPDFPageTextEdit::appendRichText(KWPDFRichText &to, const KWPDFRichText &part)
{
    // Read before the string grows, as the added runs must be shifted by the length of the text
    // already there.
    const int offset = int(to.string.size());
    to.string += part.string;
    for (QTextLayout::FormatRange f : part.formats) {
        f.start += offset;
        to.formats.append(f);
    }
}

// correct, replace, redact and redactRectangle ask this before they build a record; make, apply
// and perform do not repeat the test.
bool RZPDFPageTextEdit::allowed(const RZPDFDocument &document)
{
    return document.canCopy() && document.canModify();
}

// Works out the record while leaving the words in place; perform does the clearing. Null means
// that no range held characters, no line was found, or there was nothing to clear or add;
// `refusal` is set as well when a replacement cannot keep the look or margins of its lines.
RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::make(const RZPDFPagePtr &page, Kind kind,
                                                     const std::vector<Range> &asked, RedactStyle style,
                                                     const QString &replacement, QString *refusal)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return nullptr;
    engine->prepareForSelection();
    const KWPDFRichText rich = engine->richPageString();
    const int n = int(rich.string.size());
    // Only characters of the page count; an empty range is nothing.
    std::vector<Range> ranges;
    for (Range r : asked) {
        // On a page of 10 characters {8, 5} is cut to {8, 2} and {10, 2} is dropped as empty. A
        // range with a negative start is dropped whole, not cut.
        const int a = std::max(r.location, 0), b = std::min(r.end(), n);
        if (r.location >= 0 && a < b)
            ranges.push_back({a, b - a});
    }
    if (ranges.empty())
        return nullptr;
    std::vector<KWPDFBaseline> lines = linesOf(*engine, rich.string, ranges);
    if (lines.empty()) {
        KWLog(QStringLiteral("Unable to locate baselines. Fail rather than crash."));
        return nullptr;
    }

    auto record = std::make_shared<Record>();
    record->kind = kind;
    record->style = style;
    record->page = page;
    record->replacement = replacement;
    const int firstStart = std::min_element(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) {
                               return a.location < b.location;
                           })->location;
    const int lastEnd = std::max_element(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) {
                            return a.end() < b.end();
                        })->end();
    // One span from the earliest start to the furthest end, whatever lies between: {5, 3} and {20,
    // 4} give {5, 19}.
    record->correctRange = {firstStart, lastEnd - firstStart};
    std::vector<std::pair<int, int>> cleared;
    if (kind == Kind::Correct || kind == Kind::Replace) {
        QString why;
        makeTextObjects(*record, *engine, rich, lines, ranges, cleared, &why);
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = why;
            return nullptr;
        }
    } else {
        // Boxes go where the page as shown has the words.
        const QTransform toPage = page->engineToPageTransform();
        for (const Range &r : ranges)
            for (auto it = std::partition_point(lines.begin(), lines.end(),
                                                [&](const KWPDFBaseline &line) { return line.end() <= r.location; });
                 it != lines.end() && it->start < r.end(); ++it) {
                const KWPDFBaseline &line = *it;
                const int a = std::max(r.location, line.start), b = std::min(r.end(), line.end());
                if (a >= b)
                    continue;
                cleared.emplace_back(a, b - a);
                const QRectF rect = toPage.mapRect(engine->rectForClearingRange(a, b - a));
                // A stretch without extent is still cleared from the content; there is just
                // nothing to draw a box over.
                if (rect.isEmpty())
                    continue;
                record->boxes.append(rect);
                if (RZPDFImprintPtr box = boxObject(rect, style, page.get()))
                    record->imprints.push_back(box);
            }
    }
    record->content = engine->contentForClearingRanges(cleared);
    if (record->content.empty() && record->imprints.empty())
        return nullptr;
    // Whatever the text's look: pictures under a redaction are painted too,
    // or the words would stay readable in the scan under the box; notes and
    // marks over it go, or their texts and drawings would still tell it.
    if (kind == Kind::Redact) {
        // Both calls look under record->boxes, so they have to follow the loop that fills it.
        gatherScanImages(*record);
        record->annotations = RZPDFRedactedAnnotations::annotationsOver(*page, record->boxes);
    }
    return record;
}

RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::correct(const RZPDFPagePtr &page, const std::vector<Range> &ranges)
{
    if (!allowed(m_document))
        return nullptr;
    RecordPtr record = make(page, Kind::Correct, ranges);
    // A record that comes back has been applied and has its undo registered. Null stands for no
    // permission, nothing to do or a failed apply alike.
    return record && perform(record) ? record : nullptr;
}

RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::replace(const RZPDFPagePtr &page, const std::vector<Range> &ranges,
                                                        const QString &text, QString *refusal)
{
    if (!allowed(m_document))
        return nullptr;
    // The style merely fills its parameter: a replacement makes no boxes and gathers no pictures
    // to paint.
    RecordPtr record = make(page, Kind::Replace, ranges, RedactStyle::BlackBox, text, refusal);
    return record && perform(record) ? record : nullptr;
}

RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::redact(const RZPDFPagePtr &page, const std::vector<Range> &ranges,
                                                       RedactStyle style)
{
    if (!allowed(m_document))
        return nullptr;
    RecordPtr record = make(page, Kind::Redact, ranges, style);
    return record && perform(record) ? record : nullptr;
}

// The box is the given rectangle itself, however many lines lie under it, and `ranges` names the
// characters to clear. Those are passed on as they are, less negative starts and empty ranges, so
// they must be positions in this page's text.
RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::redactRectangle(const RZPDFPagePtr &page, const QRectF &rect,
                                                                const std::vector<Range> &ranges, RedactStyle style)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine || !allowed(m_document))
        return nullptr;
    engine->prepareForSelection();
    auto record = std::make_shared<Record>();
    record->kind = Kind::Redact;
    record->style = style;
    record->page = page;
    const QRectF box = rect.normalized();
    record->boxes.append(box);
    if (RZPDFImprintPtr object = boxObject(box, style, page.get()))
        record->imprints.push_back(object);
    std::vector<std::pair<int, int>> cleared;
    for (const Range &r : ranges)
        if (r.location >= 0 && r.length > 0)
            cleared.emplace_back(r.location, r.length);
    record->content = engine->contentForClearingRanges(cleared);
    gatherScanImages(*record);
    record->annotations = RZPDFRedactedAnnotations::annotationsOver(*page, record->boxes);
    // The box object does not count: a rectangle with no words, pictures or annotations to remove
    // makes no record and no undo step.
    if (record->content.empty() && record->scanImage.empty() && record->annotations.empty())
        return nullptr;
    return perform(record) ? record : nullptr;
}

bool RZPDFPageTextEdit::apply(const RecordPtr &record, bool announcing)
{
    const RZPDFPagePtr page = record ? record->page : nullptr;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return false;
    // `changed` is set at the end of a first successful run, so its presence tells a redo from the
    // first time.
    if (record->changed) {
        // Again: the content exactly as the change first left it.
        if (!engine->restoreContent(record->changed))
            return false;
        // Picture objects are not part of the content state, and restore gave them their old data
        // back, so they are painted again. Proxies are page content and came back painted with the
        // state.
        for (const RZPDFImprintPtr &image : record->scanImage)
            if (image->kind() != RZPDFImprint::Kind::ProxyImage)
                image->fillRects(record->boxes, boxColor(record->style));
    } else {
        // Taken before anything is touched, since both the rollback below and restore depend on
        // it.
        record->original = engine->contentState();
        if (!record->original)
            return false;
        if (!record->content.empty() && !engine->replaceContent(record->content)) {
            // Nothing half done stays: the content goes back as it was.
            engine->restoreContent(record->original);
            return false;
        }
        // Pictures are painted after the content was accepted, so the failure above leaves them as
        // they were.
        for (auto it = record->scanImage.rbegin(); it != record->scanImage.rend(); ++it)
            (*it)->fillRects(record->boxes, boxColor(record->style));
        // Forms and pictures given new copies leave the old ones named in
        // the resources: they go, or the saved file would still hold them.
        engine->dropUndrawnXObjects();
        // Taken after the clearing, the painting and the dropping of resources, so that a redo
        // brings back the result of all three at once.
        record->changed = engine->contentState();
        // The splices are spent; the states redo the change.
        record->content.clear();
        record->content.shrink_to_fit();
    }
    page->resetFromKWPDFpage(engine);
    page->markCacheToBeCleared();
    RZPDFRedactedAnnotations::remove(*page, record->annotations);
    // White boxes are only measured, never placed.
    if (record->placesImprints())
        page->addImprintsFromArray(record->imprints);
    for (const RZPDFImprintPtr &imprint : record->imprints)
        if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint))
            text->resizedWithRefresh();
    page->pageChanged();
    if (announcing)
        announce(record, true);
    return true;
}

// Does nothing unless apply has run and left `original`. `changed` stays on the record, so the
// next apply goes by the stored state and not by the splices, which are gone.
void RZPDFPageTextEdit::restore(const RecordPtr &record, bool announcing)
{
    const RZPDFPagePtr page = record ? record->page : nullptr;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine || !record->original)
        return;
    engine->restoreContent(record->original);
    if (record->placesImprints())
        for (const RZPDFImprintPtr &imprint : record->imprints)
            page->removeImprint(imprint);
    RZPDFRedactedAnnotations::putBack(*page, record->annotations);
    // The saved data is matched by index. Proxies are passed over: their slot is empty, and
    // restoreContent has already brought them back.
    for (size_t i = 0; i < record->scanImage.size() && i < record->scanImageData.size(); ++i)
        if (record->scanImage[i]->kind() != RZPDFImprint::Kind::ProxyImage)
            record->scanImage[i]->setImageData(record->scanImageData[i]);
    page->resetFromKWPDFpage(engine);
    page->markCacheToBeCleared();
    page->pageChanged();
    if (announcing)
        announce(record, false);
}

// The order matters to receivers: objects that left the page are announced first, then the change
// of the page's text, and the selection last, when the object it names is known to be on a changed
// page. Undo announces the edit's own objects as removed and selects nothing.
void RZPDFPageTextEdit::announce(const RecordPtr &record, bool applied)
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    const QVariant page = QVariant::fromValue(record->page);
    if (applied && !record->annotations.empty())
        rzedits::announceRemoval(m_document, record->page, record->annotations.imprints);
    if (!applied && record->placesImprints() && !record->imprints.empty()) {
        QVariantList list;
        for (const RZPDFImprintPtr &imprint : record->imprints)
            list.append(QVariant::fromValue(imprint));
        center.post(RZPDFEditRemovedNotification, &m_document, {{RZPDFEditPageKey, page}, {RZPDFEditImprintsKey, list}});
    }
    center.post(RZPDFEditPageTextChangedNotification, &m_document,
                {{RZPDFEditPageKey, page}, {RZPDFEditRestoredKey, !applied}});
    if (applied && record->selectObject >= 0 && record->selectObject < int(record->imprints.size()))
        center.post(RZPDFEditSelectNotification, &m_document,
                    {{RZPDFEditPageKey, page},
                     {RZPDFEditImprintsKey, QVariantList{QVariant::fromValue(record->imprints[size_t(record->selectObject)])}},
                     {RZPDFEditTextRangeKey, QVariantList{record->selectRange.location, record->selectRange.length}}});
}

// The inverse is registered after apply has succeeded, so a failed edit leaves no undo step. This
// is also the redo, run from the handler that unperform registers.
bool RZPDFPageTextEdit::perform(const RecordPtr &record)
{
    if (!apply(record))
        return false;
    registerInverse(record, true);
    return true;
}

void RZPDFPageTextEdit::unperform(const RecordPtr &record)
{
    restore(record);
    registerInverse(record, false);
}

void RZPDFPageTextEdit::registerInverse(const RecordPtr &record, bool restoring)
{
    platform::UndoManager *undo = m_document.undoManager();
    if (undo) {
        RZPDFDocument *document = &m_document;
        // The handler holds the record by shared pointer, which keeps both content states and the
        // objects taken off the page alive as long as the step exists. perform and unperform
        // register in turn, so each run leaves its opposite.
        undo->registerUndo(document, [document, record, restoring] {
            RZPDFPageTextEdit edit(*document);
            if (restoring)
                edit.unperform(record);
            else
                edit.perform(record);
        });
    }
    // While an undo is running the change count goes back; a first edit and a redo count as
    // changes done, as does an edit on a document without an undo manager.
    m_document.updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                           : platform::Document::ChangeDone);
}
