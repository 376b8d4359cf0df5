/*
 * Builds test documents in memory, takes them through a save and a fresh read, and measures what
 * an object draws. Both ways to get a document end in open(), so a test works on what was read
 * from PDF bytes. The image from appearanceImage() can go straight to inkedPixels(), which gives 0
 * for a null image because its loops do not run.
 */
#include "StrokeTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "support/PdfFixtureBuilder.h"

namespace stroketest {

namespace {

std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

} // namespace

std::unique_ptr<RZPDFDocument> blankDocument(const QSizeF &size)
{
    ledrintest::PdfFixtureBuilder builder;
    ledrintest::PdfFixtureBuilder::Page page;
    page.size = size;
    builder.addPage(page);
    return open(builder.data());
}

std::unique_ptr<RZPDFDocument> saveAndReopen(RZPDFDocument &document, QByteArray *saved)
{
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("application/pdf"), nullptr);
    if (!data)
        return nullptr;
    // The bytes are handed out before the reopening, so a caller still has them when the result is
    // null.
    if (saved)
        *saved = *data;
    return open(*data);
}

QImage appearanceImage(const RZPDFImprint &object, double scale)
{
    const auto engine = object.pdfImprint();
    const auto appearance = engine ? engine->document() : nullptr;
    if (!appearance || appearance->pageCount() < 1)
        return {};
    return appearance->pageAtIndex(0)->image(scale, false).convertToFormat(QImage::Format_RGB32);
}

// A grey value of 200 or more counts as blank, which leaves out the pale edge pixels of smoothed
// lines.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++count;
    return count;
}

} // namespace stroketest
