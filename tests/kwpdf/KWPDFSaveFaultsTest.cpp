// Files that saved wrongly or not at all: each fixture is built here.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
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
        QString output;
        bool available = false;
        const bool clean = PdfFixtureBuilder::qpdfCheck(saved, QStringLiteral("u"), &available, &output);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(clean) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
        // A second save of the saved file (its encryption kept) stays clean too.
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        ASSERT_TRUE(reread->unlockWithPassword(QStringLiteral("o")));
        EXPECT_EQ(reread->pageAtIndex(0)->pageString(), QString());
        EXPECT_EQ(reread->pageAtIndex(1)->pageString(), QStringLiteral("kept words"));
        const QByteArray again = reread->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(again.isEmpty());
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(again, QStringLiteral("u"), nullptr, &output));
        EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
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
