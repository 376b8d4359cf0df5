/*
 * Makes input files for the import tests and reads the text back from a PDF. TIFFs go through
 * libtiff and a temporary file on disk, while EPS and zip data are put together in memory.
 * minimalDocx fills in three XML parts and hands them to storedZip, which writes the archive field
 * by field with checksums from crc32. Where a step can fail, the result is empty or false, so a
 * test has to check it before relying on the bytes.
 */
#include "ImportFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryFile>

#include <tiffio.h>

namespace importtest {

QByteArray multiPageTiff(const QList<TiffPage> &pages)
{
    // Supplies a unique name for libtiff to open, which is why it is closed at once. It has to
    // stay in scope until the bytes are read back, because its destructor deletes the file.
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.close();
    TIFF *tif = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!tif)
        return {};
    for (const TiffPage &page : pages) {
        const QImage &image = page.image;
        // Formats other than these two are written as RGB with three 8-bit samples, so such an
        // image must hold packed 3-byte pixels.
        const bool mono = image.format() == QImage::Format_Mono;
        const bool grey = image.format() == QImage::Format_Grayscale8;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(mono ? 1 : 8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(mono || grey ? 1 : 3));
        // Qt's mono bitmaps hold 1 for the second colour of their table: white here.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     uint16_t(mono && page.minIsWhite ? PHOTOMETRIC_MINISWHITE
                              : mono || grey          ? PHOTOMETRIC_MINISBLACK
                                                      : PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // Inverting this copy leaves the caller's image alone. With MINISWHITE a stored 0 means
        // white, so the bits are flipped to keep the picture the same: black, index 0 in the
        // colour table, is stored as 1.
        QImage rows = image;
        if (mono && page.minIsWhite)
            rows.invertPixels();
        for (int y = 0; y < rows.height(); ++y) {
            // Qt pads rows to a multiple of four bytes, but libtiff takes just what the width
            // needs: 101 of the 104 bytes of a 101-pixel grey row.
            if (TIFFWriteScanline(tif, rows.scanLine(y), uint32_t(y), 0) < 0) {
                TIFFClose(tif);
                return {};
            }
        }
        // Ends this page and begins an empty directory, so the next page must set its tags again.
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return {};
        }
    }
    TIFFClose(tif);
    // Has to come after TIFFClose, which writes out what libtiff still holds.
    QFile written(file.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

namespace {

// The CRC-32 that zip uses, worked out bit by bit without a table. Empty data gives 0, the
// inverted starting value.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // The cast keeps a negative char from spreading its sign into the upper bits.
        crc ^= quint8(c);
        // If the low bit is set, 0u - 1u is all ones and the polynomial is mixed in; otherwise the
        // mask is 0 and the value is only shifted.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray storedZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    // Filled in one pass: headers and data go straight to `zip`, while the matching directory
    // records gather in `central` and are appended last.
    QByteArray zip;
    QBuffer buffer(&zip);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // QDataStream is big-endian by default, but zip fields are little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    QByteArray central;
    QDataStream dir(&central, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);
    for (const auto &[name, data] : entries) {
        const QByteArray fileName = name.toUtf8();
        // Taken before the header is written, since the directory record must point at its start.
        // After an entry `a` of 5 bytes at offset 0, the next one starts at 30 + 1 + 5 = 36.
        const quint32 offset = quint32(buffer.pos());
        const quint32 crc = crc32(data);
        // The data size appears twice, as packed and unpacked size, which are equal for a stored
        // entry.
        out << quint32(0x04034b50) << quint16(20) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21)
            << crc << quint32(data.size()) << quint32(data.size()) << quint16(fileName.size()) << quint16(0);
        // Written raw because << would put a length in front of the bytes.
        out.writeRawData(fileName.constData(), int(fileName.size()));
        out.writeRawData(data.constData(), int(data.size()));
        dir << quint32(0x02014b50) << quint16(20) << quint16(20) << quint16(0) << quint16(0) << quint16(0)
            << quint16(0x21) << crc << quint32(data.size()) << quint32(data.size()) << quint16(fileName.size())
            << quint16(0) << quint16(0) << quint16(0) << quint16(0) << quint32(0) << offset;
        dir.writeRawData(fileName.constData(), int(fileName.size()));
    }
    // Must be read before the directory is appended, as the end record needs the position where it
    // starts.
    const quint32 centralOffset = quint32(buffer.pos());
    out.writeRawData(central.constData(), int(central.size()));
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(entries.size()) << quint16(entries.size())
        << quint32(central.size()) << centralOffset << quint16(0);
    return zip;
}

QByteArray minimalDocx(const QString &text)
{
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // Without the escaping, an ampersand or angle bracket in `text` would break the XML.
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p></w:body></w:document>";
    return storedZip({{QStringLiteral("[Content_Types].xml"), types},
                      {QStringLiteral("_rels/.rels"), rels},
                      {QStringLiteral("word/document.xml"), document}});
}

// The text starts 10 points from the left at half the height, rounded down (101 gives 50). It goes
// unescaped into a PostScript string, so it must be Latin-1 with balanced parentheses and no
// backslash.
QByteArray epsWithText(const QString &text, int width, int height)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + QByteArray::number(width) + ' '
        + QByteArray::number(height) + "\n%%EndComments\n/Helvetica findfont 20 scalefont setfont\n"
        + "10 " + QByteArray::number(height / 2) + " moveto (" + text.toLatin1() + ") show\nshowpage\n%%EOF\n";
}

// For an executable the permissions are replaced, not added to: the owner may read, write and run
// it. Failing to set them counts as failure even though the data is written.
bool writeFile(const QString &path, const QByteArray &data, bool executable)
{
    return ledrintest::writeFile(path, data)
        && (!executable || QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Pages are joined with no separator, so "one" and "two" give "onetwo". Data that does not open as
// a PDF gives an empty string, just like a PDF without text.
QString pdfText(const QByteArray &pdf)
{
    const KWPDFDocument::Ptr document = KWPDFDocument::initWithData(pdf);
    if (!document)
        return {};
    QString text;
    for (int i = 0; i < document->pageCount(); ++i)
        text += document->pageAtIndex(i)->pageString();
    return text;
}

} // namespace importtest
