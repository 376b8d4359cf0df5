// Files that saved wrongly or not at all: each fixture is built here.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {

// A blank page (empty content stream) holding a check box whose Off
// appearance is an empty form, beside a page with text.
QByteArray emptyStreamsPdf()
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), blank = b.reserve(), text = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    const int empty = b.addStream("");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>");
    const int yes = b.addStream("0 0 1 rg 2 2 16 16 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>");
    const int box = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /V /Off /AS /Off /Rect [50 50 70 70]"
                          " /AP << /N << /Yes " + ref(yes) + "/Off " + ref(off) + ">> >> /P " + ref(blank) + ">>");
    b.set(blank, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] /Contents " + ref(empty)
                     + "/Annots [" + ref(box) + "] >>");
    const int shown = b.addStream("BT /F1 12 Tf 20 100 Td (kept words) Tj ET");
    b.set(text, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] /Contents " + ref(shown)
                    + "/Resources << /Font << /F1 " + ref(font) + ">> >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(blank) + ref(text) + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + "/AcroForm << /Fields [" + ref(box) + "] >> >>");
    b.setRoot(catalog);
    return b.data();
}

// qpdf finds `pdf` (user password "u") sound, without a warning.
void expectSoundToQpdf(const QByteArray &pdf)
{
    QString output;
    bool available = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, QStringLiteral("u"), &available, &output)) << output.toStdString();
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
}

// An emptyStreamsPdf() saved, opened again with `password`: its blank page
// reads nothing and the other its words. Null when it did not open.
KWPDFDocument::Ptr reopenedWithPagesKept(const QByteArray &saved, const QString &password)
{
    KWPDFDocument::Ptr doc = KWPDFDocument::initWithData(saved);
    const bool opened = doc && doc->unlockWithPassword(password);
    EXPECT_TRUE(opened);
    if (!opened)
        return nullptr;
    EXPECT_EQ(doc->pageAtIndex(0)->pageString(), QString());
    EXPECT_EQ(doc->pageAtIndex(1)->pageString(), QStringLiteral("kept words"));
    return doc;
}

} // namespace

// Under AES an empty stream came back as a /Length without data (or random
// bytes once decrypted): every reader reported damaged content.
TEST(KWPDFSaveFaults, EmptyStreamsStayEmptyUnderAes)
{
    for (const int type : {int(KWPDFEncryptionAES128), int(KWPDFEncryptionAES256R6)}) {
        SCOPED_TRACE(type);
        auto doc = KWPDFDocument::initWithData(emptyStreamsPdf());
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->setUserPassword("u", "o", 0xFFFFFFFCu, true, type, true, QString()));
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(saved.isEmpty());
        expectSoundToQpdf(saved);
        // A second save of the saved file (its encryption kept) stays clean too.
        const KWPDFDocument::Ptr reread = reopenedWithPagesKept(saved, QStringLiteral("o"));
        ASSERT_TRUE(reread);
        const QByteArray again = reread->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(again.isEmpty());
        expectSoundToQpdf(again);
    }
}

