// Dragging benchmark: a page with 500 page objects of mixed kinds (pictures,
// rectangles, ovals, lines) in a document view on screen; a selection of 50
// of them, then of one, is dragged across the page by mouse events. Prints
// for each drag the time per frame (handling the move event and painting
// the parts of the view it marked), as median, 95th percentile and worst, at zoom 1 and 2.
// `bench_drag FILE` puts the objects on the first page of FILE instead.
#include "editing/RZPDFDocDisplayEditing.h"
#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Alert.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocScrollingView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int objectCount = 500;
constexpr int frames = 120;

QByteArray blankPage()
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qint64> offsets;
    const auto add = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    const qint64 xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qint64 o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

void send(RZPDFDocDisplay *view, QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Drags the selection from `from` across the page in `frames` steps and
// prints the frame times.
void dragAndReport(RZPDFDocDisplay *view, const char *what, const QPointF &from)
{
    const QRectF page = view->viewRectForPageNo(0);
    const QPointF start = view->geometry().pageToWidget(from, page);
    const QPointF end = view->geometry().pageToWidget(from + QPointF(200, -150), page);
    send(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 1; i <= frames; ++i) {
        const QPointF at = start + (end - start) * (double(i) / frames);
        timer.start();
        send(view, QEvent::MouseMove, at, Qt::LeftButton);
        // The view paints what the move marked as needing it.
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    send(view, QEvent::MouseButtonRelease, end, Qt::NoButton);
    std::sort(times.begin(), times.end());
    std::printf("%-34s zoom %.0f: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (%d frames)\n", what,
                double(view->zooming().zoom()), times[times.size() / 2], times[times.size() * 95 / 100], times.back(), frames);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    RZPDFDocDisplayEditing::install();
    KWPreferencesManager::sharedManager()->setContinuousScrolling(false);

    // `bench_drag [FILE]`: the objects are put on FILE's first page instead
    // of a blank one.
    QByteArray data = blankPage();
    if (argc > 1) {
        QFile in(QString::fromLocal8Bit(argv[1]));
        data = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    auto document = std::make_unique<RZPDFDocument>();
    if (data.isEmpty() || !document->readFromData(data, QStringLiteral("application/pdf"), nullptr)) {
        std::printf("the document could not be opened\n");
        return 1;
    }
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *scrollView = new RZPDFDocScrollingView(&window);
    box->addWidget(scrollView);
    window.resize(1100, 1000);
    scrollView->setDocument(document.get());
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(scrollView->docDisplay() && scrollView->docDisplay()->isInWindow()) && wait.elapsed() < 10000)
        runFor(10);
    RZPDFDocDisplay *view = scrollView->docDisplay();
    if (!view) {
        std::printf("no document view\n");
        return 1;
    }
    runFor(300);

    // 500 objects on a 25 x 20 lattice, by turns a picture, a rectangle, an
    // oval and a line.
    RZPDFPage *page = document->pageAtIndex(0).get();
    RZPDFDocDisplayGesture gesture;
    const int states[] = {RZPDFDocDisplayPalette::ShapeRectangle, RZPDFDocDisplayPalette::ShapeOval,
                          RZPDFDocDisplayPalette::ShapeLine};
    RZPDFImprintList objects;
    for (int i = 0; i < objectCount; ++i) {
        const QRectF r(20 + (i % 25) * 23.0, 20 + (i / 25) * 37.0, 18, 28);
        RZPDFImprintPtr object;
        if (i % 4 == 0) {
            QImage picture(36, 56, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 7) % 360, 160, 220));
            object = RZPDFImprint::imprintWithImageRep(picture, page);
            if (object)
                object->setRectControlPointsOrigin(r.topLeft(), r.bottomRight(), 0);
        } else {
            const auto tool = RZPDFDocDisplayTools::creator(*view, gesture, states[i % 3]);
            object = tool->makeAt(r.topLeft());
            if (object)
                tool->shape(*object, r.topLeft(), r.bottomRight());
        }
        if (object && page->insertImprint(object, int(page->imprints().size())))
            objects.push_back(object);
    }
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    std::printf("page objects: %zu\n", objects.size());

    for (float zoom : {1.0f, 2.0f}) {
        view->zooming().setZoom(zoom);
        view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(0, 0, 612, 792), view->viewRectForPageNo(0)));
        runFor(500);
        // Fifty objects of the middle rows.
        RZPDFImprintList fifty(objects.begin() + 200, objects.begin() + 250);
        view->selection().select(fifty);
        view->repaint();
        const QRectF first = fifty.front()->bounds();
        dragAndReport(view, "50 selected objects", first.center());
        view->selection().select({objects[300]});
        view->repaint();
        dragAndReport(view, "one object", objects[300]->bounds().center());
    }
    return 0;
}
