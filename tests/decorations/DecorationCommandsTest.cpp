// The view's commands that take watermarks, headers and footers off pages
// or make a watermark, on a document whose owner forbids changes: each
// asks for the owner password and changes nothing without it.
#include "decorations/RZPDFDocDisplayDecorations.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A page carrying a header, a footer and a watermark as artifacts.
QByteArray decoratedPage()
{
    std::vector<int> pages;
    return ledrintest::RawPdfBuilder::withPages(
               1, &pages, nullptr,
               {"BT /F1 12 Tf 72 600 Td (Body) Tj ET\n"
                "/Artifact <</Type /Pagination /Subtype /Header>> BDC BT /F1 10 Tf 72 750 Td (Head) Tj ET EMC\n"
                "/Artifact <</Type /Pagination /Subtype /Footer>> BDC BT /F1 10 Tf 72 30 Td (Foot) Tj ET EMC\n"
                "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC BT /F1 30 Tf 200 400 Td (Mark) Tj ET EMC\n"})
        .data();
}

} // namespace

TEST(DecorationCommands, AreRefusedWithTheOwnerPasswordDialogWhereChangesAreForbidden)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        decoratedPage(), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=none")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is missing";
    viewtest::resetViewPreferences();
    RZPDFDocDisplayDecorations::install();
    viewtest::ViewWindow w(locked);
    ASSERT_FALSE(w.document()->canModify());
    const RZPDFPaginationArtifacts artifacts(*w.document());
    for (const char *subtype : {"Header", "Footer", "Watermark"})
        ASSERT_TRUE(artifacts.hasArtifacts(subtype, {0})) << subtype;
    viewtest::CountingOwnerPrompt prompt;
    const char *commands[] = {"removeWatermark:",      "removePageHeader:",    "removePageFooter:",
                              "removeDocumentHeader:", "removeDocumentFooter:", "convertToWatermark:"};
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        const int asked = prompt.asked;
        ASSERT_TRUE(w.view()->respondsTo(QString::fromLatin1(command)));
        w.view()->perform(QString::fromLatin1(command), nullptr);
        EXPECT_EQ(prompt.asked, asked + 1);
        for (const char *subtype : {"Header", "Footer", "Watermark"})
            EXPECT_TRUE(artifacts.hasArtifacts(subtype, {0})) << subtype;
        EXPECT_FALSE(w.document()->isDocumentEdited());
    }
}
