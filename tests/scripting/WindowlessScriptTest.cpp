// A script's search, redaction and headers of a document that has no
// window: the scripting object driven in-process, as the session bus
// drives it.
#include "model/RZPDFDocument.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "scripting/RZScriptDocumentObject.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using ledrintest::PdfFixtureBuilder;

// Search and redaction each go on after the call that starts them returns, so the test starts one,
// sees its performing flag set, then waits for the flag to clear. The outcome is read first from
// the live document, then from the written bytes with qpdf and Poppler.
TEST(WindowlessScript, SearchAndRedactAllNeedNoWindow)
{
    // 20 pages of 30 lines, each with the word twice: 1200 hits.
    PdfFixtureBuilder builder;
    for (int p = 0; p < 20; ++p) {
        PdfFixtureBuilder::Page page;
        // Baselines go down 24 points a line, so the last is at 760 - 29 * 24 = 64, still above
        // zero.
        for (int line = 0; line < 30; ++line)
            page.content += PdfFixtureBuilder::textOp(QStringLiteral("gamma alpha gamma beta"), 72, 760 - line * 24);
        builder.addPage(page);
    }
    RZPDFDocument document;
    ASSERT_TRUE(document.readFromData(builder.data(), QStringLiteral("application/pdf"), nullptr));
    ASSERT_TRUE(document.windows().isEmpty());
    RZScriptDocumentObject script(&document, nullptr);

    // The pages hold the word in lower case, so finding it from capitals shows that case is
    // ignored.
    script.search(QStringLiteral("GAMMA"));
    EXPECT_TRUE(script.performingSearch());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !script.performingSearch(); }));
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(document);
    EXPECT_EQ(search.searchResultCount(), 1200);
    bool seenRedacting = false;
    // Connected before the redaction starts, so that no progress step is missed. It samples the
    // flag while work is under way, which the wait below cannot show, as that ends only once the
    // flag is clear.
    QObject::connect(&search.allHitsProgress(), &platform::Progress::changed, &script,
                     [&] { seenRedacting = seenRedacting || script.performingRedaction(); });
    script.redact(true);
    EXPECT_TRUE(script.performingRedaction());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !script.performingRedaction(); }));
    EXPECT_TRUE(seenRedacting);
    EXPECT_TRUE(script.modified());

    const QByteArray file = document.dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    bool available = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available));
    ASSERT_TRUE(available) << "qpdf is missing";
    // Page content may be compressed, and a byte search would then miss the word. The streams are
    // written out decoded first.
    const QByteArray streams = PdfFixtureBuilder::toolOutput(
        QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", "--decode-level=all", "{}", "-"}, file);
    EXPECT_FALSE(streams.contains("gamma"));
    EXPECT_FALSE(RZPDFDocumentScripting(document).plainText().contains(QStringLiteral("gamma")));
    // Poppler counts pages from 1, so these are the first and the last page.
    for (int p : {1, 20}) {
        const QString text = ledrintest::textWithPoppler(file, p, &available);
        ASSERT_TRUE(available) << "pdftotext is missing";
        EXPECT_FALSE(text.contains(QStringLiteral("gamma"))) << p;
        // One "alpha" stands between the two hits on each of 30 lines, so the count shows that
        // neighbouring text survived. It also fails on empty output, which the absence checks
        // would pass.
        EXPECT_EQ(text.count(QStringLiteral("alpha")), 30) << p;
    }
}

// A script's header or footer goes only into a document that may be
// changed: one whose owner forbids changes stays as it was until it is
// unlocked with the owner password.
TEST(WindowlessScript, HeadersAndFootersGoOnlyIntoADocumentThatMayBeChanged)
{
    PdfFixtureBuilder builder;
    builder.addTextPage(QStringLiteral("Body"));
    // The open password is empty, so the file reads without one, yet its owner's restriction
    // holds.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(builder.data(), QString(), QStringLiteral("owner"), 256,
                                                                 true, {QStringLiteral("--modify=none")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is missing";
    const struct {
        const char *name;
        QString password;
        bool stamped;
    } cases[] = {
        {"changes forbidden", QString(), false},
        {"unlocked by its owner", QStringLiteral("owner"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads the locked bytes afresh, so an unlock cannot carry over.
        RZPDFDocument document;
        ASSERT_TRUE(document.readFromData(locked, QStringLiteral("application/pdf"), nullptr));
        if (!c.password.isEmpty()) {
            ASSERT_TRUE(document.pdfDocument()->unlockWithPassword(c.password));
        }
        // Checked before stamping, so a wrong permission is not mistaken for a wrong header.
        ASSERT_EQ(document.canModify(), c.stamped);
        RZScriptDocumentObject script(&document, nullptr);
        script.insertHeader({{QStringLiteral("RightText"), QStringLiteral("Quarterly")}});
        script.insertFooter({{QStringLiteral("RightText"), QStringLiteral("Confidential")}});
        // The turn of the event loop ends, and the undo group with it.
        QCoreApplication::processEvents();
        const RZPDFPaginationArtifacts artifacts(document);
        // Index 0 is the only page.
        EXPECT_EQ(artifacts.hasArtifacts("Header", {0}), c.stamped);
        EXPECT_EQ(artifacts.hasArtifacts("Footer", {0}), c.stamped);
        // A refused command must not mark the document as edited either.
        EXPECT_EQ(document.isDocumentEdited(), c.stamped);
    }
}
