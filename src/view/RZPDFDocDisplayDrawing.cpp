/*
 * Paints the document view and paces the sharp rendering of its pages. A paint pass turns the
 * dirty widget area into a Pass, and pageDrawInPass combines that with a page number into the
 * PageDraw given to the page drawing. Pages are painted first, then the editing page's layers,
 * then the overlays set by the view, so later steps cover earlier ones. While m_renderSharpAtOnce
 * is set, sections are asked for before painting and rendered right after it; otherwise a
 * completed pass restarts a timer that renders them. Both ways go through the view's render
 * session.
 */
#include "view/RZPDFDocDisplayDrawing.h"

#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "render/RZPDFPageDrawing.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplayGuides.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

const QColor borderColor(Qt::lightGray);
const QColor highlightedBorderColor = QColor::fromRgbF(0.482f, 0.757f, 0.94f, 1.0f);
const QColor gridColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
const QColor badgeColor = QColor::fromRgbF(0.0f, 0.2f, 0.8f, 1.0f);
constexpr double gridLineWidth = 0.1;
// Used when the preference is zero or negative, which as a step would keep drawGrid's loops from
// ending.
constexpr double defaultGridStep = 18;

} // namespace

// setPageDrawing may replace this first drawing, even with null, so its uses test for null
// directly or through pageDrawInPass.
RZPDFDocDisplayDrawing::RZPDFDocDisplayDrawing(RZPDFDocDisplay &view)
    : m_view(view), m_pageDrawing(std::make_unique<RZPDFCachedPageDrawing>())
{
    m_zoomedRenderTimer.setSingleShot(true);
    m_zoomedRenderTimer.setInterval(zoomedRenderDelayMs);
    // The timer is its own context object, so the connection ends with it. This render also serves
    // a discrete move still pending, hence the flag is cleared.
    QObject::connect(&m_zoomedRenderTimer, &QTimer::timeout, &m_zoomedRenderTimer, [this] {
        m_renderSharpAtOnce = false;
        if (m_pageDrawing)
            m_pageDrawing->performZoomedRender(*m_view.renderSession());
    });
}

RZPDFDocDisplayDrawing::~RZPDFDocDisplayDrawing() = default;

void RZPDFDocDisplayDrawing::setPageDrawing(std::unique_ptr<RZPDFPageDrawing> drawing)
{
    m_pageDrawing = std::move(drawing);
    m_view.update();
}

void RZPDFDocDisplayDrawing::setNeedsDisplayOfPageNo(qint64 pageNo)
{
    // toAlignedRect rounds outwards, and the extra pixel on each side takes in the border, which
    // drawBorder puts just outside the page's own pixels.
    m_view.update(m_view.geometry().viewToWidget(m_view.viewRectForPageNo(pageNo)).toAlignedRect().adjusted(-1, -1, 1, 1) & m_view.rect());
}

void RZPDFDocDisplayDrawing::setNeedsDisplayInPageRect(const QRectF &pageRect)
{
    // The rectangle is taken to lie on the view's starting page, the one paint treats as the
    // editing page; for another page it would repaint the wrong place.
    const QRectF inView = RZPDFViewGeometry::pageToView(pageRect, m_view.viewRectForPageNo(m_view.startingPageInView()));
    m_view.update(m_view.geometry().viewToWidget(inView).toAlignedRect().adjusted(-1, -1, 1, 1) & m_view.rect());
}

void RZPDFDocDisplayDrawing::clearZoomedRenderCache()
{
    // Sections are held on two sides, by the session and by the page drawing, and both must forget
    // them.
    m_view.renderSession()->clearZoomedRenderCache();
    if (m_pageDrawing)
        m_pageDrawing->clearZoomedRenderCache(*m_view.renderSession());
}