namespace {

// The streams of every revision in `pdf` whose direct /Length is not where
// their "endstream" stands, each as "object N: /Length L".
QStringList streamsWithWrongLengths(const QByteArray &pdf)
{
    QStringList wrong;
    static const QRegularExpression object(QStringLiteral("(\\d+) \\d+ obj\\b"));
    static const QRegularExpression length(QStringLiteral("/Length\\s+(\\d+)\\b(?!\\s+\\d+\\s+R)"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = object.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const qsizetype end = text.indexOf(QLatin1String("endobj"), found.capturedEnd());
        const qsizetype keyword = text.indexOf(QLatin1String("stream"), found.capturedEnd());
        if (end < 0 || keyword < 0 || keyword > end)
            continue;
        const QRegularExpressionMatch declared =
            length.match(text.mid(found.capturedEnd(), keyword - found.capturedEnd()));
        if (!declared.hasMatch())
            continue;
        qsizetype data = keyword + 6;
        data += text.mid(data, 2) == QLatin1String("\r\n") ? 2 : 1;
        qsizetype after = data + declared.captured(1).toLongLong();
        while (after < text.size() && (text[after] == QLatin1Char('\r') || text[after] == QLatin1Char('\n')))
            ++after;
        if (text.mid(after, 9) != QLatin1String("endstream"))
            wrong << QStringLiteral("object %1: /Length %2").arg(found.captured(1), declared.captured(1));
    }
    return wrong;
}

} // namespace

// A file encrypted with AES by another program stores its empty content
// stream as 32 bytes; saved again (unchanged or with a page turned) the
// stream came out as /Length 32 with no bytes, and readers took the next 32
// bytes of the file for the page's content.
TEST(KWPDFSaveFaults, AnAesFilesEmptyContentStaysEmpty)
{
    for (const int bits : {128, 256}) {
        const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(emptyStreamsPdf(), QStringLiteral("u"),
                                                                     QStringLiteral("o"), bits, true);
        ASSERT_FALSE(locked.isEmpty());
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(QStringLiteral("AES-%1%2").arg(bits).arg(turned ? " turned" : "").toStdString());
            auto doc = KWPDFDocument::initWithData(locked);
            ASSERT_TRUE(doc);
            ASSERT_TRUE(doc->unlockWithPassword(QStringLiteral("u")));
            if (turned) {
                ASSERT_TRUE(doc->pageAtIndex(0)->setRotationAngle(90));
            }
            const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
            ASSERT_FALSE(saved.isEmpty());
            const QStringList wrong = streamsWithWrongLengths(saved);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1String(", ")).toStdString();
            expectSoundToQpdf(saved);
            reopenedWithPagesKept(saved, QStringLiteral("u"));
        }
    }
}

