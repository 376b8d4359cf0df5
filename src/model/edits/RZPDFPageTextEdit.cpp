#include "model/edits/RZPDFPageTextEdit.h"

#include "foundation/KWLogging.h"
#include "geometry/RZBezierPath.h"
#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFRichText.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QFontInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <map>
#include <optional>
#include <typeinfo>

using ledrin::RedactStyle;

namespace {

using Range = RZPDFPageTextEdit::Range;
using Record = RZPDFPageTextEdit::Record;

// The page text of the lines as a text object's storage, in the page's
// fonts where this system has them and otherwise in the face the system
// picks for that name (a metric twin where there is one), which the object
// then names, so it draws the same wherever it is opened again.
std::unique_ptr<QTextDocument> storageFor(const KWPDFRichText &rich)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(RZPDFPage::defaultFont());
    QTextCursor cursor(document.get());
    auto usable = [](QTextCharFormat format) {
        const QStringList wanted = format.fontFamilies().toStringList();
        if (wanted.isEmpty())
            return format;
        const QString shown = QFontInfo(format.font()).family();
        if (!shown.isEmpty() && shown.compare(wanted.first(), Qt::CaseInsensitive) != 0)
            format.setFontFamilies({shown});
        return format;
    };
    int at = 0;
    QTextCharFormat plain;
    for (const QTextLayout::FormatRange &f : rich.formats) {
        if (f.start < at)
            continue;
        if (f.start > at)
            cursor.insertText(rich.string.mid(at, f.start - at), plain);
        cursor.insertText(rich.string.mid(f.start, f.length), usable(f.format));
        plain = usable(f.format);
        at = f.start + f.length;
    }
    if (at < rich.string.size())
        cursor.insertText(rich.string.mid(at), plain);
    return document;
}

bool isPictureObject(const RZPDFImprint &imprint)
{
    return (imprint.kind() == RZPDFImprint::Kind::Image && typeid(imprint) == typeid(RZPDFImprint))
        || imprint.kind() == RZPDFImprint::Kind::ProxyImage;
}

QColor boxColor(RedactStyle style)
{
    return style == RedactStyle::BlackBox ? QColor(Qt::black) : QColor(Qt::white);
}

RZPDFImprintPtr boxObject(const QRectF &rect, RedactStyle style, RZPDFPage *page)
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page));
    if (!stroke)
        return nullptr;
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
        const QRectF bounds = image->bounds();
        if (std::none_of(record.boxes.begin(), record.boxes.end(),
                         [&](const QRectF &box) { return box.intersects(bounds); }))
            continue;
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
    std::map<int, KWPDFBaseline> byStart;
    for (Range &r : ranges) {
        std::vector<KWPDFBaseline> lines = engine.baselinesFromCharPosition(r.location, r.end() - 1);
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

// Correct and Replace: one text object per column (a line higher than the
// one before starts the next), the replacement put in for each range, the
// first range selected.
void makeTextObjects(Record &record, const KWPDFPage &engine, const KWPDFRichText &rich,
                     const std::vector<KWPDFBaseline> &lines, const std::vector<Range> &ranges,
                     std::vector<std::pair<int, int>> &cleared)
{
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
        if (text.string.endsWith(QLatin1Char('\n')))
            text.string.chop(1);
        const auto storage = storageFor(text);
        auto box = RZPDFTextImprint::imprintWithTextStorage(storage.get(), &page);
        if (!box)
            return;
        const QRectF grown = lineRect.adjusted(-2, 0, 2, 0);
        box->setRectControlPointsOrigin(QPointF(lineRect.left() - crop.x(), lineRect.top() - crop.y() - 2),
                                        QPointF(grown.right() - crop.x(), grown.bottom() - crop.y()), 0);
        record.imprints.push_back(box);
    };
    for (const KWPDFBaseline &line : lines) {
        const QRectF rect = engine.rectForClearingRange(line.start, line.length);
        if (previousY != 0 && rect.y() > previousY && !text.string.isEmpty()) {
            finish();
            text = {};
            lineRect = {};
        }
        cleared.emplace_back(line.start, line.length);
        placeOfLine[line.start] = {int(record.imprints.size()), int(text.string.size())};
        RZPDFPageTextEdit::appendRichText(text, RZPDFPageTextEdit::richSubstring(rich, line.start, line.end() - 1));
        text.string += QLatin1Char('\n');
        lineRect = lineRect.isNull() ? rect : lineRect.united(rect);
        previousY = rect.y();
    }
    finish();

    // A range's place in the objects: that of the line it starts in.
    auto placeOf = [&](int at) -> std::optional<Place> {
        auto it = placeOfLine.upper_bound(at);
        if (it == placeOfLine.begin())
            return std::nullopt;
        --it;
        return Place{it->second.object, it->second.offset + (at - it->first)};
    };
    std::vector<Range> sorted = ranges;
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
        const int last = int(storage->characterCount() - 1);
        QTextCursor cursor(storage);
        cursor.setPosition(std::clamp(place->offset, 0, last));
        cursor.setPosition(std::min(cursor.position() + r.length, last), QTextCursor::KeepAnchor);
        cursor.insertText(record.replacement);
        record.selectRange.length = int(record.replacement.size());
    }
}

} // namespace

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
    const int offset = int(to.string.size());
    to.string += part.string;
    for (QTextLayout::FormatRange f : part.formats) {
        f.start += offset;
        to.formats.append(f);
    }
}

