/*
 * Collects a signature as mouse or pen strokes, or as one picture, and turns it into a one-page
 * PDF. Pointer events feed addPoint, while insertFromMimeData routes pasted, dropped and library
 * content to the add methods, which redraw it as a PDF fitted to the view and pass that to
 * setData. Strokes and picture exclude each other: new picture data empties the strokes, and
 * drawing drops the picture. Painting shows the raster that setData prepared, whereas
 * signatureData draws again from the held data or strokes.
 */
#include "inspector/RZSignatureView.h"

#include "editing/RZPDFDocDisplayContentImport.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "library/RZLibraryBuiltins.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryTransfer.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFImprintTransfer.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "editing/RZPDFDocDisplayPasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QUrl>

#include <algorithm>

namespace {

const QString PdfType = QStringLiteral("application/pdf");
const QString TiffType = QStringLiteral("image/tiff");
const QString PngType = QStringLiteral("image/png");

// The marker may stand anywhere in the first 1024 bytes, so data with some bytes before its PDF
// header still counts.
bool isPDF(const QByteArray &data)
{
    return data.left(1024).contains("%PDF-");
}

// PostScript and EPS (plain or with the binary preview header).
bool isPostScript(const QByteArray &data)
{
    return data.startsWith("%!") || data.startsWith("\xC5\xD0\xD3\xC6");
}

// Gives the area of a round dot: side 3 around (10, 10) spans 8.5 to 11.5 both ways.
QRectF square(const QPointF &centre, double side)
{
    return QRectF(centre.x() - side * 0.5, centre.y() - side * 0.5, side, side);
}

// A null document means the data could not be used. The box is in page space and need not start at
// (0, 0).
struct PDFPicture {
    std::shared_ptr<KWPDFDocument> document;
    QRectF box;
};

// Page 0 of PDF data, when it can be read.
PDFPicture readPDF(const QByteArray &data)
{
    std::shared_ptr<KWPDFDocument> document;
    try {
        // Data over the limit is not parsed at all, and an exception from the parser counts as
        // unreadable data.
        document = data.size() <= RZSignatureView::MaxDataBytes ? KWPDFDocument::initWithData(data) : nullptr;
    } catch (...) {
        document = nullptr;
    }
    if (!document || document->isLocked() || document->pageCount() < 1)
        return {};
    const auto page = document->pageAtIndex(0);
    const QRectF box = page ? page->croppedMediaBox() : QRectF();
    if (box.isEmpty())
        return {};
    return {document, box};
}

// The picture's own size in points and how to draw it there (page space).
struct Picture {
    // An empty draw function means that the data could not be read; callers test it before use.
    QSizeF size;
    std::function<void(RZCanvas &)> draw;
};

// PDF is tested first; everything else is tried as an image. Both drawing functions capture by
// value, so the document or image lives as long as the returned picture.
Picture pictureOf(const QByteArray &data)
{
    if (isPDF(data)) {
        const PDFPicture pdf = readPDF(data);
        if (!pdf.document)
            return {};
        return {pdf.box.size(), [pdf](RZCanvas &canvas) {
                    // Brings the corner of the box to the origin: with a box at (20, 30), page
                    // point (25, 40) is drawn at (5, 10).
                    canvas.painter().translate(-pdf.box.topLeft());
                    canvas.drawPDFPage(pdf.document, 0);
                }};
    }
    const QImage image = RZPDFDocDisplayContentImport::readImage(data);
    if (image.isNull())
        return {};
    const QSizeF size = RZPDFDrawing::imageSizeInPoints(image);
    return {size, [image, size](RZCanvas &canvas) { canvas.drawImage(QRectF(QPointF(0, 0), size), image); }};
}

} // namespace

RZSignatureView::RZSignatureView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signatureView"));
    // Without keyboard focus the paste and delete keys would not arrive here.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_TabletTracking, false);
    setCursor(Qt::CrossCursor);
    setMinimumSize(300, 120);
}

