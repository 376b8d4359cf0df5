// What a save writes, read for every text it holds: each string, name and
// stream the written file reaches, under the numbers the document gives its
// objects, and what content shows even when its strings are split.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPlace.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace {

// A page showing "Quokka" in two strings of one TJ, with a note of its own
// in UTF-16 hex, a dictionary keyed /Quokka and a stream holding it in
// UTF-16LE; and a second page showing it too.
QByteArray quokkaPdf(int *page, int *stream)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(2, &pages, nullptr,
                                               {"BT /F1 12 Tf 72 700 Td [(Plain Quo) -20 (kka words)] TJ ET",
                                                "BT /F1 12 Tf 72 700 Td (Quokka gone) Tj ET"});
    QByteArray little;
    for (const char c : QByteArray("Quokka hoard"))
        little += QByteArray(1, c) + '\0';
    *stream = b.addStream(little);
    b.appendEntries(pages[0], "/Note <FEFF" + RawPdfBuilder::utf16Hex(QStringLiteral("A Quokka note"))
                                  + "> /Keyed << /Quokka 1 >> /Hoard " + ref(*stream));
    *page = pages[0];
    return b.data();
}

} // namespace

TEST(KWPDFSavedTexts, HandsOutEveryTextTheWrittenFileReaches)
{
    int page = 0, stream = 0;
    const auto doc = KWPDFDocument::initWithData(quokkaPdf(&page, &stream));
    ASSERT_TRUE(doc);
    const int content = doc->pageAtIndex(0)->pageContent()->streams.at(0).objectNumber;
    ASSERT_TRUE(doc->removePageAtIndex(1));
    QStringList found;
    KWPDFError error;
    ASSERT_TRUE(doc->visitSavedTexts(
        [&](const KWPDFTextPlace &place) {
            const QByteArray bytes = place.bytes;
            QByteArray ascii = bytes;
            ascii.replace('\0', "");
            if (place.kind == KWPDFTextPlace::String)
                ascii = KWPDFMakeStringFromBytes(bytes).stringValue().toLatin1();
            if (ascii.contains("Quokka"))
                found << QStringLiteral("%1 %2 %3 %4")
                             .arg(place.kind)
                             .arg(place.object)
                             .arg(QString::fromLatin1(place.path), QString::fromLatin1(place.type));
            return true;
        },
        &error))
        << error.message().toStdString();
    found.sort();
    const auto at = [](KWPDFTextPlace::Kind kind, int object, const char *path, const char *type) {
        return QStringLiteral("%1 %2 %3 %4").arg(kind).arg(object).arg(QLatin1String(path), QLatin1String(type));
    };
    // The second page removed, nothing of it is written; what the first
    // holds is found under the numbers the document gives it.
    QStringList expected{at(KWPDFTextPlace::String, page, "/Note", "Page"),
                         at(KWPDFTextPlace::Name, page, "/Keyed/Quokka", "Page"),
                         at(KWPDFTextPlace::Stream, stream, "", ""),
                         at(KWPDFTextPlace::Shown, content, "", "")};
    expected.sort();
    EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());

    // A visit answered false stops there.
    int visits = 0;
    EXPECT_TRUE(doc->visitSavedTexts([&](const KWPDFTextPlace &) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
}