// The order of the steps is the stacking order on screen. A pass over an empty document, or during
// printing, returns before the render timer and the flag are touched, so a pending discrete move
// waits for the next full pass.
void RZPDFDocDisplayDrawing::paint(const QPaintEvent &event)
{
    const Pass pass = passOver(event.rect());
    const qint64 count = m_view.document() ? m_view.document()->pageCount() : 0;
    const bool renderSharpAtOnce = rendersSharpAtOnce();
    if (renderSharpAtOnce)
        askSharpSections(pass);

    QPainter painter(&m_view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (count <= 0) {
        drawEmptyDocument(painter, pass.geometry);
        return;
    }
    // Printing draws through its own pass.
    if (m_view.inPrinting())
        return;

    // The clamp needs an upper bound of at least 0, which the early return for a count of 0
    // ensures. With 5 pages, a starting page of 7 becomes 4.
    const qint64 editing = std::clamp<qint64>(m_view.startingPageInView(), 0, count - 1);
    if (m_view.layout().continuous) {
        const QRectF visible = m_view.visibleRect();
        RZPDFPageList unprepared;
        // The dirty area is widened by the visible one so that pages in sight but outside the
        // dirty area are still found and prepared. They are not painted: only pages meeting
        // pass.dirty are.
        for (const qint64 i : m_view.layout().pageNosMeeting(m_view.document(), pass.dirty.united(visible))) {
            const QRectF pageRect = m_view.viewRectForPageNo(i);
            const bool drawn = pageRect.intersects(pass.dirty);
            if (drawn) {
                drawPageInPass(painter, pass, i, true, alphaOfPage(i, editing));
                // The editing page's feedback comes with the editing page below.
                if (i != editing && m_overlays.selection)
                    m_overlays.selection(painter, pass.geometry, i);
                // The editing page gets this plain border too, and the highlighted one covers it
                // further down.
                drawBorder(painter, pass.geometry, i, false);
            }
            if (drawn || pageRect.intersects(visible)) {
                const RZPDFPagePtr page = m_view.document()->pageAtIndex(int(i));
                if (std::find(m_view.preparedPages().begin(), m_view.preparedPages().end(), page) == m_view.preparedPages().end())
                    unprepared.push_back(page);
            }
        }
        // Pages that came into sight are prepared after this pass, so the
        // pass that first shows them stays short.
        if (!unprepared.empty())
            QMetaObject::invokeMethod(
                &m_view, [this, unprepared] { m_view.prepareForDrawingPages(unprepared); }, Qt::QueuedConnection);
    } else if (m_view.layout().viewState == 1) {
        // The partner can be the editing page itself; its selection feedback is then left to the
        // call with -1 below, so that it isn't drawn twice.
        const qint64 partner = m_view.layout().partnerPageNo(editing, count);
        drawPageInPass(painter, pass, partner, true, alphaOfPage(partner, editing));
        if (partner != editing && m_overlays.selection)
            m_overlays.selection(painter, pass.geometry, partner);
    }

    // The editing page, always.
    const QRectF editingRect = m_view.viewRectForPageNo(editing);
    // In continuous layout the loop above has already painted this page if it met the dirty area.
    if (!m_view.layout().continuous)
        drawPageInPass(painter, pass, editing, true, alphaOfPage(editing, editing));
    if (m_showsOCRLayer)
        drawOCRLayer(painter, pass.geometry, m_view.document()->pageAtIndex(int(editing)), editingRect);
    if (m_viewGrid)
        drawGrid(painter, pass.geometry, editingRect);
    if (m_viewFormNumbers)
        drawFormNumbers(painter, pass.geometry, m_view.document()->pageAtIndex(int(editing)), editingRect);
    drawBorder(painter, pass.geometry, editing, true);
    if (m_overlays.selection)
        m_overlays.selection(painter, pass.geometry, -1);
    if (m_overlays.gesture)
        m_overlays.gesture(painter, pass.geometry);

    // View coordinates from here on.
    RZPDFDocDisplay::touchLastInteractionTime();
    if (m_overlays.focusRing)
        m_overlays.focusRing(painter, pass.geometry);
    m_view.guides().drawGuides(painter, pass.geometry);
    if (m_overlays.pointer)
        m_overlays.pointer(painter, pass.geometry);
    // Rendering starts once scrolling or zooming pauses, or at once after a
    // discrete move: from this drawing, ahead of whatever else the event
    // loop holds.
    if (!renderSharpAtOnce) {
        // Starting a running timer restarts it, so each pass puts the render off again: passes at
        // 0, 100 and 200 ms lead to one render at 370 ms.
        m_zoomedRenderTimer.start(zoomedRenderDelayMs);
        return;
    }
    // A timer left over from an earlier pass would only render a second time. The flag is used up
    // here, so later passes go back to waiting for a pause.
    m_zoomedRenderTimer.stop();
    m_renderSharpAtOnce = false;
    if (m_pageDrawing)
        m_pageDrawing->performZoomedRender(*m_view.renderSession());
}

RZPDFDocDisplayDrawing::Pass RZPDFDocDisplayDrawing::passOver(const QRect &widgetRect) const
{
    Pass pass;
    pass.geometry = m_view.geometry();
    pass.dirty = pass.geometry.widgetToView(QRectF(widgetRect));
    pass.scale = float(m_view.zooming().currentViewingScale());
    return pass;
}

bool RZPDFDocDisplayDrawing::rendersSharpAtOnce() const
{
    // The flag alone isn't enough: askSharpSections reads the document and clamps to count - 1
    // without checks of its own, relying on this test for a document with at least one page.
    return m_renderSharpAtOnce && m_view.document() && m_view.document()->pageCount() > 0 && !m_view.inPrinting();
}

// Can be called after every pass: it returns until the pages are sharp, and again once it has
// told. A page drawing that isn't an RZPDFCachedPageDrawing fails the cast, so nothing is told
// while one is set.
void RZPDFDocDisplayDrawing::noteFirstPagesDrawn()
{
    if (m_firstPagesDrawnTold)
        return;
    RZPDFDocument *document = m_view.document();
    const auto *cached = dynamic_cast<const RZPDFCachedPageDrawing *>(m_pageDrawing.get());
    if (!document || document->pageCount() == 0 || !cached || !m_view.renderSession()
        || !cached->isSharp(*m_view.renderSession()))
        return;
    // Set before posting, so that a call made in answer to the notification returns at the top.
    m_firstPagesDrawnTold = true;
    RZPDFDocumentReading &reading = document->reading();
    // Queued with the reading as context, so the call is dropped if the reading is destroyed
    // before the event loop gets to it.
    QMetaObject::invokeMethod(&reading, [&reading] { reading.firstPagesDrawn(); }, Qt::QueuedConnection);
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayFirstPagesDrawnNotification, &m_view);
}

