// A script's search and redaction of a document that has no window: the
// scripting object driven in-process, as the session bus drives it.
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentScripting.h"
#include "scripting/RZScriptDocumentObject.h"
#include "search/RZSearchController.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

TEST(WindowlessScript, SearchAndRedactAllNeedNoWindow)
{
    // 20 pages of 30 lines, each with the word twice: 1200 hits.
    PdfFixtureBuilder builder;
    for (int p = 0; p < 20; ++p) {
        PdfFixtureBuilder::Page page;
        for (int line = 0; line < 30; ++line)
            page.content += PdfFixtureBuilder::textOp(QStringLiteral("gamma alpha gamma beta"), 72, 760 - line * 24);
        builder.addPage(page);
    }
    RZPDFDocument document;
    ASSERT_TRUE(document.readFromData(builder.data(), QStringLiteral("application/pdf"), nullptr));
    ASSERT_TRUE(document.windows().isEmpty());
    RZScriptDocumentObject script(&document, nullptr);

    script.search(QStringLiteral("GAMMA"));
    EXPECT_TRUE(script.performingSearch());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !script.performingSearch(); }));
    auto *search = document.findChild<RZSearchController *>();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchResultCount(), 1200);
    bool seenRedacting = false;
    QObject::connect(search, &RZSearchController::allHitsProgress, &script,
                     [&] { seenRedacting = seenRedacting || script.performingRedaction(); });
    script.redact(true);
    EXPECT_TRUE(seenRedacting);
    EXPECT_FALSE(script.performingRedaction());
    EXPECT_TRUE(script.modified());

    const QByteArray file = document.dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    bool available = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available));
    ASSERT_TRUE(available) << "qpdf is missing";
    const QByteArray streams = PdfFixtureBuilder::toolOutput(
        QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", "--decode-level=all", "{}", "-"}, file);
    EXPECT_FALSE(streams.contains("gamma"));
    EXPECT_FALSE(RZPDFDocumentScripting(document).plainText().contains(QStringLiteral("gamma")));
    for (int p : {1, 20}) {
        const QString text = ledrintest::textWithPoppler(file, p, &available);
        ASSERT_TRUE(available) << "pdftotext is missing";
        EXPECT_FALSE(text.contains(QStringLiteral("gamma"))) << p;
        EXPECT_EQ(text.count(QStringLiteral("alpha")), 30) << p;
    }
}
