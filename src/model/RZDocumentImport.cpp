/*
 * Brings other file formats into PDF: it picks a route for a type, has Word and PostScript input
 * converted by outside programs, and builds the PDF for pictures itself. The conversions come in
 * pairs, one that returns at once and reports through a completion, and one that waits; both kinds
 * end in a shared helper that takes either a path or data. Pictures are decoded one bitmap at a
 * time, and each becomes a page added at the end of a new engine document, which is written out
 * once at the end. A fixed table then tells which standard page size an oversized scan should be
 * reduced to.
 */
#include "model/RZDocumentImport.h"

#include "foundation/RZLocalizedString.h"
#include "foundation/RZNumber.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZDocumentTypes.h"
#include "graphics/RZImageRep.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QList>

#include <cmath>

using ledrin::EncapsulatedPostScriptType;

using platform::Error;

namespace {

constexpr double InchesPerMeter = 39.37007874015748;

// Bitmaps keep their resolution as whole dots per meter, which turns 72 dpi
// into 72.009: a resolution that close to a whole number of dots per inch is
// taken as that number, so a 612-pixel scan at 72 dpi is 612 points wide.
double pointsFor(int pixels, int dotsPerMeter)
{
    // Without a resolution one pixel counts as one point, which also keeps the division below from
    // meeting a zero.
    if (dotsPerMeter <= 0)
        return pixels;
    // 300 dpi is stored as 11811 dots per meter, comes back as 299.9994 and is rounded, so 2550
    // pixels make 612 points. 4000 dots per meter are 101.6 dpi, too far from a whole number, and
    // stay so: 1016 pixels make 720 points.
    double dpi = dotsPerMeter / InchesPerMeter;
    if (std::abs(dpi - std::round(dpi)) < 0.05)
        dpi = std::round(dpi);
    return pixels * 72.0 / dpi;
}

// Each axis uses its own resolution, so a scan of 1700 x 1100 pixels at 200 x 100 dpi gets a page
// of 612 x 792 points and keeps its proportions.
QSizeF pageSizeFor(const QImage &image)
{
    return QSizeF(pointsFor(image.width(), image.dotsPerMeterX()), pointsFor(image.height(), image.dotsPerMeterY()));
}

// The entries common to pictures and soft masks; callers append Decode or SMask. Width, height and
// depth must describe exactly the bytes put in the stream, which carry no row marks of their own.
KWPDFObject::Entries imageDictionary(const QImage &image, const char *colorSpace, int bitsPerComponent)
{
    return {{"Type", KWPDFMakeName(QStringLiteral("XObject"))},
            {"Subtype", KWPDFMakeName(QStringLiteral("Image"))},
            {"Width", KWPDFMakeInteger(image.width())},
            {"Height", KWPDFMakeInteger(image.height())},
            {"ColorSpace", KWPDFMakeName(QString::fromLatin1(colorSpace))},
            {"BitsPerComponent", KWPDFMakeInteger(bitsPerComponent)}};
}

// The rows of an image without the padding QImage keeps at their ends.
QByteArray packedRows(const QImage &image, qsizetype bytesPerRow)
{
    // QImage aligns rows to 4 bytes, PDF to one: a row of 10 RGB pixels is 30 bytes in the stream
    // but 32 in memory, and the 2 extra would shift every row after the first.
    QByteArray bytes;
    bytes.reserve(bytesPerRow * image.height());
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), bytesPerRow);
    return bytes;
}

// The two colors may stand in either order. The comparison includes alpha, so a table with a
// transparent entry does not pass, nor does a 1-bit image in two other colors; those go on to the
// grey or RGB branches.
bool isBlackAndWhite(const QImage &image)
{
    const QList<QRgb> table = image.colorTable();
    const auto pure = [](QRgb c) { return c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255); };
    return table.size() == 2 && pure(table[0]) && pure(table[1]) && table[0] != table[1];
}