void RZPDFDocDisplayDrawing::askSharpSectionsInSight()
{
    // Covers the whole widget, as there is no dirty area yet. The flag stays set, so the first
    // paint still counts as the discrete move.
    if (rendersSharpAtOnce())
        askSharpSections(passOver(m_view.rect()));
}

void RZPDFDocDisplayDrawing::askSharpSections(const Pass &pass)
{
    if (!m_pageDrawing)
        return;
    const qint64 count = m_view.document()->pageCount();
    const qint64 editing = std::clamp<qint64>(m_view.startingPageInView(), 0, count - 1);
    std::vector<qint64> pageNos;
    if (m_view.layout().continuous) {
        pageNos = m_view.layout().pageNosMeeting(m_view.document(), pass.dirty);
    } else {
        // The editing page goes first, so its sections are prepared before its partner's; painting
        // takes them the other way round.
        pageNos.push_back(editing);
        if (m_view.layout().viewState == 1)
            pageNos.push_back(m_view.layout().partnerPageNo(editing, count));
    }
    for (const qint64 pageNo : pageNos) {
        RZPDFPageDrawing::PageDraw draw;
        // Nothing is painted here, so full opacity is passed whatever the OCR layer does. Pages
        // outside the dirty area are skipped.
        if (!pageDrawInPass(pass, pageNo, 1.0, draw))
            continue;
        m_pageDrawing->prepareForZoomedDraw(*m_view.renderSession(), draw);
        m_pageDrawing->clearAllZoomedAreas(draw.page);
    }
    // One call after the loop, once the sections of all the chosen pages have been prepared.
    m_pageDrawing->performZoomedRender(*m_view.renderSession());
}

