// Filters applied on save: the saved copy's images become grey or smaller,
// its text stays text, and the document keeps its own images.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"

#include "convert/RZSaveAccessoryViewController.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZSaveFilter.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QRegularExpression>

namespace {

// A page with a colour picture (shown twice, once through a form) and a
// line of text.
QByteArray pictureAndTextPdf(int side)
{
    // Red rises with x and green with y while blue stays 200. For side 300 the middle pixel has
    // 150 * 255 / 300 = 127 in red and green, so blue alone makes it coloured.
    QByteArray pixels;
    pixels.reserve(side * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.append(char(x * 255 / side)).append(char(y * 255 / side)).append(char(200));
    ledrintest::RawPdfBuilder pdf;
    // The numbers are taken first because the dictionaries name each other in a circle: the page
    // names its parent and the page tree names its kid.
    const int catalog = pdf.reserve(), pages = pdf.reserve(), page = pdf.reserve(), font = pdf.reserve();
    const int image = pdf.addStream(
        pixels, QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %1 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8 >>")
                    .arg(side)
                    .toLatin1());
    // The form names the same image object in resources of its own, so that image is reached along
    // two paths, from the page and through the form.
    const int form = pdf.addStream("q 100 0 0 100 0 0 cm /Im1 Do Q",
                                   QStringLiteral("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                  "/Resources << /XObject << /Im1 %1 0 R >> >> >>")
                                       .arg(image)
                                       .toLatin1());
    // The matrix 300 0 0 300 100 400 puts the picture at x 100 to 400 and y 400 to 700, so its
    // centre is (250, 550), the point the test samples in the drawn page.
    const int content = pdf.addStream("q 300 0 0 300 100 400 cm /Im1 Do Q q 1 0 0 1 420 100 cm /Fm1 Do Q "
                                      "BT /F1 24 Tf 72 72 Td (Text stays text) Tj ET");
    pdf.set(catalog, QStringLiteral("<< /Type /Catalog /Pages %1 0 R >>").arg(pages).toLatin1());
    pdf.set(pages, QStringLiteral("<< /Type /Pages /Kids [%1 0 R] /Count 1 >>").arg(page).toLatin1());
    pdf.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.set(page, QStringLiteral("<< /Type /Page /Parent %1 0 R /MediaBox [0 0 612 792] /Contents %2 0 R "
                                 "/Resources << /Font << /F1 %3 0 R >> /XObject << /Im1 %4 0 R /Fm1 %5 0 R >> >> >>")
                      .arg(pages)
                      .arg(content)
                      .arg(font)
                      .arg(image)
                      .arg(form)
                      .toLatin1());
    pdf.setRoot(catalog);
    return pdf.data();
}

struct ImageLine {
    int width = 0, height = 0;
    QString color;
};

// The images `pdfimages -list` finds.
QList<ImageLine> listImages(const QString &path, bool *ran)
{
    const QString out = securitytest::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}, ran);
    QList<ImageLine> lines;
    // The first two lines are the column heads and a rule of dashes. Output without rows, or no
    // output, gives an empty list.
    for (const QString &line : out.split(QLatin1Char('\n')).mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Type, width, height and colour are columns 2 to 5. The empty piece after the last
        // newline has too few fields and a soft mask has another type, so neither is counted.
        if (f.size() < 6 || f[2] != QLatin1String("image"))
            continue;
        lines.append({f[3].toInt(), f[4].toInt(), f[5]});
    }
    return lines;
}

QString saveWithFilter(const QByteArray &pdf, const QString &filterJson, QString *why)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("filter"));
    ledrintest::writeFile(folder + QStringLiteral("/F.ledrinfilter"), filterJson.toUtf8());
    // The folders are set on the class, not on one document, so they are in place before the
    // accessory is made and emptied again after the save, or a later test would still see this
    // filter.
    RZSaveFilter::setSearchFolders({folder});
    auto document = securitytest::open(pdf);
    auto *accessory = new RZSaveAccessoryViewController(*document);
    document->saving().setSaveAccessory(accessory);
    std::unique_ptr<QFileDialog> panel(accessory->makeSavePanel(nullptr));
    accessory->prepareSavePanel(panel.get());
    QComboBox *popup = accessory->quartzFilterPopup();
    // The filter just written is taken to be the popup's last entry.
    popup->setCurrentIndex(popup->count() - 1);
    // QComboBox sends activated for a user's choice but not for setCurrentIndex, so it is sent by
    // hand for the accessory to notice the choice.
    emit popup->activated(popup->currentIndex());
    const QString path = securitytest::save(*document, why);
    RZSaveFilter::setSearchFolders({});
    // The document's own picture is untouched.
    const QByteArray again = document->pdfDocument()->dataRepresentationForUpdatedDocument();
    EXPECT_TRUE(again.contains("/DeviceRGB"));
    return path;
}

} // namespace

