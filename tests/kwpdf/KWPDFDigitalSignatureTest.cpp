// The signature check reads every range a signature's /ByteRange names,
// however many, into an array of their count. The engine's own code reads
// them, so a write past that array shows under the sanitizers (and under
// valgrind, which runs these tests too).
#include <gtest/gtest.h>

#include "security/SignatureFixtures.h"

#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFIdentity.h"

TEST(KWPDFDigitalSignature, SignedBytesNamedInManyRangesAreAllRead)
{
    std::vector<int> widgets;
    const auto identity = ledrintest::testIdentity(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    ASSERT_TRUE(identity);
    const QByteArray blank = ledrintest::signatureFieldsPdf(1, &widgets);
    const QByteArray signedPdf = ledrintest::signWithEngine(blank, widgets[0], identity);
    ASSERT_FALSE(signedPdf.isEmpty());
    // The bytes before /Contents in `pieces - 1` ranges, then those after it:
    // the same bytes, whichever way they are cut, so only a range read
    // wrongly or not at all makes the signature fail.
    const auto inPieces = [](int pieces) {
        return [pieces](qint64 from, qint64 to, qint64 size) {
            QList<qint64> ranges;
            for (int i = 0; i < pieces - 1; ++i) {
                const qint64 start = from * i / (pieces - 1), end = from * (i + 1) / (pieces - 1);
                ranges << start << end - start;
            }
            return ranges << to << size - to;
        };
    };
    for (const int pieces : {2, 8, 40}) {
        SCOPED_TRACE(pieces);
        const QByteArray pdf = ledrintest::resigned(signedPdf, inPieces(pieces), identity);
        ASSERT_FALSE(pdf.isEmpty());
        const auto signatures = ledrintest::validatedSignatures(pdf);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_TRUE(signatures[0]->signatureValid) << signatures[0]->description().toStdString();
        EXPECT_FALSE(signatures[0]->modifiedAfterSigning);
    }
}