// The bitmap as an image object of the document, in its own depth: 1-bit,
// grey or RGB, with its transparency as a soft mask; answers the object's
// number, or -1.
int addImageObject(KWPDFDocument &document, const QImage &bitmap)
{
    if (bitmap.depth() == 1 && isBlackAndWhite(bitmap)) {
        // Format_Mono puts the leftmost pixel in the highest bit, as PDF reads it; a bitmap in the
        // LSB format would otherwise have each group of eight pixels reversed.
        const QImage mono = bitmap.convertToFormat(QImage::Format_Mono);
        KWPDFObject::Entries dictionary = imageDictionary(mono, "DeviceGray", 1);
        if (qGray(mono.color(0)) == 255) // 0 is white: swap the sense of the bits
            dictionary.emplace_back("Decode", KWPDFMakeArray({KWPDFMakeInteger(1), KWPDFMakeInteger(0)}));
        // Rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes a row.
        return document.setObject(
            KWPDFMakeStreamByDeflatingWithID(packedRows(mono, (mono.width() + 7) / 8), dictionary, 0), 0);
    }
    // A format with an alpha channel is kept out because this branch writes no soft mask and would
    // drop the transparency.
    if (bitmap.isGrayscale() && !bitmap.hasAlphaChannel()) {
        const QImage grey = bitmap.convertToFormat(QImage::Format_Grayscale8);
        return document.setObject(KWPDFMakeStreamByDeflatingWithID(packedRows(grey, grey.width()),
                                                                   imageDictionary(grey, "DeviceGray", 8), 0),
                                  0);
    }
    KWPDFObject::Entries dictionary;
    QByteArray rgb;
    if (rzimagerep::reallyHasAlpha(bitmap)) {
        // RGBA8888 has its bytes in the order R, G, B, A on every platform and its colors not
        // multiplied by alpha. That is what a soft mask without a Matte entry expects;
        // premultiplied colors would be darkened twice.
        const QImage rgba = bitmap.convertToFormat(QImage::Format_RGBA8888);
        QByteArray alpha;
        rgb.reserve(qsizetype(rgba.width()) * rgba.height() * 3);
        alpha.reserve(qsizetype(rgba.width()) * rgba.height());
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar *p = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x, p += 4) {
                rgb.append(reinterpret_cast<const char *>(p), 3);
                alpha.append(char(p[3]));
            }
        }
        // The mask is stored first, since the picture's dictionary refers to it by its object
        // number.
        const int mask = document.setObject(
            KWPDFMakeStreamByDeflatingWithID(alpha, imageDictionary(rgba, "DeviceGray", 8), 0), 0);
        if (mask < 0)
            return -1;
        dictionary = imageDictionary(rgba, "DeviceRGB", 8);
        dictionary.emplace_back("SMask", KWPDFMakeReference(mask));
    } else {
        const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB888);
        rgb = packedRows(opaque, qsizetype(opaque.width()) * 3);
        dictionary = imageDictionary(opaque, "DeviceRGB", 8);
    }
    return document.setObject(KWPDFMakeStreamByDeflatingWithID(rgb, dictionary, 0), 0);
}

// Adds a page of the bitmap's size in points with the bitmap filling it.
// Written through the engine rather than QPdfWriter, which rounds page sizes
// to whole points and widens every bitmap to RGB.
bool appendImagePage(KWPDFDocument &document, const QImage &bitmap)
{
    // A failure can leave a blank page or loose objects in the document. The caller then has to
    // discard the whole document, as makePDFDataFromImageData does.
    const QSizeF size = pageSizeFor(bitmap);
    const std::shared_ptr<KWPDFPage> page = document.insertBlankPage(document.pageCount(), size);
    const int image = page ? addImageObject(document, bitmap) : -1;
    if (image < 0)
        return false;
    // PDF draws an image into a unit square, so the matrix stretches it over the page: 612 0 0 792
    // 0 0 for a Letter page. The name Im0 must be the one entered under XObject in the resources
    // below.
    const QByteArray content = "q\n" + rznumber::pdfOperand(size.width()) + " 0 0 "
        + rznumber::pdfOperand(size.height()) + " 0 0 cm\n/Im0 Do\nQ\n";
    const int contents = document.setObject(KWPDFMakeStreamByDeflatingWithID(content, {}, 0), 0);
    KWPDFObject dictionary = page->pageDictionary();
    if (contents < 0 || !dictionary.isValid())
        return false;
    dictionary.addEntriesFromDictionary(
        {{"Contents", KWPDFMakeReference(contents)},
         {"Resources",
          KWPDFMakeDictionary({{"XObject", KWPDFMakeDictionary({{"Im0", KWPDFMakeReference(image)}})}})}},
        {});
    // Stored under the page's own object number, so that the page tree's reference to the page now
    // leads to the filled dictionary.
    return document.setObject(dictionary, page->pageObjectNumber()) >= 0;
}

} // namespace

