#include "editing/RZPDFDocDisplayContentText.h"

#include "editing/RZPDFDocDisplayArranging.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "geometry/RZBezierPath.h"
#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFRichText.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QAction>
#include <QFontInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

using TextSelection = RZPDFDocDisplayTextSelection;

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

} // namespace

RZPDFDocDisplayContentText::RZPDFDocDisplayContentText(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayContentText"));
    addCommands({
        {QStringLiteral("correctText:"),
         {[this](QAction *sender) { correctTextCommand(sender); },
          [this](platform::ActionState &s) { s.enabled = canCorrectText(); }}},
        {QStringLiteral("redactBlock:"),
         {[this](QAction *sender) { redactBlock(sender); }, [this](platform::ActionState &s) { s.enabled = canRedact(); }}},
        {QStringLiteral("redactErase:"),
         {[this](QAction *sender) { redactErase(sender); }, [this](platform::ActionState &s) { s.enabled = canRedact(); }}},
    });
}

RZPDFDocDisplayContentText &RZPDFDocDisplayContentText::of(RZPDFDocDisplay &view)
{
    if (auto *existing = view.findChild<RZPDFDocDisplayContentText *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayContentText(view);
}

bool RZPDFDocDisplayContentText::canCorrectText() const
{
    return m_view.hasTextSelection() && m_view.selection().rectCharSelection().page < 0;
}

bool RZPDFDocDisplayContentText::canRedact() const
{
    if (canCorrectText())
        return true;
    return m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect();
}

void RZPDFDocDisplayContentText::correctTextCommand(QAction *)
{
    correctText(Correct);
}

void RZPDFDocDisplayContentText::redactBlock(QAction *)
{
    if (m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect())
        correctTextRectangle(BlackBox);
    else
        correctText(BlackBox);
}

void RZPDFDocDisplayContentText::redactErase(QAction *)
{
    if (m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect())
        correctTextRectangle(WhiteBox);
    else
        correctText(WhiteBox);
}

bool RZPDFDocDisplayContentText::allowed()
{
    const RZPDFDocument *document = m_view.document();
    if (document && document->canCopy() && document->canModify())
        return true;
    m_view.permissions().showPermissionsDisallowDialog(QString());
    return false;
}

RZPDFImprintPtr RZPDFDocDisplayContentText::boxObject(const QRectF &rect, int operation, RZPDFPage *page) const
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page));
    if (!stroke)
        return nullptr;
    stroke->setBeingCreated(true);
    stroke->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    stroke->normalizeRectangle();
    stroke->setBezierPath(RZBezierPath::bezierPathWithRect(rect));
    stroke->setFillColor(operation == BlackBox ? QColor(Qt::black) : QColor(Qt::white));
    stroke->setStrokeWidthF(0);
    stroke->setSharesBoxAppearance(true);
    stroke->setBeingCreated(false);
    stroke->rerender();
    return stroke;
}

void RZPDFDocDisplayContentText::gatherScanImages(Record &record) const
{
    if (record.imprints.empty() || !record.page)
        return;
    // The boxes, placed or not, stand where the pictures are to be painted.
    const RZPDFImprintList found = RZPDFDocDisplayArranging::of(m_view).scanImagesForImprints(record.imprints);
    const RZPDFImprintList list = record.page->imprints();
    for (const RZPDFImprintPtr &image : found) {
        if (!image || !isPictureObject(*image)
            || std::find(record.scanImage.begin(), record.scanImage.end(), image) != record.scanImage.end())
            continue;
        record.scanImage.push_back(image);
        // The page's own pictures are content, restored with it.
        record.scanImageData.push_back(image->kind() == RZPDFImprint::Kind::ProxyImage ? QByteArray()
                                                                                        : image->imageData());
        record.scanImageIndex.push_back(int(std::find(list.begin(), list.end(), image) - list.begin()));
    }
}

void RZPDFDocDisplayContentText::paintScanImages(const Record &record) const
{
    const QColor color = record.operationType == BlackBox ? QColor(Qt::black) : QColor(Qt::white);
    for (auto it = record.scanImage.rbegin(); it != record.scanImage.rend(); ++it)
        (*it)->fillRects(record.boxes, color);
}

