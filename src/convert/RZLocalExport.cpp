#include "convert/RZLocalExport.h"

#include "foundation/KWModuleLoader.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFPage.h"
#include "model/RZTIFFEncoder.h"
#include "model/RZTIFFWriter.h"
#include "platform/Bundle.h"
#include "platform/FileWriting.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

using platform::Error;

namespace {

Error exportError(const QString &reason = {})
{
    return Error(RZLocalExportErrorDomain, Error::FileWriteUnknown,
                 RZLocalizedString(QStringLiteral("The document could not be exported.")), reason);
}

bool writeData(const QString &path, const QByteArray &data, Error *error)
{
    QString why;
    if (platform::FileWriting::replaceFile(path, {data}, &why))
        return true;
    Error::assign(error, exportError(why));
    return false;
}

// The TIFF library's file writer, loaded now; null without the library.
std::unique_ptr<RZTIFFEncoder> tiffFileEncoder(const QString &path)
{
    const auto make = KWModuleLoader::function<RZTIFFEncoder *(const char *)>(
        QStringLiteral("tiff"), "ledrin_tiff_file_encoder", QStringLiteral("Writing TIFF images"));
    return std::unique_ptr<RZTIFFEncoder>(make ? make(QFile::encodeName(path).constData()) : nullptr);
}

// Holds the document's export flag (which keeps autosave away) while it lives.
class PerformingExport {
public:
    explicit PerformingExport(RZPDFDocument &document) : m_document(document) { document.setPerformingExport(true); }
    ~PerformingExport() { m_document.setPerformingExport(false); }

private:
    RZPDFDocument &m_document;
};

} // namespace

int RZLocalExport::bitsPerPixel(int colorMode)
{
    return colorMode == OneBit ? 1 : colorMode == Grayscale ? 8 : 32;
}

QString RZLocalExport::extension(int tag)
{
    switch (tag) {
    case TIFF: return QStringLiteral("tiff");
    case JPEG: return QStringLiteral("jpg");
    case PNG: return QStringLiteral("png");
    case PlainText: return QStringLiteral("txt");
    case RichText: return QStringLiteral("rtf");
    case FlattenedPDF: return QStringLiteral("pdf");
    default: return {};
    }
}

QString RZLocalExport::mimeType(int tag)
{
    switch (tag) {
    case TIFF: return QStringLiteral("image/tiff");
    case JPEG: return QStringLiteral("image/jpeg");
    case PNG: return QStringLiteral("image/png");
    case PlainText: return QStringLiteral("text/plain");
    case RichText: return QStringLiteral("text/rtf");
    case FlattenedPDF: return QStringLiteral("application/pdf");
    default: return {};
    }
}

QString RZLocalExport::pageFileName(int pageNumber, const QString &extension)
{
    return QStringLiteral("Page %1.%2").arg(pageNumber, 4, 10, QLatin1Char('0')).arg(extension);
}

QString RZLocalExport::temporaryPath(bool folder)
{
    QString id = platform::Bundle::mainBundle().bundleIdentifier();
    if (id.isEmpty())
        id = QStringLiteral("ledrin");
    // Made here, not only named: nobody else can put a link in its place.
    const QString pathTemplate = QDir(QDir::tempPath()).filePath(id + QStringLiteral(".exportXXXXXXXX"));
    if (folder) {
        QTemporaryDir made(pathTemplate);
        made.setAutoRemove(false);
        return made.isValid() ? made.path() : QString();
    }
    QTemporaryFile made(pathTemplate);
    made.setAutoRemove(false);
    return made.open() ? made.fileName() : QString();
}

QString RZLocalExport::unusedPath(const QString &pathTemplate)
{
    // A file claims the unique name, then gives it up so that a file or a
    // folder can be put there.
    QTemporaryFile claim(pathTemplate);
    claim.setAutoRemove(false);
    if (!claim.open())
        return {};
    const QString path = claim.fileName();
    claim.close();
    QFile::remove(path);
    return path;
}