// The type may be a MIME type or one of the document type names. The data is looked at for
// Illustrator files alone. Image is the catch-all: an unknown type ends there, and
// makePDFDataFromImageData answers nullopt if no image reader takes it.
RZDocumentImport::Route RZDocumentImport::routeForType(const QString &type, const QByteArray &data)
{
    const QString name = RZDocumentTypes::typeForMimeType(type);
    if (name == PDFType || name == LocalizedPDFType)
        return Route::PDF;
    if (name == IllustratorType) {
        // Illustrator files are PDF inside, except the old PostScript-based ones.
        return RZDocumentTypes::isPostScriptData(data) && !RZDocumentTypes::isPDFData(data) ? Route::PostScript
                                                                                            : Route::PDF;
    }
    if (RZDocumentTypes::isPostScriptType(name))
        return Route::PostScript;
    if (RZDocumentTypes::isWordDocumentType(name))
        return Route::Word;
    return Route::Image;
}

// Names the format for a converter that gets bare data. Types not listed end as "ps", so a further
// Word type needs its own case here.
QString RZDocumentImport::fileExtensionForType(const QString &type)
{
    const QString name = RZDocumentTypes::typeForMimeType(type);
    if (name == Word97Type)
        return QStringLiteral("doc");
    if (name == Word2007Type)
        return QStringLiteral("docx");
    if (name == Word2003Type || name == PublicXMLType)
        return QStringLiteral("xml");
    if (name == EncapsulatedPostScriptType)
        return QStringLiteral("eps");
    if (name == IllustratorType)
        return QStringLiteral("ai");
    return QStringLiteral("ps");
}

// --- Outside converters -------------------------------------------------------------

namespace {

// One of path and data must be set; the path wins if both are. The type matters for data alone,
// where it gives the extension.
QPointer<RZExternalConverter> startConversion(RZExternalConverter::Kind kind, const QString *path,
                                              const QByteArray *data, const QString &type, QObject *context,
                                              RZDocumentImport::Completion completion)
{
    // Owned by the context so that closing the document stops the program;
    // without one by the application, so that quitting stops it.
    auto *converter = new RZExternalConverter(kind, context ? context : QCoreApplication::instance());
    // Guarded because the context may delete the converter first; the lambda then finds null
    // instead of a dangling pointer.
    QPointer<RZExternalConverter> guard(converter);
    auto done = [guard, completion = std::move(completion)](const QByteArray &pdf, const Error &error) {
        // deleteLater rather than delete, since the converter may itself be making this call and
        // must be able to return from it.
        if (guard)
            guard->deleteLater();
        if (completion)
            completion(pdf, error);
    };
    if (path)
        converter->convertFile(*path, std::move(done));
    else
        converter->convertData(*data, RZDocumentImport::fileExtensionForType(type), std::move(done));
    // Turns null by itself once the converter is deleted, so a caller can keep it without owning
    // the converter.
    return guard;
}

// The converter lives on the stack for the length of the call, so it needs neither a context nor
// the clean-up that startConversion arranges.
QByteArray convertAndWait(RZExternalConverter::Kind kind, const QString *path, const QByteArray *data,
                          const QString &type, Error *error)
{
    RZExternalConverter converter(kind);
    return path ? converter.convertFileAndWait(*path, error)
                : converter.convertDataAndWait(*data, RZDocumentImport::fileExtensionForType(type), error);
}

} // namespace

// The type is left empty because an extension is worked out only for data.
QPointer<RZExternalConverter> RZDocumentImport::makePDFDataFromWordDocumentFile(const QString &path,
                                                                               QObject *context,
                                                                               Completion completion)
{
    return startConversion(RZExternalConverter::Kind::LibreOffice, &path, nullptr, {}, context,
                           std::move(completion));
}

