/*
 * Builds PDF fixtures in memory, opens them as documents, shows them in real windows and measures
 * how far a painted view strays from a direct rendering of the page. Page specs go through the
 * fixture builder to bytes, then to a document and a ViewWindow, whose view is painted until
 * background rendering has caught up before its image is compared. The preferences are shared by
 * the whole process: a test resets them first, and a ViewWindow then writes its own layout into
 * them before it makes its scroll view.
 */
#include "ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "platform/UserDefaults.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFViewGeometry.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "render/RZPDFRenderSession.h"

#include <QApplication>
#include <QPageLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace viewtest {

QByteArray pdfWithPages(const std::vector<PageSpec> &pages)
{
    ledrintest::PdfFixtureBuilder builder;
    for (const PageSpec &spec : pages) {
        ledrintest::PdfFixtureBuilder::Page page;
        page.size = spec.size;
        page.rotate = spec.rotate;
        page.cropBox = spec.cropBox;
        page.content = spec.content;
        builder.addPage(page);
    }
    return builder.data();
}

std::shared_ptr<RZPDFImprint> placePicture(RZPDFPage *page, const QColor &color, const QRectF &rect)
{
    // The image has one pixel per page point in whole numbers, so a 10.4 x 20.6 rect gives 10 x 21
    // pixels; the control points set below carry the exact rect.
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page);
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    // Page y runs up, so topLeft(), the corner with the smaller y, is the lower left corner on the
    // page.
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

QByteArray numberedPages(int count)
{
    std::vector<PageSpec> pages(static_cast<size_t>(count));
    // The stroked frame keeps 36 points from each edge of the default Letter page: 36 + 540 = 576
    // = 612 - 36 across, and 36 + 720 = 756 = 792 - 36 up.
    for (int i = 0; i < count; ++i)
        pages[size_t(i)].content = ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 72, 600, 72)
            + "0 0 0 RG 4 w 36 36 540 720 re S\n";
    return pdfWithPages(pages);
}

std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

void resetViewPreferences()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setContinuousScrolling(false);
    prefs->setDefaultView(0);
    prefs->setFacingPagesStart(0);
    prefs->setViewingScaleFactor(0);
    // Opened at actual size: no fitting to the window.
    prefs->setWindowHeight(3);
    prefs->setGridlineEvery(18);
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // These keys are removed rather than written, so that later reads fall back to the default.
    defaults.removeObject(QStringLiteral("showPageNumbers"));
    defaults.removeObject(QStringLiteral("pagesRightToLeft"));
    RZPDFDocument::setSharedPrintInfo(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
}

ViewWindow::ViewWindow(const QByteArray &pdf, int layout, QSize size, bool show)
    : ViewWindow(openDocument(pdf), layout, size, show)
{
}

ViewWindow::ViewWindow(std::unique_ptr<RZPDFDocument> document, int layout, QSize size, bool show)
    : m_document(std::move(document)), m_window(std::make_unique<QWidget>())
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // Layouts 1 and 3 store 2 for facing pages, 0 and 2 store 1; from 2 up scrolling is
    // continuous, so layout 3 gives 2 and true. Both must be stored before the scroll view is made
    // below, and they stay set after the window is gone.
    prefs->setDefaultView(layout == 1 || layout == 3 ? 2 : 1);
    prefs->setContinuousScrolling(layout >= 2);
    auto *box = new QVBoxLayout(m_window.get());
    box->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new RZPDFDocScrollingView(m_window.get());
    box->addWidget(m_scrollView);
    m_window->resize(size);
    m_scrollView->setDocument(m_document.get());
    if (show)
        this->show();
}

ViewWindow::~ViewWindow()
{
    // The scroll view was handed a raw pointer to the document, so the window and its child
    // widgets go first.
    m_window.reset();
    m_document.reset();
}

