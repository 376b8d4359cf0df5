#include "ModelTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QPageSize>

using ledrintest::PdfFixtureBuilder;

namespace {

// The sixteen permission answers: effective, then user level, per row.
std::vector<bool> permissionAnswers(const RZPDFDocument &d)
{
    return {d.canAssembleDocument(), d.canUserAssembleDocument(), d.canFillForm(), d.canUserFillForm(),
            d.canModify(), d.canUserModify(), d.canModifyAnnotations(), d.canUserModifyAnnotations(),
            d.canCopy(), d.canUserCopy(), d.canPrint(), d.canUserPrint(), d.canPrintFullResolution(),
            d.canUserPrintFullResolution(), d.canExtract(), d.canUserExtract()};
}

QByteArray pagesOfSizes(const std::vector<QSizeF> &sizes)
{
    PdfFixtureBuilder builder;
    for (const QSizeF &size : sizes)
        builder.addTextPage(QStringLiteral("p"), 10, 10, size);
    return builder.data();
}

} // namespace

TEST(RZPDFDocumentPermissions, TableWithoutEngineSignedAndRestricted)
{
    const std::vector<bool> all(16, true);
    RZPDFDocument empty;
    EXPECT_EQ(permissionAnswers(empty), all);
    empty.setHasValidDigitalSignatures(true);
    EXPECT_EQ(permissionAnswers(empty), all);

    auto document = modeltest::openDocument(PdfFixtureBuilder().addTextPage("x").data());
    ASSERT_TRUE(document);
    EXPECT_EQ(permissionAnswers(*document), all);
    // Valid signatures lock content, annotations, forms and assembly, in
    // both forms; printing, copying and extracting follow the engine.
    document->setHasValidDigitalSignatures(true);
    EXPECT_EQ(permissionAnswers(*document),
              (std::vector<bool>{false, false, false, false, false, false, false, false, true, true, true, true,
                                 true, true, true, true}));
    document->setHasValidDigitalSignatures(false);

    // The setters reach the engine once an owner password protects them.
    ASSERT_TRUE(document->pdfDocument()->setUserPassword(QStringLiteral(""), QStringLiteral("owner"), 0xFFFFFFFCu,
                                                         false, KWPDFEncryptionAES256R6, true, QString()));
    document->setCanPrint(false);
    document->setCanCopy(false);
    EXPECT_FALSE(document->canUserPrint());
    EXPECT_FALSE(document->canUserCopy());
    EXPECT_TRUE(document->canUserModify());

    // A file that forbids printing opens with the restriction in force.
    const QByteArray restricted = modeltest::restrictedPdf(QStringLiteral("--print=none"));
    if (restricted.isEmpty())
        FAIL() << "qpdf is needed to build the restricted file";
    auto locked = modeltest::openDocument(restricted);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->canPrint());
    EXPECT_FALSE(locked->canUserPrint());
    EXPECT_TRUE(locked->canCopy());
}

TEST(RZPDFDocumentGeometry, DefaultsFollowThePageLayout)
{
    RZPDFDocument document;
    EXPECT_EQ(RZPDFDocument::defaultPageSizeWhenNone(), QRectF(0, 0, 612, 792));
    document.setPrintInfo(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    EXPECT_EQ(document.defaultPageRotationWhenNone(), 0);
    EXPECT_EQ(document.defaultPageSizeForCreation(), QRectF(0, 0, 595, 842));
    document.setPrintInfo(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    EXPECT_EQ(document.defaultPageRotationWhenNone(), 90);
    // Upright paper turned by the rotation: shown landscape.
    EXPECT_EQ(document.defaultPageSizeForCreation(), QRectF(0, 0, 595, 842));
    // Past the last page the defaults answer.
    EXPECT_EQ(document.boundsOfPage(0), QRectF(0, 0, 595, 842));
    EXPECT_EQ(document.rotationOfPage(3), 90);
}

TEST(RZPDFDocumentGeometry, BoundsAreCachedUntilReset)
{
    auto document = modeltest::openDocument(pagesOfSizes({{612, 792}, {842, 595}}));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->bounds(), QRectF(0, 0, 842, 792));
    // Page changes keep the cache; a reset lets it see them.
    ASSERT_TRUE(document->removePageAtIndex(1));
    EXPECT_EQ(document->bounds(), QRectF(0, 0, 842, 792));
    document->resetDocumentBounds();
    EXPECT_EQ(document->bounds(), QRectF(0, 0, 612, 792));
}

TEST(RZPDFDocumentGeometry, FacingSpreads)
{
    auto document = modeltest::openDocument(pagesOfSizes({{100, 200}, {300, 150}, {50, 400}}));
    ASSERT_TRUE(document);
    document->setPrintInfo(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    struct Case {
        int index;
        bool facingPageOne;
        QSizeF size;
    };
    const Case cases[] = {
        // The first page alone on the right: an empty slot as wide as a new page.
        {0, false, {612 + 100, 792}},
        {1, false, {300 + 50, 400}},
        {2, false, {300 + 50, 400}},
        {0, true, {100 + 300, 200}},
        {1, true, {100 + 300, 200}},
        // The last page of an odd document stands alone: twice its width.
        {2, true, {100, 400}},
        {7, true, {2 * 612, 792}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.facingPageOne);
        EXPECT_EQ(document->boundsOfFacingPage(c.index, c.facingPageOne), QRectF(QPointF(0, 0), c.size));
    }
}