QPointer<RZExternalConverter> RZDocumentImport::makePDFDataFromWordDocumentData(const QByteArray &data,
                                                                               const QString &type,
                                                                               QObject *context,
                                                                               Completion completion)
{
    return startConversion(RZExternalConverter::Kind::LibreOffice, nullptr, &data, type, context,
                           std::move(completion));
}

QByteArray RZDocumentImport::makePDFDataFromWordDocumentFile(const QString &path, Error *error)
{
    return convertAndWait(RZExternalConverter::Kind::LibreOffice, &path, nullptr, {}, error);
}

QByteArray RZDocumentImport::makePDFDataFromWordDocumentData(const QByteArray &data, const QString &type,
                                                             Error *error)
{
    return convertAndWait(RZExternalConverter::Kind::LibreOffice, nullptr, &data, type, error);
}

QPointer<RZExternalConverter> RZDocumentImport::makePDFDataFromPostScriptFile(const QString &path, QObject *context,
                                                                             Completion completion)
{
    return startConversion(RZExternalConverter::Kind::Ghostscript, &path, nullptr, {}, context,
                           std::move(completion));
}

QPointer<RZExternalConverter> RZDocumentImport::makePDFDataFromPostScriptData(const QByteArray &data,
                                                                             const QString &type, QObject *context,
                                                                             Completion completion)
{
    return startConversion(RZExternalConverter::Kind::Ghostscript, nullptr, &data, type, context,
                           std::move(completion));
}

QByteArray RZDocumentImport::makePDFDataFromPostScriptFile(const QString &path, Error *error)
{
    return convertAndWait(RZExternalConverter::Kind::Ghostscript, &path, nullptr, {}, error);
}

QByteArray RZDocumentImport::makePDFDataFromPostScriptData(const QByteArray &data, const QString &type,
                                                           Error *error)
{
    return convertAndWait(RZExternalConverter::Kind::Ghostscript, nullptr, &data, type, error);
}

// --- Images --------------------------------------------------------------------------

namespace {

// Whether a picture of this size and format is larger than Qt decodes in
// memory (its allocation limit).
bool pastDecodingLimit(QSize size, QImage::Format format)
{
    // The limit is in megabytes, and the shift makes it bytes: 256 becomes 268435456. Zero means
    // that Qt sets no limit, so nothing is past it.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    if (!size.isValid() || limit <= 0)
        return false;
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // 10000 x 10000 pixels at 32 bits need 400000000 bytes and are past a limit of 256 megabytes;
    // at 8 bits they need 100000000 and are not. The first factor is widened to 64 bits before
    // multiplying, as the product would soon overflow an int.
    return qint64(size.width()) * size.height() * std::max(bits, 1) / 8 > limit;
}

} // namespace