namespace {

// One entry of a cross-reference table or stream: (object, generation, free).
struct XrefEntry {
    qint64 object = 0, generation = 0;
    bool free = false;
};

// The bytes of a stream from its dictionary's end on, inflated when
// `deflated`; empty when they do not inflate.
QByteArray streamAfter(const QByteArray &pdf, qsizetype dictionaryEnd, bool deflated)
{
    qsizetype start = pdf.indexOf("stream", dictionaryEnd) + 6;
    if (start < 6)
        return {};
    if (pdf[start] == '\r')
        ++start;
    if (pdf[start] == '\n')
        ++start;
    const qsizetype end = pdf.indexOf("endstream", start);
    QByteArray raw = pdf.mid(start, end - start);
    if (!deflated)
        return raw;
    // qUncompress wants the size first.
    const quint32 room = quint32(raw.size() * 64 + 1024);
    raw.prepend(char(room >> 24)).insert(1, char(room >> 16)).insert(2, char(room >> 8)).insert(3, char(room));
    return qUncompress(raw);
}

// Every entry of every table and cross-reference stream of the file, in
// file order (an entry of a stream as its fields say, the generation of a
// free one in its third field).
std::vector<XrefEntry> xrefEntries(const QByteArray &pdf)
{
    std::vector<XrefEntry> out;
    static const QRegularExpression section(QStringLiteral("xref\\s+((?:\\d+ \\d+\\s+(?:\\d{10} \\d{5,} [nf]\\s+)*)+)"));
    static const QRegularExpression subsection(QStringLiteral("(\\d+) (\\d+)\\s+((?:\\d{10} \\d{5,} [nf]\\s+)*)"));
    static const QRegularExpression entry(QStringLiteral("\\d{10} (\\d{5,}) ([nf])"));
    const QString text = QString::fromLatin1(pdf);
    for (auto s = section.globalMatch(text); s.hasNext();)
        for (auto sub = subsection.globalMatch(s.next().captured(1)); sub.hasNext();) {
            const QRegularExpressionMatch part = sub.next();
            qint64 object = part.captured(1).toLongLong();
            for (auto e = entry.globalMatch(part.captured(3)); e.hasNext(); ++object) {
                const QRegularExpressionMatch found = e.next();
                out.push_back({object, found.captured(1).toLongLong(), found.captured(2) == QLatin1String("f")});
            }
        }
    // Cross-reference streams: /W, /Index and a PNG-up predictor at most.
    static const QRegularExpression xrefStream(QStringLiteral("/Type\\s*/XRef"));
    static const QRegularExpression widths(QStringLiteral("/W\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
    static const QRegularExpression index(QStringLiteral("/Index\\s*\\[([\\d\\s]*)\\]"));
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression columns(QStringLiteral("/Columns\\s+(\\d+)"));
    for (auto x = xrefStream.globalMatch(text); x.hasNext();) {
        const qsizetype at = x.next().capturedStart();
        const qsizetype open = text.lastIndexOf(QLatin1String("obj"), at);
        const qsizetype close = text.indexOf(QLatin1String("stream"), at);
        const QString dictionary = text.mid(open, close - open);
        const QRegularExpressionMatch w = widths.match(dictionary);
        if (!w.hasMatch())
            continue;
        const int w0 = w.captured(1).toInt(), w1 = w.captured(2).toInt(), w2 = w.captured(3).toInt();
        const int row = w0 + w1 + w2;
        QList<qint64> ranges;
        const QRegularExpressionMatch i = index.match(dictionary);
        for (const QString &n : (i.hasMatch() ? i.captured(1) : QStringLiteral("0 ") + size.match(dictionary).captured(1))
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts))
            ranges << n.toLongLong();
        QByteArray data = streamAfter(pdf, close, dictionary.contains(QLatin1String("/FlateDecode")));
        const QRegularExpressionMatch predicted = columns.match(dictionary);
        if (predicted.hasMatch()) {
            QByteArray rows;
            QByteArray previous(row, '\0');
            for (qsizetype r = 0; r + row + 1 <= data.size(); r += row + 1) {
                QByteArray current = data.mid(r + 1, row);
                for (int k = 0; k < row; ++k)
                    current[k] = char(uchar(current[k]) + uchar(previous[k]));
                rows += current;
                previous = current;
            }
            data = rows;
        }
        const auto field = [&](qsizetype from, int width, qint64 fallback) {
            if (width == 0)
                return fallback;
            qint64 v = 0;
            for (int k = 0; k < width; ++k)
                v = v * 256 + uchar(data[from + k]);
            return v;
        };
        qsizetype r = 0;
        for (qsizetype k = 0; k + 1 < ranges.size(); k += 2)
            for (qint64 object = ranges[k]; object < ranges[k] + ranges[k + 1] && r + row <= data.size(); ++object, r += row) {
                const qint64 type = field(r, w0, 1);
                out.push_back({object, type == 2 ? 0 : field(r + w0 + w1, w2, 0), type == 0});
            }
    }
    return out;
}

// A text page twice over, and a page-less object nothing uses; `bulk`
// bytes of comments that do not compress make the first page's content
// long.
QByteArray twoTextPagesPdf(int bulk = 0)
{
    QByteArray comments;
    for (quint32 seed = 1; comments.size() < bulk;) {
        seed = seed * 1103515245u + 12345u;
        comments += (comments.size() % 80 == 0 ? "\n%" : "") + QByteArray(1, char('A' + (seed >> 16) % 26));
    }
    RawPdfBuilder b = RawPdfBuilder::withPages(2, nullptr, nullptr,
                                               {"BT /F1 12 Tf 72 700 Td (first words) Tj ET" + comments,
                                                "BT /F1 12 Tf 72 700 Td (second words) Tj ET"});
    b.add("<< /Unused (left over by another program) >>");
    b.addTrailerEntries("/Info " + QByteArray::number(b.add("<< /Title (Old title) >>")) + " 0 R");
    return b.data();
}

} // namespace

// The free list's head was written with generation 65536, which the format
// does not allow (65535 at most), by saves that number the objects anew or
// change the encryption: every kind of save lists object 0 as free with
// generation 65535 in the file's last table, no entry of any table passes
// 65535, and qpdf finds the file sound.
TEST(KWPDFSaveFaults, EverySaveWritesTheFreeListHeadAs65535)
{
    const QByteArray rc4 =
        PdfFixtureBuilder::encryptWithQpdf(twoTextPagesPdf(), QStringLiteral("u"), QStringLiteral("o"), 128, false);
    const QByteArray aesDead =
        PdfFixtureBuilder::encryptWithQpdf(twoTextPagesPdf(), QStringLiteral("u"), QStringLiteral("o"), 128, true, {},
                                           {QStringLiteral("--preserve-unreferenced")});
    bool available = false;
    const auto withObjectStreams = [&](const QByteArray &pdf) {
        return ledrintest::runOtherReader(QStringLiteral("qpdf"),
                                          {QStringLiteral("--object-streams=generate"), QStringLiteral("IN"),
                                           QStringLiteral("OUT")},
                                          pdf, QStringLiteral("out.pdf"), &available);
    };
    const QByteArray objectStreams = withObjectStreams(twoTextPagesPdf());
    const QByteArray longObjectStreams = withObjectStreams(twoTextPagesPdf(200000));
    ASSERT_TRUE(available && !rc4.isEmpty() && !aesDead.isEmpty() && !objectStreams.isEmpty()
                && !longObjectStreams.isEmpty());
    const struct {
        const char *name;
        QByteArray pdf;
        QString password;
        std::function<bool(KWPDFDocument &)> change;
        // The password that opens the saved file.
        QString opens = {};
    } saves[] = {
        {"a page turned, written anew", emptyStreamsPdf(), {},
         [](KWPDFDocument &doc) { return doc.pageAtIndex(1)->setRotationAngle(90); }},
        {"encrypted anew with AES", emptyStreamsPdf(), {},
         [](KWPDFDocument &doc) {
             return doc.setUserPassword("u", "o", 0xFFFFFFFCu, true, int(KWPDFEncryptionAES128), true, QString());
         },
         QStringLiteral("u")},
        {"a page removed, numbered anew", twoTextPagesPdf(), {},
         [](KWPDFDocument &doc) { return doc.removePageAtIndex(0); }},
        {"a title changed, written anew", twoTextPagesPdf(), {},
         [](KWPDFDocument &doc) {
             doc.setDocumentAttributeForKey(QStringLiteral("Title"), QStringLiteral("New title"));
             return true;
         }},
        {"an RC4 password changed", rc4, QStringLiteral("o"),
         [](KWPDFDocument &doc) {
             return doc.setUserPassword("u2", "o2", 0xFFFFFFFCu, true, int(KWPDFEncryptionRC4_128), true,
                                        QStringLiteral("o"));
         },
         QStringLiteral("u2")},
        {"kept encryption numbered anew", aesDead, QStringLiteral("u"),
         [](KWPDFDocument &doc) { return doc.removePageAtIndex(1); }, QStringLiteral("u")},
        {"another program's object streams", objectStreams, {},
         [](KWPDFDocument &doc) { return doc.pageAtIndex(0)->setRotationAngle(90); }},
        {"an update appended to another program's object streams", longObjectStreams, {},
         [](KWPDFDocument &doc) { return doc.pageAtIndex(1)->setRotationAngle(90); }},
        {"an update appended", twoTextPagesPdf(200000), {},
         [](KWPDFDocument &doc) { return doc.pageAtIndex(1)->setRotationAngle(90); }},
    };
    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        auto doc = KWPDFDocument::initWithData(save.pdf);
        ASSERT_TRUE(doc);
        if (!save.password.isEmpty()) {
            ASSERT_TRUE(doc->unlockWithPassword(save.password));
        }
        ASSERT_TRUE(save.change(*doc));
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(saved.isEmpty());
        // What this save wrote: an update appended to the file's own
        // bytes (which need not list object 0), or the whole file.
        const bool appended = save.pdf.size() > 100000 && saved.startsWith(save.pdf);
        EXPECT_EQ(appended, QByteArray(save.name).startsWith("an update"));
        const std::vector<XrefEntry> entries = xrefEntries(appended ? saved.mid(save.pdf.size()) : saved);
        ASSERT_FALSE(entries.empty()) << saved.right(400).toStdString();
        for (const XrefEntry &e : entries)
            EXPECT_LE(e.generation, 65535) << "object " << e.object;
        const auto head = std::find_if(entries.rbegin(), entries.rend(), [](const XrefEntry &e) { return e.object == 0; });
        if (!appended) {
            ASSERT_NE(head, entries.rend()) << "no table lists object 0";
        }
        if (head != entries.rend()) {
            EXPECT_TRUE(head->free && head->generation == 65535) << "object 0: generation " << head->generation;
        }
        QString output;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, save.opens, nullptr, &output)) << output.toStdString();
    }
}