bool RZPDFDocDisplayContentText::correctText(int operation, const QString &replacement)
{
    if (m_view.startingSelectionPageIndex() == -1 || m_view.endingSelectionPageIndex() == -1
        || m_view.startingSelectionCharIndex() == -1 || m_view.endingSelectionCharIndex() == -1)
        return false;
    if (!allowed())
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return false;
    engine->prepareForSelection();
    const KWPDFRichText rich = engine->richPageString();
    const int n = int(rich.string.size());
    // The characters the view shows selected on the page (a selection whose
    // two ends are one caret place selects nothing); a page without text has
    // nothing to change.
    const TextSelection::CharRange selected = TextSelection::of(m_view).selectedCharRangeInPage(page->pageIndex());
    if (n == 0 || !selected.found())
        return false;
    int start = selected.location, end = selected.last();
    std::vector<KWPDFBaseline> lines = engine->baselinesFromCharPosition(start, end);
    if (lines.empty() && rich.string.endsWith(QLatin1Char('\n')) && start > 0) {
        --start;
        --end;
        lines = engine->baselinesFromCharPosition(start, end);
    }
    if (lines.empty()) {
        KWLog(QStringLiteral("Unable to locate baslines. Fail rather than crash."));
        return false;
    }

    auto record = std::make_shared<Record>();
    record->operationType = operation;
    record->page = page;
    record->correctRange = {start, end - start + 1};
    record->replacement = replacement;
    const QPointF crop = page->croppedMediaBox().topLeft();
    std::vector<std::pair<int, int>> ranges;
    if (operation == Correct || operation == Replace) {
        // One text object per column: a line higher than the one before
        // starts the next.
        KWPDFRichText text;
        QRectF lineRect;
        double previousY = 0;
        auto finish = [&] {
            if (text.string.endsWith(QLatin1Char('\n')))
                text.string.chop(1);
            const auto storage = storageFor(text);
            auto box = RZPDFTextImprint::imprintWithTextStorage(storage.get(), page.get());
            if (!box)
                return;
            const QRectF grown = lineRect.adjusted(-2, 0, 2, 0);
            box->setRectControlPointsOrigin(QPointF(lineRect.left() - crop.x(), lineRect.top() - crop.y() - 2),
                                            QPointF(grown.right() - crop.x(), grown.bottom() - crop.y()), 0);
            record->imprints.push_back(box);
        };
        for (const KWPDFBaseline &line : lines) {
            const QRectF rect = engine->rectForClearingRange(line.start, line.length);
            if (previousY != 0 && rect.y() > previousY && !text.string.isEmpty()) {
                finish();
                text = {};
                lineRect = {};
            }
            ranges.emplace_back(line.start, line.length);
            TextSelection::appendRichText(text, TextSelection::richSubstring(rich, line.start, line.end() - 1));
            text.string += QLatin1Char('\n');
            lineRect = lineRect.isNull() ? rect : lineRect.united(rect);
            previousY = rect.y();
        }
        finish();
        record->selectRange = {start - lines.front().start, end - start + 1};
        if (operation == Replace && !record->imprints.empty()) {
            auto first = std::static_pointer_cast<RZPDFTextImprint>(record->imprints.front());
            QTextCursor cursor(first->textStorage());
            cursor.setPosition(std::clamp(record->selectRange.location, 0, int(first->textStorage()->characterCount() - 1)));
            cursor.setPosition(std::min(cursor.position() + record->selectRange.length,
                                        int(first->textStorage()->characterCount() - 1)),
                               QTextCursor::KeepAnchor);
            cursor.insertText(replacement);
            record->selectRange.length = int(replacement.size());
        }
    } else {
        for (const KWPDFBaseline &line : lines) {
            const int a = std::max(start, line.start), b = std::min(end + 1, line.end());
            if (a >= b)
                continue;
            ranges.emplace_back(a, b - a);
            const QRectF rect = engine->rectForClearingRange(a, b - a).translated(-crop);
            if (rect.isEmpty())
                continue;
            record->boxes.append(rect);
            if (RZPDFImprintPtr box = boxObject(rect, operation, page.get()))
                record->imprints.push_back(box);
        }
    }
    record->content = engine->contentForClearingRanges(ranges);
    if (record->content.empty() && record->imprints.empty())
        return false;
    // Whatever the text's look: pictures under a redaction are painted too,
    // or the words would stay readable in the scan under the box.
    if (operation == BlackBox || operation == WhiteBox)
        gatherScanImages(*record);
    return clearContent(record);
}

bool RZPDFDocDisplayContentText::correctTextRectangle(int operation)
{
    if (!allowed())
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!engine || !selection.hasSelectionRect())
        return false;
    engine->prepareForSelection();
    const int index = page->pageIndex();
    // The selection rectangle is drawn in the editing page's own space.
    const QRectF inPage = selection.selectionRect().normalized();
    selection.setRectCharSelection({index, inPage});

    auto record = std::make_shared<Record>();
    record->operationType = operation;
    record->page = page;
    const QRectF engineRect = RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(inPage);
    const QRectF modelRect = engineRect.translated(-page->croppedMediaBox().topLeft());
    record->boxes.append(modelRect);
    if (RZPDFImprintPtr box = boxObject(modelRect, operation, page.get()))
        record->imprints.push_back(box);
    std::vector<std::pair<int, int>> ranges;
    for (const TextSelection::LineEntry &entry : TextSelection::of(m_view).sortedBaselinesInRectCharSelection())
        if (entry.range.found())
            ranges.emplace_back(entry.range.location, entry.range.length);
    record->content = engine->contentForClearingRanges(ranges);
    gatherScanImages(*record);
    selection.setRectCharSelection({});
    if (record->content.empty() && record->scanImage.empty()) {
        // A box over nothing removed would pass for a redaction.
        tellNothingToRedact();
        return false;
    }
    m_view.toolPalette().setPaletteItemSelects();
    return clearContent(record);
}