// Three outcomes: nullopt when no bitmap could be read, PDF bytes when it worked, and the blank
// page, or empty bytes without a callback, when a picture was read but could not be written. The
// error is not touched when no reader recognizes the data.
std::optional<QByteArray> RZDocumentImport::makePDFDataFromImageData(const QByteArray &data,
                                                                     const std::function<QByteArray()> &blankPage,
                                                                     Error *error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    // The size is known only before a failed read.
    QSize tooLarge;
    const auto read = [&reader, &tooLarge] {
        const QSize size = reader.size();
        const QImage::Format format = reader.imageFormat();
        QImage image = reader.read();
        // With several failed bitmaps the last size past the limit stays, and it is used only if
        // none could be read.
        if (image.isNull() && pastDecodingLimit(size, format))
            tooLarge = size;
        return image;
    };
    // Several bitmaps in one file are pages (TIFF); the frames of an animation are not.
    const int count = reader.supportsAnimation() ? 1 : reader.imageCount();
    const KWPDFDocument::Ptr document = KWPDFDocument::emptyDocument();
    bool readAny = false;
    // Without an engine document the reading still goes on, so that a damaged picture gets its
    // error and a readable one ends in the blank page.
    bool written = document != nullptr;
    // QImageReader answers 0 for formats that cannot tell their count; those take the single read
    // below.
    if (count > 1) {
        // One bitmap in memory at a time: scans run to hundreds of pages.
        for (int i = 0; i < count && reader.jumpToImage(i); ++i) {
            // An unreadable bitmap is skipped and the others are kept: five with a bad third one
            // make four pages.
            const QImage bitmap = read();
            if (bitmap.isNull())
                continue;
            readAny = true;
            // After one page fails no more are added, and the PDF is given up as a whole rather
            // than returned with pages lacking.
            written = written && appendImagePage(*document, bitmap);
        }
    } else {
        const QImage image = read();
        readAny = !image.isNull();
        // The color adjustment gets the original data as well as the bitmap. It is applied to
        // single pictures, not to the pages of a multi-page file.
        written = written && readAny
            && appendImagePage(*document, rzimagerep::colorAdjustedImageRepFromData(image, data));
    }
    if (!readAny) {
        // Tested before damage, since a picture over the limit also comes back null and would be
        // reported as corrupt.
        if (tooLarge.isValid()) {
            Error::assign(error, Error(RZDocumentImportErrorDomain, Error::FileReadTooLarge,
                                       RZLocalizedString(QStringLiteral("The picture is too large to open.")),
                                       RZLocalizedString(QStringLiteral("It measures %1 × %2 pixels; pictures "
                                                                        "of up to %3 megabytes in memory open."))
                                           .arg(tooLarge.width())
                                           .arg(tooLarge.height())
                                           .arg(QImageReader::allocationLimit())));
        } else if (!RZDocumentTypes::isPDFData(data)) {
            // A picture by its first bytes that does not decode is a
            // damaged picture (cut short, say), not a PDF that failed to open.
            Error::assign(error, Error(RZDocumentImportErrorDomain, Error::FileReadCorruptFile,
                                       RZLocalizedString(QStringLiteral("The picture is damaged or incomplete.")),
                                       reader.errorString()));
        }
        return std::nullopt;
    }
    const QByteArray pdf = written ? document->dataRepresentationForUpdatedDocument() : QByteArray();
    if (!pdf.isEmpty())
        return pdf;
    return blankPage ? blankPage() : QByteArray();
}

// --- Large scans ----------------------------------------------------------------------

const std::array<RZDocumentImport::ScanReductionRow, 8> &RZDocumentImport::scanReductionRows()
{
    // Letter, A4, Legal, Letter width with A4 height; then the same turned.
    static const std::array<ScanReductionRow, 8> rows{{
        {918, 77, QSizeF(612, 792)},
        {892.913330078125, 70, QSizeF(595.2755737304688, 841.8898315429688)},
        {918, 60, QSizeF(612, 1008)},
        {918, 72, QSizeF(612, 841.8898315429688)},
        {1188, 129, QSizeF(792, 612)},
        {1262.834716796875, 141, QSizeF(841.8898315429688, 595.2755737304688)},
        {1512, 164, QSizeF(1008, 612)},
        {918, 137, QSizeF(841.8898315429688, 612)},
    }};
    // Built once and shared, so callers get a reference that stays valid.
    return rows;
}

int RZDocumentImport::scanRatio(const QSizeF &documentSize)
{
    // Width over height in percent. A height of zero gives an infinity or NaN here, which the
    // check below turns into 0, a ratio no row has.
    const float ratio = float(documentSize.width() / documentSize.height());
    const float percent = ratio * 100.0f;
    // Empty or absurd sizes match no row.
    if (!std::isfinite(percent) || std::abs(percent) > 1e6f)
        return 0;
    // Cut off, not rounded, and the table's ratios are made the same way: Letter is 77.27 and
    // gives 77, A4 is 70.7 and gives 70.
    return int(percent);
}

std::optional<QSizeF> RZDocumentImport::scanReductionTargetSize(const QSizeF &documentSize)
{
    // A scan of 2550 x 3300 has ratio 77 and is wider than 918, so it gets 612 x 792. One of 900 x
    // 1165 has the same ratio but is too narrow, and 1000 x 1280 has 78, which no row lists; both
    // give nullopt.
    const int ratio = scanRatio(documentSize);
    for (const ScanReductionRow &row : scanReductionRows()) {
        // The ratios in the table all differ, so at most one row can match and their order does
        // not matter. A width equal to the bound is not reduced.
        if (documentSize.width() > row.widthAbove && ratio == row.ratio)
            return row.target;
    }
    return std::nullopt;
}