std::optional<RZLocalExport::Result> RZLocalExport::run(RZPDFDocument &document, const Options &options,
                                                        platform::Progress *progress, Error *error)
{
    const int tag = options.tag;
    const QString ext = extension(tag);
    if (ext.isEmpty()) {
        Error::assign(error, exportError());
        return std::nullopt;
    }
    const PerformingExport performing(document);
    const bool folder = isImageFormat(tag) && (options.separateFiles || !supportsSingleFile(tag));
    Result result{temporaryPath(folder), folder, mimeType(tag), ext};
    if (result.path.isEmpty()) {
        Error::assign(error, exportError());
        return std::nullopt;
    }
    // Whatever a stopped or failed export wrote goes again.
    const auto discard = [&result] {
        if (result.folder)
            QDir(result.path).removeRecursively();
        else
            QFile::remove(result.path);
    };
    const int count = document.pageCount();
    bool stopped = false;
    const auto pageDone = [&](int done) {
        if (progress) {
            progress->setCountOfTotal(done, count);
            stopped = progress->isCancelled();
        }
        return !stopped;
    };

    bool ok = false;
    if (tag == PlainText || tag == RichText) {
        ok = writeData(result.path,
                       tag == PlainText ? document.exports().plainTextData() : document.exports().richTextData(),
                       error);
    } else if (tag == FlattenedPDF) {
        ok = document.exports().flattenToURL(result.path, pageDone, error);
        if (!ok && !stopped && error && error->isNull())
            Error::assign(error, exportError());
    } else {
        std::unique_ptr<RZTIFFEncoder> tiff;
        if (!result.folder) {
            tiff = tiffFileEncoder(result.path);
            if (!tiff) {
                Error::assign(error, exportError());
                discard();
                return std::nullopt;
            }
        }
        Error failure;
        // JPEG has no one-bit pictures.
        const int colorMode = tag == JPEG && options.colorMode == OneBit ? Grayscale : options.colorMode;
        ok = document.exports().iteratePageBitmapsWithDPI(
            options.dpi, bitsPerPixel(colorMode), [&](const QImage &bitmap, int pageNumber) {
                if (bitmap.isNull()) {
                    failure = exportError(RZLocalizedString(QStringLiteral("Page %1 could not be drawn.")).arg(pageNumber));
                    return false;
                }
                if (tiff) {
                    const RZPDFPagePtr page = document.pageAtIndex(pageNumber - 1);
                    if (!tiff->addPage(bitmap, page ? page->bounds().size() : QSizeF(), pageNumber - 1, count)) {
                        failure = exportError();
                        return false;
                    }
                } else if (tag == TIFF) {
                    const RZPDFPagePtr page = document.pageAtIndex(pageNumber - 1);
                    const QByteArray data =
                        RZTIFFWriter::multiPageTIFF({{bitmap, page ? page->bounds().size() : QSizeF()}}, &failure);
                    if (data.isEmpty()
                        || !writeData(QDir(result.path).filePath(pageFileName(pageNumber, ext)), data, &failure))
                        return false;
                } else {
                    QImageWriter writer(QDir(result.path).filePath(pageFileName(pageNumber, ext)));
                    writer.setFormat(tag == JPEG ? "jpeg" : "png");
                    if (tag == JPEG)
                        writer.setQuality(60);
                    if (!writer.write(bitmap)) {
                        failure = exportError(writer.errorString());
                        return false;
                    }
                }
                return pageDone(pageNumber);
            });
        if (ok && tiff && tiff->finish().isEmpty()) {
            ok = false;
            failure = exportError();
        }
        tiff.reset();
        if (!ok && !stopped)
            Error::assign(error, failure.isNull() ? exportError() : failure);
    }
    if (ok && !stopped)
        return result;
    if (stopped)
        Error::assign(error, Error());
    discard();
    return std::nullopt;
}
