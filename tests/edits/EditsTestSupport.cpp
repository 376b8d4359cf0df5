/*
 * Builds small PDFs in memory, opens and saves them as documents, and turns pages or saved files
 * into forms two states can be compared in. A test usually makes bytes with a builder, passes them
 * to `open`, edits, and then reads page text and ranges or sends the result of `saved` through
 * qpdf or mutool. Those two rewrites blank what differs from one save to the next, so that
 * `sameBytes` sees only real differences. The builders share no state; `Announcements` is the one
 * type that lives on beside a document and collects while the test runs.
 */
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace editstest {


std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

// A failed save comes back as an empty array, so it shows up in whatever the caller checks next
// rather than here.
QByteArray saved(RZPDFDocument &document)
{
    return document.dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
}

// Latin-1 maps each byte to one character and back, so the text replacements leave the binary
// parts of the file intact. They run over the whole file, stream data included, which does no harm
// as long as both sides of a comparison go through here. The number rule takes whole values only:
// "612.00" becomes "612", while "1.50" and "10.05" stay as they are.
QByteArray normalized(const QByteArray &pdf)
{
    bool available = false;
    const QByteArray out = PdfFixtureBuilder::toolOutput(
        "qpdf", {"--qdf", "--object-streams=disable", "--static-id", "{}", "-"}, pdf, &available);
    EXPECT_TRUE(available) << "qpdf is missing";
    EXPECT_FALSE(out.isEmpty());
    // Saving stamps the time. A file kept as read (a save that appends to
    // it) spells its numbers and places its objects as its maker did, one
    // written anew as we do: "612.00" and "612" are one value, and the
    // offsets table and its position follow the spelling.
    return QString::fromLatin1(out)
        .replace(QRegularExpression(QStringLiteral("/(ModDate|LastModified) \\(D:[^)]*\\)")), QStringLiteral("/\\1 ()"))
        .replace(QRegularExpression(QStringLiteral("(?<![\\w.])(-?\\d+)\\.0+(?![\\w.])")), QStringLiteral("\\1"))
        .replace(QRegularExpression(QStringLiteral("(?m)^\\d{10} \\d{5} [nf] *\\n")), QString())
        .replace(QRegularExpression(QStringLiteral("startxref\\s+\\d+")), QStringLiteral("startxref"))
        .toLatin1();
}

QString pageText(RZPDFDocument &document, int page)
{
    const auto engine = document.pageAtIndex(page)->pdfPage();
    engine->prepareForSelection();
    return engine->pageString();
}

std::vector<RZPDFPageTextEdit::Range> rangesOf(RZPDFDocument &document, int page, const QString &word)
{
    std::vector<RZPDFPageTextEdit::Range> ranges;
    const QString text = pageText(document, page);
    // The matched length counts the white space between the letters: a five-letter word extracted
    // as "g a m m a" gives a range of 9. A word broken at a line end is found too. An empty word
    // would match with length 0 at every position, so pass at least one letter.
    QRegularExpressionMatchIterator it = spaced(word).globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ranges.push_back({int(m.capturedStart()), int(m.capturedLength())});
    }
    return ranges;
}

// Each stream is preceded by its object number, so content moved to another object counts as a
// change even when its bytes are the same. So does a new order of streams or pictures.
QByteArray contentFingerprint(RZPDFDocument &document, int page)
{
    const RZPDFPage::EnginePage engine = document.pageAtIndex(page)->pdfPage();
    const auto doc = engine->document();
    QByteArray out;
    for (const auto &s : engine->pageContent()->streams)
        out += QByteArray::number(s.objectNumber) + ':' + doc->streamData(s.objectNumber, true) + '\n';
    for (const auto &image : engine->pageContent()->images)
        out += QByteArray::number(image.objectNumber) + ':' + doc->streamData(image.objectNumber, true) + '\n';
    return out;
}