RZSignatureView::~RZSignatureView() = default;

void RZSignatureView::setColor(const QColor &color)
{
    m_color = color.isValid() && color.alpha() > 0 ? color : QColor(Qt::black);
}

void RZSignatureView::setHasSignature(bool has)
{
    // addPoint calls this for nearly every pointer event, so the signal must go out only on a real
    // change.
    if (has == m_hasSignature)
        return;
    m_hasSignature = has;
    emit hasSignatureChanged(has);
}

// Renders the picture once, so that a repaint need not parse the data again.
void RZSignatureView::setData(const QByteArray &data)
{
    m_data = data;
    m_shown = QImage();
    if (!data.isEmpty()) {
        m_strokes.clear();
        m_colors.clear();
        const Picture picture = pictureOf(data);
        const double ratio = devicePixelRatioF();
        // The raster has the density of the screen: 200 x 80 points at a ratio of 2 make 400 x 160
        // pixels, which the device pixel ratio set below shows as 200 x 80 again.
        const QSize pixels = (picture.size * ratio).toSize();
        if (picture.draw && !pixels.isEmpty()) {
            m_shown = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_shown.setDevicePixelRatio(ratio);
            // A new QImage holds undefined pixels, so it is made transparent before anything is
            // drawn on it.
            m_shown.fill(Qt::transparent);
            if (auto canvas = RZCanvas::forImage(m_shown, QRectF(QPointF(0, 0), picture.size)))
                picture.draw(*canvas);
        }
    }
    update();
    setHasSignature(!data.isEmpty());
}

// Builds strokes from one pointer sequence. Began opens a stroke with its first point; Moved and
// Ended extend the last one, so a Began must come first.
void RZSignatureView::addPoint(const QPointF &point, int phase)
{
    if (phase == Began) {
        // Colour and stroke are appended together: the two lists share their indexes.
        m_colors.append(m_color);
        m_strokes.append(Stroke{QPolygonF{point}, m_strokeWidth});
    } else {
        // A move or release with no stroke to extend is ignored, for instance after the view was
        // cleared in the middle of a drag.
        if (m_strokes.isEmpty())
            return;
        Stroke &stroke = m_strokes.last();
        const QPointF last = stroke.points.last();
        const float dx = float(point.x()) - float(last.x());
        const float dy = float(point.y()) - float(last.y());
        // Compares the squared distance with 2 squared. From (0, 0), the point (1, 1) gives 2 and
        // is dropped, (2, 0) gives 4 and is dropped too, and (2, 1) gives 5 and is kept.
        if (last != point && dx * dx + dy * dy > 4.0f) {
            stroke.points.append(point);
            // Half the pen width plus one unit on each side covers the round ends and soft edges:
            // width 3 gives a side of 5. Only the area of the new segment is repainted.
            const double side = 2 * (stroke.width * 0.5 + 1);
            update(square(last, side).united(square(point, side)).toAlignedRect());
        } else if (phase == Ended && stroke.points.size() == 1) {
            // A press and release in place leaves one point. No segment has asked for a repaint,
            // so the dot does it here.
            update(square(last, stroke.width).toAlignedRect().adjusted(-1, -1, 1, 1));
        }
    }
    if (!m_data.isEmpty()) {
        // Drawing replaces a picture.
        m_data.clear();
        m_shown = QImage();
        // The whole view is repainted, since the old picture may reach far beyond the new point.
        update();
    }
    setHasSignature(true);
}

void RZSignatureView::clear()
{
    m_data.clear();
    m_shown = QImage();
    m_strokes.clear();
    m_colors.clear();
    update();
    setHasSignature(false);
}

