// An annotation's appearance as saved again and again after edits: drawn
// anew from its style each time, never wrapped around the one it replaces.
#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "model/imprints/RZPDFImprint.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PopupFixture.h"

#include <QTransform>

#include <gtest/gtest.h>

using namespace editstest;
using ledrintest::PdfFixtureBuilder;

TEST(SavedAppearanceTest, SavingAfterEachMoveKeepsOneAppearance)
{
    QByteArray file = ledrintest::squareWithPopup(QStringLiteral("a note"));
    QList<int> forms;
    for (int round = 0; round < 3; ++round) {
        const auto document = open(file);
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        RZPDFImprintPtr square;
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (imprint->kind() == RZPDFImprint::Kind::AnnotationShape)
                square = imprint;
        ASSERT_TRUE(square);
        RZPDFImprintPlacement::nudge(*document, {square}, QTransform::fromTranslate(10, 0), QStringLiteral("Move"));
        file = saved(*document);
        bool available = false;
        const QByteArray objects = PdfFixtureBuilder::toolOutput("mutool", {"show", "{}", "grep"}, file, &available);
        ASSERT_TRUE(available) << "mutool is missing";
        forms << int(objects.count("/Subtype/Form"));
        // Still a red square where it went: its left side, not the old one.
        const QImage drawn = ledrintest::renderWithMutool(file, 1, &available);
        const auto redNear = [&](double x) {
            for (double dx = -2; dx <= 2; ++dx)
                if (nearColor(drawnAt(drawn, QPointF(x + dx, 150)), Qt::red))
                    return true;
            return false;
        };
        EXPECT_TRUE(redNear(110 + 10 * round)) << round;
        EXPECT_FALSE(redNear(100 + 10 * round)) << round;
    }
    EXPECT_EQ(forms, QList<int>(3, forms.front()));
}