TEST(SaveFilter, GreyAndDownsamplingChangeTheSavedImagesOnly)
{
    const QByteArray pdf = pictureAndTextPdf(300);
    // The picture is square, so width is the expected height as well. In the last case 11 inches
    // at 600 pixels per inch allow 6600, far above 300.
    struct Case {
        const char *filter;
        int width;
        const char *color;
    } cases[] = {
        {R"({"name": "G", "grey": true})", 300, "gray"},
        // Letter's long side is 11 inches: 20 pixels per inch allow 220.
        {R"({"name": "D", "maxPixelsPerInch": 20})", 220, "rgb"},
        {R"({"name": "B", "grey": true, "maxPixelsPerInch": 20})", 220, "gray"},
        // Already small enough: kept.
        {R"({"name": "K", "maxPixelsPerInch": 600})", 300, "rgb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        QString why;
        const QString path = saveWithFilter(pdf, QString::fromUtf8(c.filter), &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        bool ran = false;
        const QList<ImageLine> images = listImages(path, &ran);
        if (!ran)
            FAIL() << "pdfimages is needed";
        // Shown twice, on the page and through the form: one image object.
        ASSERT_EQ(images.size(), 2);
        for (const ImageLine &image : images) {
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.width);
            EXPECT_EQ(image.color, QString::fromLatin1(c.color));
        }
        const QString text = securitytest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Text stays text"))) << text.toStdString();
        bool qpdf = false;
        QString output;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(securitytest::readFile(path), {}, &qpdf, &output) || !qpdf)
            << output.toStdString();
        const QString drawn = ledrintest::makeTempDir(QStringLiteral("draw")) + QStringLiteral("/p.png");
        // This tells that mutool ran to a normal exit, not that it drew. A draw ending with an
        // error code leaves it true, and the check for a null image catches that.
        bool mutool = false;
        securitytest::run(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                     drawn, path},
                          &mutool);
        EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
        if (mutool) {
            const QImage page(drawn);
            ASSERT_FALSE(page.isNull());
            // The picture's middle is grey only with the grey filter.
            const QColor middle = page.pixelColor(page.width() * 250 / 612, page.height() * (792 - 550) / 792);
            // The sampled row comes from 792 - 550 = 242 because PDF counts y from the bottom and
            // an image from the top. Without the grey filter blue is near 200 against 127 in the
            // other two.
            const bool grey = middle.red() == middle.green() && middle.green() == middle.blue();
            EXPECT_EQ(grey, QByteArray(c.color) == "gray");
        }
    }
}

TEST(SaveFilter, AFilterNeedsOwnerRightsOnAProtectedDocument)
{
    // The user password is empty, so the file opens without one, but then the reader does not hold
    // the owner's rights.
    const QByteArray protectedPdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        pictureAndTextPdf(50), QString(), QStringLiteral("Own3r!"), 128, true, {QStringLiteral("--modify=none")});
    if (protectedPdf.isEmpty())
        FAIL() << "qpdf is needed";
    auto document = securitytest::open(protectedPdf);
    // A script or a stale panel naming a filter anyway.
    struct Naming : RZSaveAccessory {
        QString path;
        int saveFormat() const override { return 1; }
        // The accessory claims a verified password and keeps the encryption, so its answers give
        // no ground for a refusal; that has to come from the document's rights.
        bool passwordVerified() const override { return true; }
        bool encryptionVerificationFails() const override { return false; }
        int encryptionTypeSetting() const override { return KeepEncryption; }
        void setEncryptionTypeSetting(int) override {}
        QString quartzFilterPath() const override { return path; }
    } naming;
    const QString folder = ledrintest::makeTempDir(QStringLiteral("filter"));
    naming.path = folder + QStringLiteral("/G.ledrinfilter");
    ledrintest::writeFile(naming.path, R"({"grey": true})");
    document->saving().setSaveAccessory(&naming);
    QString why;
    EXPECT_TRUE(securitytest::save(*document, &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    // The accessory is a local declared after the document and so is destroyed before it; the
    // document must let go of the pointer first.
    document->saving().setSaveAccessory(nullptr);
}