// Serves both the screen and the PDF, so the two look alike. The area is in view coordinates and
// filters only dots; polylines are drawn whole and left to the painter's clipping.
void RZSignatureView::drawStrokes(QPainter &painter, const QRectF &inside) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_strokes.size(); ++i) {
        const Stroke &stroke = m_strokes[i];
        const QColor color = m_colors.value(i, Qt::black).toRgb();
        // A polyline of one point draws nothing in Qt, so a dot is a filled circle instead. It has
        // no outline, which would make it wider than the stroke.
        if (stroke.points.size() == 1) {
            const QPointF p = stroke.points.first();
            if (stroke.width > 0.05f && inside.contains(p)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(p, stroke.width * 0.5, stroke.width * 0.5);
            }
            continue;
        }
        painter.setPen(QPen(color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(stroke.points);
    }
}

// A picture is drawn from its data, not from the screen raster, so the result does not depend on
// the screen's density. Strokes are measured first, as the page is cut to their common box.
QByteArray RZSignatureView::signatureData() const
{
    if (!m_data.isEmpty()) {
        const Picture picture = pictureOf(m_data);
        if (picture.draw && !picture.size.isEmpty())
            return RZCanvas::pdfData(QRectF(QPointF(0, 0), picture.size), picture.draw);
    }
    QRectF united;
    for (const Stroke &stroke : m_strokes) {
        if (stroke.points.isEmpty())
            continue;
        const double w = stroke.width;
        // A line needs room for its pen: width 3 from (10, 10) to (50, 30) gives a box from (7.5,
        // 7.5) to (52.5, 32.5). A dot takes just its own square.
        const QRectF box = stroke.points.size() == 1
            ? square(stroke.points.first(), w)
            : stroke.points.boundingRect().adjusted(-(w * 0.5 + 1), -(w * 0.5 + 1), w * 0.5 + 1, w * 0.5 + 1);
        // The first box replaces the null rectangle, so the view's origin is not drawn into the
        // union.
        united = united.united(box);
    }
    if (united.isNull() || united.isEmpty())
        return {};
    const QRectF bounds = rect();
    return RZCanvas::pdfData(QRectF(QPointF(0, 0), united.size()), [&](RZCanvas &canvas) {
        QPainter &painter = canvas.painter();
        // The view's y grows downwards, the page's upwards.
        painter.translate(0, united.height());
        // The painter applies these steps last to first. With a box at (7.5, 7.5) of 45 x 25, view
        // point (10, 10) moves to (2.5, 2.5), flips to (2.5, -2.5) and ends at (2.5, 22.5), near
        // the top of the page.
        painter.scale(1, -1);
        painter.translate(-united.topLeft());
        drawStrokes(painter, bounds);
    });
}

// --- Pictures ----------------------------------------------------------------------------------------

bool RZSignatureView::setFittedPicture(const QSizeF &size, const std::function<void(RZCanvas &)> &draw)
{
    if (size.isEmpty() || !draw)
        return false;
    // Before it is laid out the view has at least its minimum size.
    const QSizeF box = isVisible() ? QSizeF(this->size()) : QSizeF(this->size().expandedTo(minimumSize()));
    double scale = 1;
    // The smallest ratio wins and 1 is the ceiling: 600 x 200 in a view of 300 x 120 gives min(1,
    // 0.5, 0.6) = 0.5, thus a page of 300 x 100.
    if (!box.isEmpty())
        scale = std::min({1.0, box.width() / size.width(), box.height() / size.height()});
    const QByteArray pdf = RZCanvas::pdfData(QRectF(QPointF(0, 0), size * scale), [&](RZCanvas &canvas) {
        canvas.painter().scale(scale, scale);
        draw(canvas);
    });
    // The old content is given up only once the new PDF exists; a failure up to here leaves the
    // view as it was.
    if (pdf.isEmpty())
        return false;
    // If something was held, listeners hear false from this call and then true from setData.
    clear();
    setData(pdf);
    return true;
}

bool RZSignatureView::addPDFData(const QByteArray &pdf)
{
    const PDFPicture picture = readPDF(pdf);
    if (!picture.document)
        return false;
    // The picture is captured by reference, so the drawing must be finished before this call
    // returns.
    return setFittedPicture(picture.box.size(), [&](RZCanvas &canvas) {
        canvas.painter().translate(-picture.box.topLeft());
        canvas.drawPDFPage(picture.document, 0);
    });
}

bool RZSignatureView::addImage(const QImage &image)
{
    if (image.isNull())
        return false;
    const QSizeF size = RZPDFDrawing::imageSizeInPoints(image);
    return setFittedPicture(size, [&](RZCanvas &canvas) { canvas.drawImage(QRectF(QPointF(0, 0), size), image); });
}

// Flattens the objects into one PDF and takes the same way as any PDF, including its checks and
// scaling.
bool RZSignatureView::addItems(const RZPDFImprintList &imprints)
{
    if (imprints.empty())
        return false;
    return addPDFData(RZPDFImprintTransfer::flattenedPDF(imprints));
}

bool RZSignatureView::addDataFromFiles(const QStringList &paths)
{
    if (paths.size() != 1)
        return false;
    const QFileInfo info(paths.first());
    const QString suffix = info.suffix().toLower();
    // Size and suffix are checked before the file is opened. PostScript under another suffix is
    // caught below by its first bytes.
    if (!info.isFile() || info.size() > MaxDataBytes || suffix == QLatin1String("eps") || suffix == QLatin1String("ps"))
        return false;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The read is bounded as well, since the file may have grown after its size was taken.
    const QByteArray data = file.read(MaxDataBytes);
    if (isPostScript(data))
        return false;
    // The content, not the suffix, decides between PDF and image.
    if (isPDF(data))
        return addPDFData(data);
    return addImage(RZPDFDocDisplayContentImport::readImage(data));
}

bool RZSignatureView::addImprintsFromLibraryItemIndex(RZLibraryManager &library, int row)
{
    const std::optional<RZLibraryManager::Item> item = library.imprintsAtIndex(row);
    return item && addItems(item->imprints);
}

bool RZSignatureView::addPaths(const RZBezierPathList &paths)
{
    const std::shared_ptr<RZPDFStrokeImprint> drawing = RZLibraryBuiltins::imprintFromArg(paths);
    return drawing && addItems({drawing});
}

// Looks only at the formats on offer and decodes nothing, so a drag accepted here can still fail
// when dropped. The list has to match the branches of insertFromMimeData.
bool RZSignatureView::canInsertFromMimeData(const QMimeData *mime)
{
    if (!mime)
        return false;
    return mime->hasFormat(RZLibraryTransfer::libraryPBoardType) || mime->hasFormat(RZPDFImprintTransfer::MimeType)
        || mime->hasUrls() || mime->hasFormat(PdfType) || mime->hasFormat(TiffType) || mime->hasFormat(PngType)
        || mime->hasFormat(RZLibraryTransfer::bezierPBoardType);
}

// The order of the branches is the order of preference, and the first kind that matches decides
// alone: if it fails, no later kind is tried. Data offering both a file and a PNG is therefore
// taken as the file.
bool RZSignatureView::insertFromMimeData(const QMimeData *mime)
{
    if (!mime)
        return false;
    // The row names an item of the store the library panel shows.
    if (const std::optional<int> row = RZLibraryTransfer::libraryRow(mime)) {
        RZLibraryManager *library = RZLibraryTransfer::installedLibrary();
        return library && addImprintsFromLibraryItemIndex(*library, *row);
    }
    if (mime->hasFormat(RZPDFImprintTransfer::MimeType)) {
        const QByteArray payload = mime->data(RZPDFImprintTransfer::MimeType);
        if (payload.isEmpty()) {
            // Copied in this process: copies of the shared copy buffer.
            RZPDFImprintList copies;
            // Null entries and failed copies are left out; if none remain, addItems refuses the
            // empty list.
            for (const RZPDFImprintPtr &imprint : RZPDFDocDisplayPasteboard::copyBuffer().imprints)
                if (RZPDFImprintPtr copy = imprint ? imprint->copy() : nullptr)
                    copies.push_back(copy);
            return addItems(copies);
        }
        // From anywhere: read as any PDF file is, never trusted.
        const std::optional<RZPDFImprintTransfer::Decoded> decoded = RZPDFImprintTransfer::decode(payload);
        return decoded && addItems(decoded->imprints);
    }
    if (mime->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : mime->urls()) {
            // One address that is not a local file refuses them all, and addDataFromFiles then
            // insists on exactly one path.
            if (!url.isLocalFile())
                return false;
            paths.append(url.toLocalFile());
        }
        return addDataFromFiles(paths);
    }
    // Keeps one byte more than the limit on purpose: oversized data still measures too large in
    // readPDF and is refused, where a cut at the limit would pass as a truncated PDF.
    if (mime->hasFormat(PdfType))
        return addPDFData(mime->data(PdfType).left(MaxDataBytes + 1));
    for (const QString &type : {TiffType, PngType}) {
        if (mime->hasFormat(type)) {
            const QByteArray data = mime->data(type);
            return !isPostScript(data) && addImage(RZPDFDocDisplayContentImport::readImage(data));
        }
    }
    if (const std::optional<RZBezierPathList> paths = RZLibraryTransfer::bezierPaths(mime))
        return addPaths(*paths);
    return false;
}

