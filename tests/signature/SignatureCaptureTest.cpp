// The signature capture view: which points are kept, the page size of the
// signature, pictures replacing strokes, and what it refuses.
#include <gtest/gtest.h>

#include "clipboard/ClipboardTestSupport.h"
#include "inspector/RZSignatureView.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryTransfer.h"
#include "model/RZPDFImprintTransfer.h"
#include "model/imprints/RZPDFImprint.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QTabletEvent>
#include <QTest>
#include <QUrl>

namespace {

// The media box size of the signature's one page; invalid for none.
QSizeF pageSize(const QByteArray &pdf)
{
    // Empty bytes skip the parser. No data, unreadable data and a page count other than one all
    // give the default QSizeF, which is -1 by -1, so a case that expects no page compares equal to
    // it.
    const auto document = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf);
    if (!document || document->pageCount() != 1)
        return {};
    return document->pageAtIndex(0)->mediaBox().size();
}

// Each test gets a fresh view. Its 300 by 120 size is part of the expected results: dropped events
// aim at its centre, and a larger picture is scaled to fit these bounds.
struct Capture : ::testing::Test {
    RZSignatureView view;
    Capture()
    {
        view.resize(300, 120);
        view.show();
    }
    // A drag entering the view and dropped in it.
    void drop(QMimeData *mime)
    {
        // The enter event has to be accepted even for contents the view then refuses, so
        // acceptance here says nothing about the outcome. Callers check strokes() and data() after
        // the drop. The mime data stays the caller's and must live through both events.
        QDragEnterEvent enter(QPoint(150, 60), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(150, 60), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    }
};

TEST_F(Capture, KeepsOnlyPointsMoreThanTwoPointsApart)
{
    // The distance is measured across both axes together. A step of 1.5 each way is kept although
    // neither axis moves by two, since 2.25 + 2.25 = 4.5 exceeds 4, while 1.4 each way gives 3.92
    // and is dropped.
    struct Case {
        QPointF next;
        int points;
    } cases[] = {
        {{11.9, 10}, 1},   // 1.9 points away: dropped
        {{12.1, 10}, 2},   // 2.1 points away: kept
        {{10, 10}, 1},     // the same point
        {{11.4, 11.4}, 1}, // squared distance 3.92
        {{11.5, 11.5}, 2}, // squared distance 4.5
    };
    for (const Case &c : cases) {
        // The view is shared by the cases, so without this the new point would be added to the
        // strokes of the case before.
        view.clear();
        view.addPoint({10, 10}, RZSignatureView::Began);
        view.addPoint(c.next, RZSignatureView::Moved);
        ASSERT_EQ(view.strokes().size(), 1);
        EXPECT_EQ(view.strokes().first().points.size(), c.points) << c.next.x() << "," << c.next.y();
    }
}

TEST_F(Capture, SignaturePageJustHoldsTheDrawing)
{
    // The line spans 100 by 0. Half of width 3 plus one point is 2.5 on every side, giving 105 by
    // 5. The two strokes together span x 10 to 30 and y 10 to 60, so 20 by 50 grows by 2 on every
    // side to 24 by 54.
    struct Case {
        const char *what;
        QList<QPolygonF> strokes;
        float width;
        QSizeF size;
    } cases[] = {
        {"a line grown by half the width and one point", {QPolygonF{{10, 10}, {110, 10}}}, 3, {105, 5}},
        {"a dot: a square of the width", {QPolygonF{{50, 50}}}, 3, {3, 3}},
        {"two strokes: their union", {QPolygonF{{10, 10}, {30, 10}}, QPolygonF{{20, 40}, {20, 60}}}, 2, {24, 54}},
        {"a dot of no width: nothing", {QPolygonF{{50, 50}}}, 0, {}},
        {"nothing", {}, 3, {}},
    };
    for (const Case &c : cases) {
        view.clear();
        // A stroke carries its own width, so the width is set before the first point is added.
        view.setStrokeWidth(c.width);
        for (const QPolygonF &stroke : c.strokes) {
            for (int i = 0; i < stroke.size(); ++i)
                view.addPoint(stroke[i], i == 0 ? RZSignatureView::Began : RZSignatureView::Moved);
            // The end repeats the last point, which is no distance away, so it closes the stroke
            // without widening its bounds. For the one-point polygon this is what makes a dot.
            view.addPoint(stroke.last(), RZSignatureView::Ended);
        }
        const QSizeF size = pageSize(view.signatureData());
        EXPECT_NEAR(size.width(), c.size.width(), 0.01) << c.what;
        EXPECT_NEAR(size.height(), c.size.height(), 0.01) << c.what;
    }
}

TEST_F(Capture, MouseClickMakesADotOfTheWidthAndPenWritesLikeTheMouse)
{
    view.setStrokeWidth(5);
    // Press and release fall on the same spot, so the release adds no second point.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_EQ(view.strokes().size(), 1);
    EXPECT_EQ(view.strokes().first().points.size(), 1);
    EXPECT_TRUE(view.hasSignature());
    QImage shot = view.grab().toImage();
    // A grabbed image is in device pixels, so the view's coordinate 40 is scaled by the pixel
    // ratio. The dot reaches 2.5 points around its centre and has to cover this pixel.
    EXPECT_LT(qGray(shot.pixel(40 * shot.devicePixelRatio(), 40 * shot.devicePixelRatio())), 100);
    // Too thin a dot is not drawn (yet counts).
    view.clear();
    view.setStrokeWidth(0.04f);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(40, 40));
    shot = view.grab().toImage();
    EXPECT_GT(qGray(shot.pixel(40 * shot.devicePixelRatio(), 40 * shot.devicePixelRatio())), 200);