QByteArray decompressed(const QByteArray &pdf)
{
    // Nothing is asserted here about the tool, unlike in `normalized`; the caller has to check for
    // an empty result.
    return PdfFixtureBuilder::toolOutput(
        "qpdf", {"--qdf", "--object-streams=disable", "--stream-data=uncompress", "--decode-level=all", "{}", "-"},
        pdf);
}

// Each letter is escaped by itself, so a point or bracket in the word stands for itself, and then
// joined with optional white space: "ab" becomes `a\s*b`.
QRegularExpression spaced(const QString &word)
{
    QStringList letters;
    for (QChar c : word)
        letters << QRegularExpression::escape(QString(c));
    return QRegularExpression(letters.join(QStringLiteral("\\s*")));
}

// The other way to compare spaced text: "W i d e" becomes "Wide", and a plain `contains` will do.
// Line ends go as well, so words on neighbouring lines run together.
QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

QByteArray wordEverywhere(const QString &word)
{
    RawPdfBuilder b;
    // Reserved first because the pages name the tree as their parent, while the tree can be
    // written only once the numbers of its kids are known.
    const int catalog = b.reserve(), tree = b.reserve();
    const int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int cid = b.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> "
                          "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                          "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
                          "/StemV 80 >> /DW 1000 >>");
    const int type0 = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UTF16-H "
                            "/DescendantFonts [" + QByteArray::number(cid) + " 0 R] >>");
    const QByteArray fonts = "<< /F1 " + QByteArray::number(helvetica) + " 0 R /F2 " + QByteArray::number(type0)
        + " 0 R >>";
    // The word goes unescaped into literal strings, so it must be Latin-1 and free of brackets and
    // backslashes. The Type0 line takes it as UTF-16 hex instead.
    const QByteArray w = word.toLatin1();
    const int form = b.addStream("BT /F1 12 Tf 72 520 Td (Framed " + w + " inside) Tj ET",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font " + fonts
                                     + " >> >>");
    const int image = b.addStream(QByteArray(16 * 16, char(0xA0)),
                                  "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray >>");
    // The picture is scaled to 300 by 60 at (72, 580) and so covers y 580 to 640; the hidden line
    // at y 600, in text mode 3 (neither filled nor stroked), lies within it as on a scanned page.
    // The form draws its own line at y 520.
    const int content = b.addStream("BT /F1 12 Tf 72 700 Td (Plain " + w + " text) Tj ET\n"
                                    "BT /F2 12 Tf 72 660 Td <" + RawPdfBuilder::utf16Hex("Wide " + word) + "> Tj ET\n"
                                    "q 300 0 0 60 72 580 cm /Im1 Do Q\n"
                                    "q BT /F1 14 Tf 3 Tr 80 600 Td (Hidden " + w + " scan) Tj ET Q\n"
                                    "/Fm1 Do\n");
    const int resources = b.add("<< /Font " + fonts + " /XObject << /Fm1 " + QByteArray::number(form) + " 0 R /Im1 "
                                + QByteArray::number(image) + " 0 R >> >>");
    QByteArray kids;
    // All three pages name the same content and resources, so an edit that changed the shared
    // stream in place for one page would show on the other two.
    for (int i = 0; i < 3; ++i)
        kids += QByteArray::number(b.add("<< /Type /Page /Parent " + QByteArray::number(tree)
                                         + " 0 R /MediaBox [0 0 612 792] /Resources " + QByteArray::number(resources)
                                         + " 0 R /Contents " + QByteArray::number(content) + " 0 R >>"))
            + " 0 R ";
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.set(tree, "<< /Type /Pages /Count 3 /Kids [" + kids + "] >>");
    b.setRoot(catalog);
    return b.data();
}