bool RZSignatureView::paste()
{
    return insertFromMimeData(QApplication::clipboard()->mimeData());
}

// --- Events ------------------------------------------------------------------------------------------

void RZSignatureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(hasFocus() ? palette().highlight().color() : palette().mid().color());
    // The half-pixel inset centres the one-unit pen on the outermost pixels; without it half the
    // line would fall outside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Keeps the signature from painting over the frame.
    painter.setClipRect(inside);
    if (!m_data.isEmpty()) {
        const QSizeF size = m_shown.deviceIndependentSize();
        // Centres by the size in view units: a 400-pixel raster at ratio 2 counts as 200, so in a
        // view 300 wide it starts at 50. A larger picture gets a negative offset and is clipped
        // evenly on both sides.
        painter.drawImage(QPointF((width() - size.width()) * 0.5, (height() - size.height()) * 0.5), m_shown);
        return;
    }
    drawStrokes(painter, rect());
}

void RZSignatureView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    addPoint(event->position(), Began);
}

void RZSignatureView::mouseMoveEvent(QMouseEvent *event)
{
    // For a move event Qt reports the held buttons only in buttons(); button() is empty.
    if (event->buttons() & Qt::LeftButton)
        addPoint(event->position(), Moved);
}

void RZSignatureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        addPoint(event->position(), Ended);
}