    // A pen: press, moves and release as tablet events make one stroke,
    // and no mouse stroke besides.
    view.clear();
    view.setStrokeWidth(3);
    QPointingDevice pen(QStringLiteral("pen"), 1001, QInputDevice::DeviceType::Stylus,
                        QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // Pressure is 0.6 while the left button is down and 0 when hovering. Acceptance matters for
    // hovering too: Qt turns a tablet event left unaccepted into a mouse event, which could write
    // a second stroke.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QTabletEvent event(type, &pen, at, view.mapToGlobal(at), buttons.testFlag(Qt::LeftButton) ? 0.6 : 0.0, 0, 0, 0, 0, 0, {},
                           Qt::LeftButton, buttons);
        QApplication::sendEvent(&view, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    send(QEvent::TabletMove, {5, 5}, {}); // hovering draws nothing
    send(QEvent::TabletPress, {20, 60}, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::TabletMove, QPointF(20 + 20 * i, 60 - 5 * i), Qt::LeftButton);
    // The release repeats the last move, 20 + 80 and 60 - 20, so it adds no point. The hover after
    // it must not lengthen the finished stroke.
    send(QEvent::TabletRelease, {100, 40}, {});
    send(QEvent::TabletMove, {150, 90}, {});
    ASSERT_EQ(view.strokes().size(), 1);
    EXPECT_EQ(view.strokes().first().points,
              QPolygonF({{20, 60}, {40, 55}, {60, 50}, {80, 45}, {100, 40}}));
    // The points span 80 by 20, and width 3 adds 2.5 on every side. A hover point taken in by
    // mistake would make the page larger.
    EXPECT_EQ(pageSize(view.signatureData()), QSizeF(85, 25));
}

TEST_F(Capture, ADroppedPictureReplacesStrokesUntilDrawingStartsAgain)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("signature"));
    // The file is closed when the lambda returns, so its bytes are on disk before the URL is
    // dropped.
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl picture = write(QStringLiteral("ink.png"), cliptest::pngOf({60, 20}, Qt::blue));
    const QUrl other = write(QStringLiteral("other.png"), cliptest::pngOf({10, 10}, Qt::red));
    // The name claims a PNG but the bytes are PostScript, so a check of the extension alone would
    // let it through.
    const QUrl eps = write(QStringLiteral("mark.png"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n");

    view.addPoint({10, 10}, RZSignatureView::Began);
    // This stroke is never ended, so the drops below arrive while it is still open. The refused
    // ones must leave it in place.
    view.addPoint({50, 10}, RZSignatureView::Moved);
    // Two files at once, or PostScript under any name: nothing changes.
    for (const QList<QUrl> &urls : {QList<QUrl>{picture, other}, QList<QUrl>{eps}}) {
        QMimeData mime;
        mime.setUrls(urls);
        drop(&mime);
        EXPECT_EQ(view.strokes().size(), 1);
        EXPECT_TRUE(view.data().isEmpty());
    }
    QMimeData one;
    one.setUrls({picture});
    drop(&one);
    // Strokes and a picture exclude each other: once the picture is in data(), the stroke list is
    // empty, and the page takes the picture's size of 60 by 20.
    EXPECT_TRUE(view.strokes().isEmpty());
    ASSERT_FALSE(view.data().isEmpty());
    EXPECT_TRUE(view.hasSignature());
    EXPECT_EQ(pageSize(view.signatureData()), QSizeF(60, 20));
    // Drawing again drops the picture: only the new stroke is left.
    view.addPoint({100, 100}, RZSignatureView::Began);
    // The end point is 20 away and so is kept. With the width of 3 that the view starts with, the
    // page is 20 + 5 by 0 + 5.
    view.addPoint({120, 100}, RZSignatureView::Ended);
    EXPECT_TRUE(view.data().isEmpty());
    ASSERT_EQ(view.strokes().size(), 1);
    EXPECT_EQ(pageSize(view.signatureData()), QSizeF(25, 5));
}

TEST_F(Capture, PastesPicturesAndRefusesWhatIsNoPicture)
{
    const QByteArray big = cliptest::pngOf({900, 300}, Qt::darkGreen);
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), big);
    // The factor is the smaller of 300/900 and 120/300, that is one third, so both sides shrink
    // alike and 900 by 300 becomes 300 by 100.
    ASSERT_TRUE(view.insertFromMimeData(&picture));
    // Larger than the view: scaled down to fit it.
    EXPECT_EQ(pageSize(view.signatureData()), QSizeF(300, 100));

    // The accepted picture stays in the view through all the refusals. Comparing the bytes shows
    // that a failed paste neither clears nor replaces it.
    const QByteArray kept = view.data();
    struct Case {
        const char *what;
        QString type;
        QByteArray data;
    } refused[] = {
        {"a broken PNG", QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n broken", 15)},
        {"a PDF that is none", QStringLiteral("application/pdf"), "%PDF-1.4 nothing else"},
        {"PostScript", QStringLiteral("application/postscript"), "%!PS\nshowpage\n"},
        {"copied objects, truncated", RZPDFImprintTransfer::MimeType, QByteArray(40, '\x7f')},
        {"plain text", QStringLiteral("text/plain"), "Ada"},
    };
    for (const Case &c : refused) {
        QMimeData mime;
        mime.setData(c.type, c.data);
        EXPECT_FALSE(view.insertFromMimeData(&mime)) << c.what;
        EXPECT_EQ(view.data(), kept) << c.what;
    }
}