// Fills `draw` for the part of the page inside the dirty area. False means there is nothing to
// draw: no such page, no page drawing, or no overlap. A page at (100, 50) sized 600 by 800 with a
// dirty area of 400 by 300 from (0, 0) gives a visible rectangle at (100, 50) of 300 by 250.
bool RZPDFDocDisplayDrawing::pageDrawInPass(const Pass &pass, qint64 pageNo, double alpha,
                                     RZPDFPageDrawing::PageDraw &draw)
{
    const RZPDFPagePtr page = m_view.document()->pageAtIndex(int(pageNo));
    if (!page || !m_pageDrawing)
        return false;
    draw.view = &m_view;
    draw.page = page;
    draw.pageNo = pageNo;
    draw.pageCount = m_view.document()->pageCount();
    draw.showPageNumbers = m_showPageNumbers;
    draw.scale = pass.scale;
    draw.viewRectForPage = m_view.viewRectForPageNo(pageNo);
    draw.visibleRectOfPageInView = pass.dirty.intersected(draw.viewRectForPage);
    draw.rectInPage = RZPDFViewGeometry::viewToPage(draw.visibleRectOfPageInView, draw.viewRectForPage);
    draw.drawRect = pass.dirty;
    draw.alpha = alpha;
    draw.options = RZDrawingOptions{m_highlightLinks, m_highlightFormFields};
    return !draw.visibleRectOfPageInView.isEmpty();
}

void RZPDFDocDisplayDrawing::drawPageInPass(QPainter &painter, const Pass &pass, qint64 pageNo, bool clipToPage,
                                     double alpha)
{
    RZPDFPageDrawing::PageDraw draw;
    if (!pageDrawInPass(pass, pageNo, alpha, draw))
        return;
    const RZPDFPagePtr &page = draw.page;
    // Preparing comes before drawing and clearing after it, the same pairing as in
    // askSharpSections. The clip is set between save and restore, so it doesn't cut the layers
    // drawn later.
    m_pageDrawing->prepareForZoomedDraw(*m_view.renderSession(), draw);
    painter.save();
    if (clipToPage)
        painter.setClipRect(pass.geometry.viewToWidget(draw.viewRectForPage).intersected(QRectF(m_view.rect())));
    m_pageDrawing->drawPage(painter, pass.geometry, draw);
    painter.restore();
    m_pageDrawing->clearAllZoomedAreas(page);
}

void RZPDFDocDisplayDrawing::drawEmptyDocument(QPainter &painter, const RZPDFViewGeometry &geometry)
{
    painter.save();
    painter.setTransform(geometry.viewToWidgetTransform());
    QPen pen(gridColor);
    pen.setWidthF(1.0);
    // Dash lengths count in pen widths: with a width of 1, three view units drawn and two left
    // out, growing with the zoom.
    pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_view.bounds().adjusted(2, 2, -2, -2));
    painter.restore();
}