QByteArray linesOfWords(int pages, int linesPerPage, int wordsPerLine, int every, const QString &word)
{
    static const char *const filler[] = {"alpha", "beta", "delta", "omega", "sigma", "theta", "kappa"};
    PdfFixtureBuilder builder;
    // Runs on across lines and pages and is never reset, so the spacing of the word does not
    // depend on the layout. With `every` 2, the words numbered 1, 3, 5 and on are hits: 4 pages of
    // 10 lines of 6 words make 240 words and 120 hits. `every` must be at least 1.
    int n = 0;
    for (int p = 0; p < pages; ++p) {
        PdfFixtureBuilder::Page page;
        for (int l = 0; l < linesPerPage; ++l) {
            QStringList words;
            for (int w = 0; w < wordsPerLine; ++w, ++n)
                words << (n % every == every - 1 ? word : QString::fromLatin1(filler[n % 7]));
            // Lines spread evenly from y 760 down to 40: ten lines lie 80 apart. The `max` keeps a
            // page of one line from dividing by zero.
            page.content += PdfFixtureBuilder::textOp(words.join(QLatin1Char(' ')), 36,
                                                      760 - l * 720.0 / std::max(1, linesPerPage - 1), 7);
        }
        builder.addPage(page);
    }
    return builder.data();
}



QByteArray cleaned(const QByteArray &pdf)
{
    bool available = false;
    const QByteArray out = ledrintest::runOtherReader(
        QStringLiteral("mutool"), {QStringLiteral("clean"), QStringLiteral("-gggg"), QStringLiteral("IN"), QStringLiteral("OUT")},
        pdf, QStringLiteral("clean.pdf"), &available);
    EXPECT_TRUE(available) << "mutool is needed";
    // The times of saving are no difference.
    static const QRegularExpression time(QStringLiteral("/(ModDate|LastModified) *\\(D:[^)]*\\)"));
    return QString::fromLatin1(out).replace(time, QStringLiteral("/\\1()")).toLatin1();
}

testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();

    // Where one array is the start of the other, this ends at the shorter one's size. Everything
    // before it is equal, so one start offset serves both excerpts.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Starts 80 bytes before the last line break at or ahead of the difference, for context: a
    // break at 500 and a difference at 520 show bytes 420 to 659. With no break found, it starts
    // at 0.
    const qsizetype from = std::max<qsizetype>(0, actual.lastIndexOf('\n', at) - 80);
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ":\n"
                                       << actual.mid(from, 240).toStdString() << "\n---- expected:\n"
                                       << expected.mid(from, 240).toStdString();
}

testing::AssertionResult nearColor(const QColor &actual, const QColor &expected)
{
    // The widest gap of the three channels decides; alpha is not compared. Against 160, a value of
    // 168 passes and 169 fails.
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (d <= 8)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

QColor drawnAt(const QImage &image, const QPointF &point)
{
    // Takes one pixel for one point and turns y over: in an image 792 high, y 220 is row 571. The
    // point must lie inside the image.
    return image.pixelColor(int(point.x()), image.height() - 1 - int(point.y()));
}

void endOfEvent()
{
    // Runs what is already pending and returns; it does not wait for work that is queued later.
    QCoreApplication::processEvents();
}

RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QColor &color, const QRectF &rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page.get());
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    // With y up, `topLeft` is the lower left corner: QRectF(160, 160, 80, 80) spans (160, 160) to
    // (240, 240). A picture that could not be made or inserted has already returned null above.
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

QByteArray numberedPages(int count)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        ledrintest::PdfFixtureBuilder::Page page;
        page.content = ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 72, 600, 72);
        builder.addPage(page);
    }
    return builder.data();
}

Announcements::Announcements(RZPDFDocument &document)
{
    // The callback holds `this`, so the object must stay where it was built. Other notifications
    // of the document, such as a changed field, are dropped and do not count in `notes`.
    m_token = platform::NotificationCenter::defaultCenter().addObserver(
        QString(), &document, [this](const platform::Notification &note) {
            if (note.name == RZPDFEditSelectNotification || note.name == RZPDFEditRemovedNotification)
                notes.append({note.name, note.userInfo});
        });
}

RZPDFImprintList Announcements::Note::imprints() const
{
    // A note without the key gives an empty list, the same as one that announces an empty
    // selection.
    RZPDFImprintList list;
    for (const QVariant &value : info.value(RZPDFEditImprintsKey).toList())
        list.push_back(value.value<RZPDFImprintPtr>());
    return list;
}

} // namespace editstest