TEST_F(Capture, TakesASavedLibraryItemOrALibraryShapeDroppedFromThePanel)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("signature-library"));
    RZLibraryManager library(folder + QStringLiteral("/Library"), folder + QStringLiteral("/Cache"));
    library.localLibraryStart();
    QImage ink(60, 20, QImage::Format_RGB32);
    ink.fill(Qt::blue);
    ink.setDotsPerMeterX(2835); // 72 dpi: one pixel is one point
    ink.setDotsPerMeterY(2835);
    ASSERT_TRUE(library.addImprints({RZPDFImprint::imprintWithImageRep(ink, nullptr)}));
    // A library drag is made from a row number alone, so the manager that holds the items is
    // installed before any drag data is built or dropped.
    RZLibraryTransfer::install(&library, nullptr);
    // The guard also runs when an assertion leaves the test early. Being declared after the
    // library, it uninstalls the manager before that is destroyed, so no dangling pointer stays
    // behind for later tests.
    const auto restore = qScopeGuard([] { RZLibraryTransfer::install(nullptr, nullptr); });

    RZBezierPath frame;
    frame.appendRect(QRectF(0, 0, 100, 40));
    const std::unique_ptr<QMimeData> shape(RZLibraryTransfer::bezierData({frame}));
    // Cutting two bytes off a copy of valid shape data gives input that begins correctly and fails
    // only near its end.
    const QByteArray bogusPaths = shape->data(RZLibraryTransfer::bezierPBoardType).chopped(2);
    const struct {
        const char *what;
        std::unique_ptr<QMimeData> mime;
        QSizeF size; // empty: refused, the strokes kept
    } cases[] = {
        {"a saved item", std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(0)), QSizeF(60, 20)},
        {"a row past the last item", std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(1)), QSizeF()},
        {"a shape", std::unique_ptr<QMimeData>(RZLibraryTransfer::bezierData({frame})), QSizeF(101, 41)},
        {"a truncated shape", [&] {
             auto mime = std::make_unique<QMimeData>();
             mime->setData(RZLibraryTransfer::bezierPBoardType, bogusPaths);
             return mime;
         }(), QSizeF()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        view.clear();
        // Every case starts with a stroke, so a refusal can be told from a drop that emptied the
        // view: the stroke is still there and data() is empty.
        view.addPoint({10, 10}, RZSignatureView::Began);
        view.addPoint({50, 10}, RZSignatureView::Ended);
        drop(c.mime.get());
        if (c.size.isEmpty()) {
            EXPECT_TRUE(view.data().isEmpty());
            EXPECT_EQ(view.strokes().size(), 1);
            continue;
        }
        EXPECT_TRUE(view.strokes().isEmpty());
        const QSizeF page = pageSize(view.signatureData());
        // The tolerance is wider than in the stroke tests. The shape is expected one point larger
        // than its 100 by 40 frame in both directions.
        EXPECT_NEAR(page.width(), c.size.width(), 1.5);
        EXPECT_NEAR(page.height(), c.size.height(), 1.5);
    }
}

} // namespace