void RZPDFDocDisplayContentText::tellNothingToRedact() const
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Informational;
    alert.messageText = RZLocalizedString(QStringLiteral("Nothing was redacted."));
    alert.informativeText =
        RZLocalizedString(QStringLiteral("The rectangle covers no text or picture of the page that can be removed."));
    alert.beginSheet(m_view.window(), {});
}

bool RZPDFDocDisplayContentText::clearContent(const RecordPtr &record)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = record ? record->page : nullptr;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!document || !engine)
        return false;
    m_view.resignViews();
    const int index = page->pageIndex();
    if (index >= 0)
        m_view.setStartingPageInView(index);
    if (record->changed) {
        // A redo: the content exactly as the change first left it.
        if (!engine->restoreContent(record->changed))
            return false;
        for (const RZPDFImprintPtr &image : record->scanImage)
            if (image->kind() != RZPDFImprint::Kind::ProxyImage)
                image->fillRects(record->boxes, record->operationType == BlackBox ? QColor(Qt::black) : QColor(Qt::white));
    } else {
        record->original = engine->contentState();
        if (!record->original)
            return false;
        if (!record->content.empty() && !engine->replaceContent(record->content)) {
            // Nothing half done stays: the content goes back as it was.
            engine->restoreContent(record->original);
            return false;
        }
        paintScanImages(*record);
        // Forms and pictures given new copies leave the old ones named in
        // the resources: they go, or the saved file would still hold them.
        engine->dropUndrawnXObjects();
        record->changed = engine->contentState();
    }
    page->resetFromKWPDFpage(engine);
    page->markCacheToBeCleared();
    // White boxes are only measured, never placed.
    if (record->operationType != WhiteBox)
        page->addImprintsFromArray(record->imprints);
    for (const RZPDFImprintPtr &imprint : record->imprints)
        if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint))
            text->resizedWithRefresh();
    page->pageChanged();
    const RZPDFImprintPtr first = record->imprints.empty() ? nullptr : record->imprints.front();
    if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(first)) {
        m_view.toolPalette().setPaletteItemSelects();
        m_view.selectNoneText();
        if (m_view.textEditing().startEditing(text, index) && record->selectRange.location >= 0)
            text->selectRange({record->selectRange.location, record->selectRange.length});
    } else {
        m_view.selectNoneText();
    }
    engine->prepareForSelection();
    m_view.update();
    m_last = record;
    registerInverse(record, true);
    return true;
}

void RZPDFDocDisplayContentText::restoreContent(const RecordPtr &record)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = record ? record->page : nullptr;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!document || !engine || !record->original)
        return;
    m_view.resignViews();
    const int index = page->pageIndex();
    if (index >= 0)
        m_view.setStartingPageInView(index);
    engine->restoreContent(record->original);
    if (record->operationType != WhiteBox)
        for (const RZPDFImprintPtr &imprint : record->imprints) {
            page->removeImprint(imprint);
            imprint->noMoreDrawingIn(&m_view);
        }
    for (size_t i = 0; i < record->scanImage.size(); ++i)
        if (record->scanImage[i]->kind() != RZPDFImprint::Kind::ProxyImage && i < record->scanImageData.size())
            record->scanImage[i]->setImageData(record->scanImageData[i]);
    page->resetFromKWPDFpage(engine);
    page->markCacheToBeCleared();
    m_view.selection().select({});
    m_view.toolPalette().setPaletteItemFillsFormAndSelectsTextLeavingSelection();
    page->pageChanged();
    engine->prepareForSelection();
    m_view.update();
    registerInverse(record, false);
}

void RZPDFDocDisplayContentText::registerInverse(const RecordPtr &record, bool restore)
{
    RZPDFDocument *document = m_view.document();
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    if (undo) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, record, restore] {
            if (!view)
                return;
            if (restore)
                RZPDFDocDisplayContentText::of(*view).restoreContent(record);
            else
                RZPDFDocDisplayContentText::of(*view).clearContent(record);
        });
    }
    document->updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                          : platform::Document::ChangeDone);
}