void ViewWindow::show()
{
    m_window->show();
    ledrintest::waitUntil([this] { return view() && view()->isInWindow(); });
    // The first layout runs on the next turns of the event loop.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

RZPDFDocDisplay *ViewWindow::view() const
{
    return m_scrollView->docDisplay();
}

double engineMismatch(const QImage &image, RZPDFDocDisplay *view, qint64 pageNo, QPoint offset)
{
    const RZPDFPagePtr page = view->document()->pageAtIndex(int(pageNo));
    if (!page)
        return 1.0;
    const RZPDFViewGeometry g = view->geometry();
    const QRectF pageRect = view->viewRectForPageNo(pageNo);
    // Rounding inwards keeps only pixels wholly within both the page and the visible area, so
    // partly covered edge pixels don't count as differences. The scale of 1.0 takes one device
    // pixel per widget pixel.
    const QRect device =
        g.viewToFrameDeviceInside(view->visibleRect(), 1.0) & g.viewToFrameDeviceInside(pageRect, 1.0);
    if (device.isEmpty())
        return 1.0;
    // The area is worked back from the whole pixels, not from the page rectangle, so that the
    // engine renders exactly the pixels compared below.
    const QRectF area = RZPDFViewGeometry::viewToPage(g.frameDeviceToView(device, 1.0), pageRect);
    const QImage expected = page->pdfPage()
                                ->displayList(false)
                                .render(view->zooming().currentViewingScale(),
                                        RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(area))
                                .convertToFormat(QImage::Format_RGB32);
    const QRect target = g.frameDeviceToWidget(device, 1.0).toRect().translated(offset);
    // A rendering of another size, or a target reaching outside the image, can't be compared pixel
    // by pixel and counts as a full mismatch.
    if (expected.size() != target.size() || !image.rect().contains(target))
        return 1.0;
    // Grey levels up to 8 apart pass as equal: 100 against 108 matches, 100 against 109 differs.
    // In an area of 800 x 600, 480 differing pixels give 0.001.
    qint64 differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (std::abs(qGray(image.pixel(target.x() + x, target.y() + y)) - qGray(expected.pixel(x, y))) > 8)
                ++differing;
    return double(differing) / (double(expected.width()) * expected.height());
}

namespace {

bool settled(RZPDFDocDisplay *view)
{
    auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
    // A page drawing of another kind has no cache to wait for and counts as settled; the render
    // session is touched only for the cached kind.
    return !drawing || drawing->isSettled(*view->renderSession());
}

} // namespace

QImage paintSettled(RZPDFDocDisplay *view, int timeoutMs)
{
    QImage image = view->grab().toImage();
    // A painting notes what it lacks; the renderer starts once painting
    // pauses, and what it delivers shows in the next painting.
    ledrintest::waitUntil(
        [&] {
            if (!settled(view))
                return false;
            // Being settled so far speaks for the previous painting only. The new one may ask for
            // more, so the check is repeated and a failure sends the wait round again.
            image = view->grab().toImage();
            return settled(view);
        },
        timeoutMs);
    // After a timeout this is still the last painting, perhaps an unfinished one; waitUntilSettled
    // reports the timeout instead.
    return image;
}

bool waitUntilSettled(RZPDFDocDisplay *view, int timeoutMs)
{
    view->repaint();
    return ledrintest::waitUntil(
        [&] {
            if (!settled(view))
                return false;
            view->repaint();
            return settled(view);
        },
        timeoutMs);
}

Recorder::Recorder(const QString &name, QObject *sender)
{
    // The observer captures this, so a recorder has to stay at its address while it is registered.
    m_token = platform::NotificationCenter::defaultCenter().addObserver(
        name, sender, [this](const platform::Notification &note) { m_infos.push_back(note.userInfo); });
}

// The previous prompt is read before install() replaces it. Nested instances must end in reverse
// order for the right one to come back.
CountingOwnerPrompt::CountingOwnerPrompt() : m_previous(RZOwnerPasswordPrompt::installed())
{
    RZOwnerPasswordPrompt::install(this);
}

CountingOwnerPrompt::~CountingOwnerPrompt()
{
    RZOwnerPasswordPrompt::install(m_previous);
}

QObject *CountingOwnerPrompt::askOwnerPassword(QWidget *, const QString &, const QString &,
                                               std::function<void(std::optional<QString>)>)
{
    // The callback is dropped uncalled, so the request stays unanswered, and null says that no
    // dialog object exists.
    ++asked;
    return nullptr;
}

QPoint widgetPoint(RZPDFDocDisplay *view, const QPointF &pagePoint, qint64 pageNo)
{
    // A negative number selects the first page in view, so page 0 can still be asked for
    // explicitly.
    const qint64 page = pageNo < 0 ? view->startingPageInView() : pageNo;
    return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(page)).toPoint();
}

} // namespace viewtest
