// The stacking order of a page's objects as the saved file keeps it.
#include "ModelIOTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "support/MutoolRender.h"

#include <QImage>

using modeliotest::ModelIOTest;
using platform::Error;

namespace {

using StackingOrderTest = ModelIOTest;

// Objects stand in a staircase by their place in the list: each overlaps
// the next one only, so the colour where two overlap tells which is on top.
QRectF stairRect(int place)
{
    return QRectF(100 + 60 * place, 300, 100, 100);
}

QPoint overlapPixel(int lower)
{
    // Middle of the overlap of `lower` and `lower + 1`; pixels are points, y down.
    return QPoint(180 + 60 * lower, 792 - 350);
}

RZPDFImprintPtr picture(RZPDFPage *page, const QColor &color)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(color);
    return RZPDFImprint::imprintWithImageRep(image, page);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

TEST_F(StackingOrderTest, AnObjectInsertedAtAnyPlaceKeepsItInTheSavedFile)
{
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    for (int place = 0; place <= 3; ++place) {
        SCOPED_TRACE(place);
        std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("in.pdf"), modeliotest::pagesPdf(1))));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        for (const QColor &color : colors)
            ASSERT_TRUE(page->insertImprint(picture(page.get(), color), int(page->imprints().size())));
        ASSERT_TRUE(page->insertImprint(picture(page.get(), Qt::magenta), place));
        QList<QColor> expected = colors;
        expected.insert(place, Qt::magenta);
        const RZPDFImprintList objects = page->imprints();
        ASSERT_EQ(objects.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const QRectF rect = stairRect(i);
            objects[size_t(i)]->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
        }

        const QString saved = path(QStringLiteral("out.pdf"));
        Error error;
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedDescription().toStdString();

        // Read back: the same order, each object where it was put.
        std::unique_ptr<RZPDFDocument> reopened(open(saved));
        ASSERT_TRUE(reopened);
        const RZPDFImprintList again = reopened->pageAtIndex(0)->imprints();
        ASSERT_EQ(again.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(again[size_t(i)]->bounds().x(), stairRect(i).x(), 1) << "object " << i;

        // Drawn by another reader: each object covers the one below it.
        bool mutool = false;
        const QImage shown = ledrintest::renderWithMutool(read(saved), 1, &mutool);
        ASSERT_TRUE(mutool) << "mutool is needed";
        ASSERT_FALSE(shown.isNull());
        for (int lower = 0; lower < 3; ++lower) {
            const QColor seen = shown.pixelColor(overlapPixel(lower));
            EXPECT_TRUE(near(seen, expected[lower + 1]))
                << "over object " << lower << ": " << seen.name().toStdString() << " instead of "
                << expected[lower + 1].name().toStdString();
        }
    }
}
