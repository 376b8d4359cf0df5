// The measuring tool in a document window, dragged with the mouse: on a
// page whose viewport carries a scale (/VP /Measure) the label is the
// scale's distance, elsewhere the preferred unit.
#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFMeasurement.h"
#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayMeasuring.h"
#include "window/WindowTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Page 1 is a plan at 1 in = 10 ft within (0, 0, 300, 300); page 2 has no scale.
QByteArray plan()
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        2, &pages, nullptr, {"BT /F1 24 Tf 72 600 Td (Plan) Tj ET\n", "BT /F1 24 Tf 72 600 Td (Notes) Tj ET\n"});
    const int measure = b.add("<< /Type /Measure /Subtype /RL /R (1 in = 10 ft) /X [<< /U (ft) /C 0.138888889 /D 100 >>] "
                              "/D [<< /U (ft) /C 1 /D 100 >>] /A [<< /U (sq ft) /C 1 /D 100 >>] >>");
    b.appendEntries(pages[0], "/VP [<< /Type /Viewport /BBox [0 0 300 300] /Measure " + ledrintest::ref(measure) + " >>]");
    return b.data();
}

struct MeasurementScreen : windowtest::WithApplication {
    int units = KWPreferencesManager::sharedManager()->measurementUnits();
    ~MeasurementScreen() override { KWPreferencesManager::sharedManager()->setMeasurementUnits(units); }
};

TEST_F(MeasurementScreen, ALineOnAScaledPageReadsInTheScalesUnit)
{
    const QString path = windowtest::writeFile(plan(), QStringLiteral("Plan.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 50, 300, 200), &document, &view, &window));
    KWPreferencesManager::sharedManager()->setMeasurementUnits(2);
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolMeasurement:")));
    windowtest::dragOnPage(view, QPointF(100, 100), QPointF(172, 100));
    const RZPDFMeasurement *line = RZPDFDocDisplayMeasuring::of(*view).measurement();
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->endPoint().x() - line->startPoint().x(), 72, 1);
    // 72 points are an inch of the plan: ten feet.
    EXPECT_EQ(line->labelString(), QStringLiteral("10.00 ft"));
    // Without a scale, millimetres as preferred.
    RZPDFMeasurement plain(nullptr, QPointF(100, 100));
    plain.setEndPoint(QPointF(172, 100));
    EXPECT_EQ(plain.labelString(), QStringLiteral("25.4 mm"));
}

} // namespace