void RZPDFDocDisplayDrawing::drawBorder(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo,
                                 bool highlighted)
{
    // One screen pixel just outside the page's whole pixels.
    const QRect inside = geometry.viewToFrameDeviceInside(m_view.viewRectForPageNo(pageNo), 1.0);
    if (inside.isEmpty())
        return;
    const QRect frame = geometry.frameDeviceToWidget(inside, 1.0).toRect();
    // drawRect with a one pixel pen covers one pixel more than the width given. A page on pixels
    // 10 to 109 has a frame at 10, width 100; the outline starts at 9 with width 101, so its lines
    // fall on 9 and 110.
    const QRect outline(frame.left() - 1, frame.top() - 1, frame.width() + 1, frame.height() + 1);
    // Edges beyond the widget are cut off outside its clip, so a page far
    // taller than the widget stays within the rasteriser's range.
    const QRect limited = outline.intersected(m_view.rect().adjusted(-4, -4, 4, 4));
    if (limited.isEmpty())
        return;
    painter.save();
    // paint switched antialiasing on, which could smear this line over two pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(m_view.rect());
    QPen pen(highlighted ? highlightedBorderColor : borderColor);
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(limited);
    painter.restore();
}

void RZPDFDocDisplayDrawing::drawGrid(QPainter &painter, const RZPDFViewGeometry &geometry, const QRectF &pageViewRect)
{
    const float preference = KWPreferencesManager::sharedManager()->gridlineEvery();
    const double step = preference > 0 ? preference : defaultGridStep;
    m_lastGridValue = float(step);
    const QRectF page(QPointF(0, 0), pageViewRect.size());
    QPainterPath path;
    // Lines start at the page's origin and stop short of the far edge: a width of 612 with step 18
    // gives 34 lines, from 0 to 594. The path is in page coordinates and is placed by the
    // transform below.
    for (double x = page.left(); x < page.right(); x += step) {
        path.moveTo(x, page.top());
        path.lineTo(x, page.bottom());
    }
    for (double y = page.top(); y < page.bottom(); y += step) {
        path.moveTo(page.left(), y);
        path.lineTo(page.right(), y);
    }
    painter.save();
    // The clip is in widget coordinates, so it must be set before the transform, which would
    // otherwise apply to it as well.
    painter.setClipRect(geometry.viewToWidget(pageViewRect).intersected(QRectF(m_view.rect())));
    painter.setTransform(geometry.pageToWidgetTransform(pageViewRect));
    QPen pen(gridColor);
    pen.setWidthF(gridLineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// Numbers the page's text, button and choice fields from 1 in the order of imprints(), counting
// afresh on each pass. Other objects take no number, so a reordering or removal renumbers the
// fields.
void RZPDFDocDisplayDrawing::drawFormNumbers(QPainter &painter, const RZPDFViewGeometry &geometry, const RZPDFPagePtr &page,
                                      const QRectF &pageViewRect)
{
    if (!page)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    int number = 0;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        RZPDFImprint *object = imprint.get();
        if (!dynamic_cast<RZPDFAnnotationWidgetText *>(object) && !dynamic_cast<RZPDFAnnotationWidgetButton *>(object)
            && !dynamic_cast<RZPDFAnnotationWidgetChoice *>(object))
            continue;
        ++number;
        // An 18 by 14 badge centred on the field, in page points.
        const QPointF centre = object->bounds().center();
        // A field centred at (100, 200) gets a badge from x 91 to 109 and y 192 to 206.
        const QRectF badge(centre.x() - 9, centre.y() - 8, 18, 14);
        const QRectF inWidget = geometry.viewToWidget(RZPDFViewGeometry::pageToView(badge, pageViewRect));
        const double s = geometry.scale();
        // Text reads upright: draw in widget pixels, scaled like the page.
        painter.setTransform(QTransform::fromTranslate(inWidget.x(), inWidget.y()).scale(s, s));
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColor);
        painter.drawRoundedRect(QRectF(0, 0, 18, 14), 5, 5);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 18, 14), Qt::AlignCenter, QString::number(number));
    }
    painter.restore();
}

double RZPDFDocDisplayDrawing::alphaOfPage(qint64 pageNo, qint64 editing) const
{
    return m_showsOCRLayer && pageNo == editing ? pageAlphaUnderOCRLayer : 1.0;
}