namespace {

// The XMP packet as Poppler's pdfinfo reads it (a missing tool fails the test).
QString xmpWithPoppler(const QByteArray &pdf)
{
    const QString program = ledrintest::requiredTool(QStringLiteral("pdfinfo"));
    QTemporaryDir dir;
    if (program.isEmpty() || !dir.isValid())
        return {};
    QFile file(dir.filePath(QStringLiteral("in.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    QProcess p;
    p.start(program, {QStringLiteral("-meta"), file.fileName()});
    p.waitForFinished(ledrintest::hangBoundMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray xmpPdf()
{
    const QByteArray packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"Old producer\""
        " pdf:Keywords=\"old words\"/>\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old title</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>Old author</rdf:li></rdf:Seq></dc:creator>\n"
        "<xmpMM:DocumentID>uuid:kept-id</xmpMM:DocumentID>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n"
        + QByteArray(200, ' ') + "\n<?xpacket end=\"w\"?>";
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int metadata = b.addStream(packet, "<< /Type /Metadata /Subtype /XML >>");
    const int info = b.add("<< /Title (Old title) /Author (Old author) /Producer (Old producer) /Keywords (old words) >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    b.set(page, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + "/Metadata " + ref(metadata) + ">>");
    b.setRoot(catalog);
    QByteArray data = b.data();
    // The builder writes no /Info: add it to the trailer.
    return data.replace("/Root ", "/Info " + ref(info) + "/Root ");
}

} // namespace

// The XMP packet kept the old title after the Info dictionary changed, so
// readers that prefer XMP showed it. It follows the Info entries, keeps what
// else it holds, and loses what Info no longer has.
TEST(KWPDFSaveFaults, XmpFollowsTheDocumentInformation)
{
    auto doc = KWPDFDocument::initWithData(xmpPdf());
    ASSERT_TRUE(doc);
    const QDateTime modified(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    doc->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("New title")},
                                {KWPDFDocumentAuthorAttribute, QStringLiteral("Ada Lovelace")},
                                {KWPDFDocumentProducerAttribute, QStringLiteral("New producer")},
                                {KWPDFDocumentModificationDateAttribute, modified}});
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    ASSERT_FALSE(saved.isEmpty());
    QString output;
    bool available = false;
    const bool clean = PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &output);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(clean) << output.toStdString();
    const QString xmp = xmpWithPoppler(saved);
    if (xmp.isEmpty())
        FAIL() << "pdfinfo is needed to read the XMP back";
    EXPECT_TRUE(xmp.contains(QStringLiteral(">New title</rdf:li>"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral(">Ada Lovelace</rdf:li>"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("New producer"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("2025-03-04T05:06:07"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("uuid:kept-id"))) << xmp.toStdString();
    for (const char *stale : {"Old title", "Old author", "Old producer", "old words"})
        EXPECT_FALSE(xmp.contains(QLatin1String(stale))) << stale;
    EXPECT_TRUE(xmp.contains(QStringLiteral("<?xpacket end=\"w\"?>")));
}

namespace {

// A file whose title, description and author live only in its XMP packet,
// with the dates every save restates (as an element and as an attribute),
// and long enough (a large picture) that a small update is appended to it.
QByteArray xmpOnlyPdf()
{
    const QByteArray packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
        " xmp:MetadataDate=\"2020-01-02T03:04:05Z\">\n"
        "<xmp:ModifyDate>2020-01-02T03:04:05Z</xmp:ModifyDate>\n"
        "</rdf:Description>\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Packet title</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Packet description</rdf:li></rdf:Alt>"
        "</dc:description>\n"
        "<dc:creator><rdf:Seq><rdf:li>Packet author</rdf:li></rdf:Seq></dc:creator>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    RawPdfBuilder b;
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int metadata = b.addStream(packet, "<< /Type /Metadata /Subtype /XML >>");
    const int picture = b.addStream(QByteArray(256 * 256, '\x80'), "<< /Type /XObject /Subtype /Image /Width 256 "
                                                                    "/Height 256 /ColorSpace /DeviceGray "
                                                                    "/BitsPerComponent 8 >>");
    const int content = b.addStream("q 200 0 0 200 0 0 cm /Im1 Do Q");
    const int info = b.add("<< /Producer (A maker) >>");
    b.set(page, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] /Contents " + ref(content)
                    + "/Resources << /XObject << /Im1 " + ref(picture) + ">> >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + "/Metadata " + ref(metadata) + ">>");
    b.setRoot(catalog);
    return b.data().replace("/Root ", "/Info " + ref(info) + "/Root ");
}

} // namespace

// Every save rebuilt the packet from the information and dropped what it
// lacks (a title only the packet held), and an appended save left a
// replaced author readable in the revision below. The packet keeps what
// the information never held; a change that takes a text out of it writes
// the file anew, with no trace of the old text in any revision. The dates
// every save restates are no text taken out: such a save is appended.
TEST(KWPDFSaveFaults, XmpKeepsWhatTheInformationLacksAndLeavesNoReplacedText)
{
    const QByteArray original = xmpOnlyPdf();
    struct Case {
        const char *name;
        QString key, value;
        bool appended;
        const char *gone;
    };
    const Case cases[] = {
        {"keywords added", KWPDFDocumentKeywordsAttribute, QStringLiteral("Added words"), true, nullptr},
        {"author replaced", KWPDFDocumentAuthorAttribute, QStringLiteral("Another author"), false, "Packet author"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(original);
        ASSERT_TRUE(doc);
        // As every save does, the modification date too.
        QVariantMap attributes = doc->documentAttributes();
        attributes.insert(KWPDFDocumentModificationDateAttribute, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
        doc->setDocumentAttributes(attributes);
        doc->setDocumentAttributeForKey(c.key, c.value);
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(saved.startsWith(original), c.appended);
        const QString xmp = xmpWithPoppler(saved);
        for (const QString &kept : {QStringLiteral("Packet title"), QStringLiteral("Packet description"), c.value,
                                    QStringLiteral("2025-03-04T05:06:07")})
            EXPECT_TRUE(xmp.contains(kept)) << kept.toStdString() << "\n" << xmp.toStdString();
        if (c.gone)
            EXPECT_FALSE(saved.contains(c.gone)) << "an earlier revision still holds it";
        else
            EXPECT_TRUE(xmp.contains(QStringLiteral("Packet author"))) << xmp.toStdString();
    }
}

// Each save rewrote the packet's elements under made-up prefixes declared
// beside the packet's own, and after a second save the root declared one
// prefix twice, which no strict XML reader reads. Save after save, the
// elements keep the packet's prefixes.
TEST(KWPDFSaveFaults, XmpKeepsItsPrefixesSaveAfterSave)
{
    QByteArray pdf = xmpPdf();
    for (const char *title : {"First title", "Second title"}) {
        auto doc = KWPDFDocument::initWithData(pdf);
        ASSERT_TRUE(doc);
        doc->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QString::fromLatin1(title)}});
        pdf = doc->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(pdf.isEmpty());
    }
    const QString xmp = xmpWithPoppler(pdf);
    if (xmp.isEmpty())
        FAIL() << "pdfinfo is needed to read the XMP back";
    EXPECT_TRUE(xmp.contains(QStringLiteral(">Second title</rdf:li>"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">")))
        << xmp.toStdString();
}
