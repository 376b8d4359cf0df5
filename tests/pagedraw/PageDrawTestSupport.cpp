/*
 * Builds PDF pages in memory, draws them into bitmaps and keeps track of what a session or a page
 * object did, so that tests can check bitmaps, counts and order. The byte arrays go to a document
 * opener and the resulting pages to drawOnScreen. The recorders write to a log the caller owns;
 * several may share one, which then gives the order of drawing between them.
 */
#include "PageDrawTestSupport.h"

#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFRenderSession.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QPainter>

#include <algorithm>

namespace pagedrawtest {

QByteArray pagesWithContent(int count)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        ledrintest::PdfFixtureBuilder::Page page;
        // Text counts pages from 1, page indexes from 0. The fill covers x 100 to 400 and y 200 to
        // 450; the frame runs 36 points inside a 612 by 792 page.
        page.content = ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 72, 680, 40)
            + "0.2 0.4 0.8 rg 100 200 300 250 re f\n0 0 0 RG 3 w 36 36 540 720 re S\n";
        builder.addPage(page);
    }
    return builder.data();
}

QByteArray pageWithEntries(const std::function<QByteArray(ledrintest::RawPdfBuilder &)> &entries)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(1, &pages);
    // The callback runs before the entries are appended, so it can first add the objects its
    // entries refer to.
    builder.appendEntries(pages[0], entries(builder));
    return builder.data();
}

QImage drawOnScreen(RZPDFPage &page, float scale, const std::function<void(RZCanvas &)> &draw)
{
    const QRectF bounds(QPointF(0, 0), page.bounds().size());
    QImage image((bounds.size() * scale).toSize(), QImage::Format_RGB32);
    // Magenta stays wherever the drawing leaves a pixel untouched.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // Taken from the bitmap's rounded size, not from scale: 612 points at 0.3 give 183.6, so 184
    // pixels, and the page still fills them.
    painter.setTransform(RZCanvas::transformForArea(bounds, QSizeF(image.size())));
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    draw(canvas);
    painter.end();
    return image;
}

QImage solid(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

ChangedPages::ChangedPages(RZPDFRenderSession *session)
{
    // With m_context as receiver the connection ends with this object, so the lambda can't run on
    // a dangling this.
    QObject::connect(session, &RZPDFRenderSession::pageChanged, &m_context,
                     [this](qint64 pageNo, const QRectF &) { pages.push_back(pageNo); });
}

int ChangedPages::countOf(qint64 pageNo) const
{
    return int(std::count(pages.begin(), pages.end(), pageNo));
}

RecordingImprint::RecordingImprint(QString name, QStringList *log, const QRectF &bounds)
    : m_name(std::move(name)), m_log(log)
{
    setControlPointsNoSideEffects(
        {bounds.topLeft(), QPointF(bounds.left(), bounds.bottom()), bounds.bottomRight(),
         QPointF(bounds.right(), bounds.top())});
}

void RecordingImprint::drawIn(RZCanvas &canvas, QObject *view)
{
    Q_UNUSED(view);
    ++m_draws;
    if (m_log)
        m_log->append(m_name);
    // Something to see in a bitmap.
    canvas.painter().fillRect(bounds(), Qt::red);
}

// The base is built before m_imageName, so imageName is still whole when the log name is made and
// is moved from only afterwards.
RecordingProxy::RecordingProxy(QString imageName, QStringList *log, const QRectF &bounds)
    : RecordingImprint(QStringLiteral("proxy ") + imageName, log, bounds), m_imageName(std::move(imageName))
{
    setKind(Kind::ProxyImage);
    setCacheable(true);
}

} // namespace pagedrawtest