void RZPDFDocDisplayDrawing::drawOCRLayer(QPainter &painter, const RZPDFViewGeometry &geometry, const RZPDFPagePtr &page,
                                          const QRectF &pageViewRect)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return;
    engine->prepareForSelection();
    // Held for the whole loop, as `glyphs` refers into its content.
    const std::shared_ptr<const KWPDFTextPage> text = engine->textPage();
    if (!text || !text->content)
        return;
    // Recognised text is the text the content draws invisibly over its scan.
    const std::vector<KWPDFPageContent::Glyph> &glyphs = text->content->glyphs;
    // QTransform products apply the left factor first: engine space to page, then page to widget.
    const QTransform engineToWidget =
        RZPDFViewGeometry::engineToPageTransform(*page) * geometry.pageToWidgetTransform(pageViewRect);
    painter.save();
    painter.setClipRect(geometry.viewToWidget(pageViewRect));
    painter.setPen(Qt::black);
    // Drawn at a fixed size and scaled to each character's: pixel sizes are whole numbers.
    constexpr int drawnSize = 100;
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(drawnSize);
    painter.setFont(font);
    // characters and string are read side by side by index, so the shorter one ends the loop.
    for (size_t i = 0; i < text->characters.size() && i < size_t(text->string.size()); ++i) {
        const KWPDFTextPage::Character &c = text->characters[i];
        if (c.glyph < 0 || size_t(c.glyph) >= glyphs.size() || c.fontSize <= 0)
            continue;
        const KWPDFPageContent::Glyph &glyph = glyphs[size_t(c.glyph)];
        // In PDF, text rendering mode 3 neither fills nor strokes and mode 7 only adds to the
        // clipping path. Text in other modes already shows on the page and would be doubled.
        if (glyph.renderMode != 3 && glyph.renderMode != 7)
            continue;
        // Each character stands on its origin the way the page draws it:
        // along its baseline (from the lower left corner of its box to the
        // lower right) and up its box, whichever way the page or the text is
        // turned. Engine space is y up.
        const QPointF lowerLeft(glyph.quad[6], glyph.quad[7]);
        QPointF along = QPointF(glyph.quad[4], glyph.quad[5]) - lowerLeft;
        QPointF up = QPointF(glyph.quad[0], glyph.quad[1]) - lowerLeft;
        const double alongLength = std::hypot(along.x(), along.y()), upLength = std::hypot(up.x(), up.y());
        // A box without width or height has no direction to normalise. The baseline then runs
        // along x, and up is the baseline turned a quarter counterclockwise, (1, 0) giving (0, 1);
        // so `along` must be settled first.
        along = alongLength > 1e-6 ? along / alongLength : QPointF(1, 0);
        up = upLength > 1e-6 ? up / upLength : QPointF(-along.y(), along.x());
        const double s = c.fontSize / drawnSize;
        // Text coordinates grow downwards and engine space upwards, hence the minus on `up`. For
        // upright text of size 12, s is 0.12, and a point 70 above the baseline, y -70, lands 8.4
        // units above the origin.
        painter.setTransform(QTransform(s * along.x(), s * along.y(), -s * up.x(), -s * up.y(), c.origin.x(),
                                        c.origin.y())
                             * engineToWidget);
        painter.drawText(QPointF(0, 0), QString(text->string.at(qsizetype(i))));
    }
    painter.restore();
}

void RZPDFDocDisplayDrawing::renderedAreaChanged(const QRect &changed)
{
    m_view.update(changed);
}

// The flag reaches the page drawing through the options of the next PageDraw, so a change shows
// only after a repaint.
void RZPDFDocDisplayDrawing::setHighlightLinks(bool on)
{
    m_highlightLinks = on;
    m_view.update();
}

void RZPDFDocDisplayDrawing::setHighlightFormFields(bool on)
{
    m_highlightFormFields = on;
    m_view.update();
}