bool RZPDFPageTextEdit::allowed(const RZPDFDocument &document)
{
    return document.canCopy() && document.canModify();
}

RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::make(const RZPDFPagePtr &page, Kind kind,
                                                     const std::vector<Range> &asked, RedactStyle style,
                                                     const QString &replacement)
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
    record->correctRange = {firstStart, lastEnd - firstStart};
    std::vector<std::pair<int, int>> cleared;
    if (kind == Kind::Correct || kind == Kind::Replace) {
        makeTextObjects(*record, *engine, rich, lines, ranges, cleared);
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
    return record && perform(record) ? record : nullptr;
}

RZPDFPageTextEdit::RecordPtr RZPDFPageTextEdit::replace(const RZPDFPagePtr &page, const std::vector<Range> &ranges,
                                                        const QString &text)
{
    if (!allowed(m_document))
        return nullptr;
    RecordPtr record = make(page, Kind::Replace, ranges, RedactStyle::BlackBox, text);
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
    if (record->changed) {
        // Again: the content exactly as the change first left it.
        if (!engine->restoreContent(record->changed))
            return false;
        for (const RZPDFImprintPtr &image : record->scanImage)
            if (image->kind() != RZPDFImprint::Kind::ProxyImage)
                image->fillRects(record->boxes, boxColor(record->style));
    } else {
        record->original = engine->contentState();
        if (!record->original)
            return false;
        if (!record->content.empty() && !engine->replaceContent(record->content)) {
            // Nothing half done stays: the content goes back as it was.
            engine->restoreContent(record->original);
            return false;
        }
        for (auto it = record->scanImage.rbegin(); it != record->scanImage.rend(); ++it)
            (*it)->fillRects(record->boxes, boxColor(record->style));
        // Forms and pictures given new copies leave the old ones named in
        // the resources: they go, or the saved file would still hold them.
        engine->dropUndrawnXObjects();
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
    for (size_t i = 0; i < record->scanImage.size() && i < record->scanImageData.size(); ++i)
        if (record->scanImage[i]->kind() != RZPDFImprint::Kind::ProxyImage)
            record->scanImage[i]->setImageData(record->scanImageData[i]);
    page->resetFromKWPDFpage(engine);
    page->markCacheToBeCleared();
    page->pageChanged();
    if (announcing)
        announce(record, false);
}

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
        undo->registerUndo(document, [document, record, restoring] {
            RZPDFPageTextEdit edit(*document);
            if (restoring)
                edit.unperform(record);
            else
                edit.perform(record);
        });
    }
    m_document.updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                           : platform::Document::ChangeDone);
}
