/*
 * Reads back what the decoration tests wrote, in two ways. The word and text readers hand saved
 * bytes to pdftotext, so their findings do not rest on the program's own parser; the fingerprints
 * and the artifact list come from the open document's model. The pdftotext readers count pages
 * from 1, the artifact list from 0.
 */
#include "decorations/DecorationsTestSupport.h"

#include "edits/EditsTestSupport.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "support/OtherReaders.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace decorationstest {

std::vector<Word> wordsOf(const QByteArray &pdf, int page)
{
    bool available = false;
    const QByteArray html = ledrintest::runOtherReader(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
         QString::number(page), QStringLiteral("IN"), QStringLiteral("OUT")},
        pdf, QStringLiteral("words.html"), &available);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(available) << "pdftotext is needed";
    std::vector<Word> words;
    // Captures 1 to 4 are the box and 5 the word. Entities such as &amp; are not decoded, so a
    // search word should avoid those characters.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The result points into the caller's vector and dies with it, so keep the vector in a variable.
const Word *find(const std::vector<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

QString textOf(const QByteArray &pdf, int page)
{
    bool available = false;
    const QString text = ledrintest::textWithPoppler(pdf, page, &available).simplified();
    EXPECT_TRUE(available) << "pdftotext is needed";
    return text;
}

std::vector<QByteArray> fingerprints(RZPDFDocument &document)
{
    std::vector<QByteArray> all;
    for (int i = 0; i < document.pageCount(); ++i)
        all.push_back(editstest::contentFingerprint(document, i));
    return all;
}

QStringList artifacts(RZPDFDocument &document, int page)
{
    QStringList found;
    const auto content = document.pageAtIndex(page)->pdfPage()->pageContent();
    for (const auto &span : content->spans)
        if (span.tag == "Artifact")
            found << QString::fromLatin1(span.subtype) + '@' + QString::number(span.stream);
    return found;
}

} // namespace decorationstest