void RZSignatureView::tabletEvent(QTabletEvent *event)
{
    // A pen writes as the mouse does; the event is taken so that no mouse
    // event is made of it as well.
    switch (event->type()) {
    case QEvent::TabletPress:
        m_tabletDown = true;
        setFocus(Qt::MouseFocusReason);
        addPoint(event->position(), Began);
        break;
    case QEvent::TabletMove:
        // Moves count only after a press in this view, so a pen that merely passes over draws
        // nothing.
        if (m_tabletDown)
            addPoint(event->position(), Moved);
        break;
    case QEvent::TabletRelease:
        if (m_tabletDown)
            addPoint(event->position(), Ended);
        m_tabletDown = false;
        break;
    default:
        break;
    }
    event->accept();
}

void RZSignatureView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    // Either key removes the whole signature, not just the last stroke.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clear();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RZSignatureView::dragEnterEvent(QDragEnterEvent *event)
{
    if (canInsertFromMimeData(event->mimeData())) {
        // Asks for a copy, so that a source which also allows moving does not remove what was
        // dragged.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void RZSignatureView::dragMoveEvent(QDragMoveEvent *event)
{
    if (canInsertFromMimeData(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void RZSignatureView::dropEvent(QDropEvent *event)
{
    if (insertFromMimeData(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // Tells the source that nothing was taken; the view keeps its content.
        event->ignore();
    }
    update();
}
