/*
 * Turns an open PDF document into text, a flattened PDF or page pictures at a temporary path.
 * run() simply repeats step() until it ends; a caller may also drive step() itself and then call
 * takeResult(). The first step goes through begin(), which makes the output and whatever encoder
 * the format needs, and later steps share that state through makePage(). How the export ended is
 * kept in m_end, and the output is deleted by discard() unless it ended well and was taken.
 */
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

// The one message for a local failure, with `reason` as detail where the failing call gave one.
Error exportError(const QString &reason = {})
{
    return Error(RZLocalExportErrorDomain, Error::FileWriteUnknown,
                 RZLocalizedString(QStringLiteral("The document could not be exported.")), reason);
}

// Replaces whatever is at `path`, so it also serves for the empty file that temporaryPath() has
// already made.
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

} // namespace

// Any value other than OneBit and Grayscale counts as colour and gives 32.
int RZLocalExport::bitsPerPixel(int colorMode)
{
    return colorMode == OneBit ? 1 : colorMode == Grayscale ? 8 : 32;
}

// begin() takes an empty answer to mean the tag can't be exported here, so a new format needs its
// entry in this switch as well as in mimeType().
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
    // The width of 4 is a minimum: page 7 gives "0007", page 12345 keeps its five digits. Names
    // therefore sort in page order up to page 9999.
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
        // The folder must outlive this object; from here on its removal is up to whoever holds the
        // path, as with the file below.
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
    RZLocalExport exporting(document, options, progress);
    Step step = Step::More;
    // Loops without returning to the event loop, so the window doesn't answer until the export
    // ends. A stopped or failed run makes takeResult() give nothing.
    while (step == Step::More)
        step = exporting.step(error);
    return exporting.takeResult();
}

RZLocalExport::RZLocalExport(RZPDFDocument &document, const Options &options, platform::Progress *progress)
    : m_document(&document), m_options(options), m_progress(progress)
{
    // The export flag keeps autosave away; the hold keeps scripts off the
    // pages being made.
    document.setPerformingExport(true);
    // Both settings are undone in the destructor, so they last as long as this object, not just
    // until the last step.
    document.holdForPageJob(true);
}

RZLocalExport::~RZLocalExport()
{
    // The encoder goes before discard(), so that it no longer holds the file being deleted.
    m_tiff.reset();
    if (!m_taken)
        discard();
    // The document may have been destroyed during the export; the QPointer is null then and there
    // is nothing to undo.
    if (m_document) {
        m_document->setPerformingExport(false);
        m_document->holdForPageJob(false);
    }
}

void RZLocalExport::discard()
{
    if (m_result.path.isEmpty())
        return;
    if (m_result.folder)
        QDir(m_result.path).removeRecursively();
    else
        QFile::remove(m_result.path);
    // Clearing the path makes a second call harmless: a failed step discards at once, and the
    // destructor calls this again.
    m_result.path.clear();
}

std::optional<RZLocalExport::Result> RZLocalExport::takeResult()
{
    if (m_end != Step::Done || m_taken || m_result.path.isEmpty())
        return std::nullopt;
    // From now on the destructor leaves the output alone, and a second call gives nothing.
    m_taken = true;
    return m_result;
}

bool RZLocalExport::begin(Error *error)
{
    const int tag = m_options.tag;
    const QString ext = extension(tag);
    if (ext.isEmpty()) {
        Error::assign(error, exportError());
        return false;
    }
    // Only a TIFF without separateFiles becomes a single picture file; JPEG and PNG get a folder
    // even when separateFiles is off, and even for one page.
    const bool folder = isImageFormat(tag) && (m_options.separateFiles || !supportsSingleFile(tag));
    // Stored before anything else can fail, so that end() in step() finds the path and removes the
    // new file or folder.
    m_result = Result{temporaryPath(folder), folder, mimeType(tag), ext};
    if (m_result.path.isEmpty()) {
        Error::assign(error, exportError());
        return false;
    }
    // The count is taken once; step() draws pages 0 to m_total - 1 from it.
    m_total = m_document->pageCount();
    if (tag == FlattenedPDF) {
        m_flattening = RZPDFDocumentRenderer::shared().beginFlattening(*m_document, error);
        if (!m_flattening)
            return false;
    }
    if (tag == TIFF && !folder) {
        m_tiff = tiffFileEncoder(m_result.path);
        if (!m_tiff) {
            Error::assign(error, exportError());
            return false;
        }
    }
    return true;
}

RZLocalExport::Step RZLocalExport::step(Error *error)
{
    // An ended export does no more work and leaves *error as it is.
    if (m_end != Step::More)
        return m_end;
    // Every ending goes through here. The end is recorded, the flattening released, and for a stop
    // or a failure the encoder is let go before its file is deleted.
    const auto end = [&](Step how) {
        m_end = how;
        m_flattening.reset();
        if (how != Step::Done) {
            m_tiff.reset();
            discard();
        }
        // A stop says nothing.
        if (how == Step::Stopped)
            Error::assign(error, Error());
        return how;
    };
    if (!m_document || (m_progress && m_progress->isCancelled()))
        return end(Step::Stopped);
    // Done here and not in the constructor, so that failures can be reported through `error` and
    // an export never stepped makes no file.
    if (m_next < 0) {
        if (!begin(error))
            return end(Step::Failed);
        m_next = 0;
    }
    RZPDFDocument &document = *m_document;
    const int tag = m_options.tag;
    // Text ignores the page counter: the whole document is written in this one step and progress
    // isn't told.
    if (tag == PlainText || tag == RichText) {
        if (!writeData(m_result.path,
                       tag == PlainText ? document.exports().plainTextData() : document.exports().richTextData(),
                       error))
            return end(Step::Failed);
        return end(Step::Done);
    }
    if (m_next < m_total) {
        if (!makePage(m_next, error))
            return end(Step::Failed);
        ++m_next;
        if (m_progress) {
            m_progress->setCountOfTotal(m_next, m_total);
            // Cancelling during the last page still counts as a stop, and the finished pages are
            // deleted too.
            if (m_progress->isCancelled())
                return end(Step::Stopped);
        }
        // The last page falls through to the finishing work in the same step. With 3 pages, the
        // first two calls answer More and the third answers Done.
        if (m_next < m_total)
            return Step::More;
    }
    // The flattened copy is written whole once every page is drawn.
    if (m_flattening) {
        // A local error is used because `error` may be null, and because a failure without a
        // reason of its own still needs a message.
        Error failure;
        if (!m_flattening->write(m_result.path, &failure)) {
            Error::assign(error, failure.isNull() ? exportError() : failure);
            return end(Step::Failed);
        }
    }
    // An empty answer from finish() is treated as a failed file, so Done is answered only after
    // the encoder has closed off the TIFF.
    if (m_tiff && m_tiff->finish().isEmpty()) {
        Error::assign(error, exportError());
        return end(Step::Failed);
    }
    m_tiff.reset();
    return end(Step::Done);
}

bool RZLocalExport::makePage(int index, Error *error)
{
    RZPDFDocument &document = *m_document;
    const int tag = m_options.tag;
    const int pageNumber = index + 1;
    if (m_flattening) {
        Error failure;
        if (m_flattening->addPage(document.pageAtIndex(index), &failure))
            return true;
        Error::assign(error, failure.isNull() ? exportError() : failure);
        return false;
    }
    // JPEG has no one-bit pictures.
    const int colorMode = tag == JPEG && m_options.colorMode == OneBit ? Grayscale : m_options.colorMode;
    const RZPDFPagePtr page = document.pageAtIndex(index);
    // A missing page and a page that can't be drawn both end as a null image, and so share the
    // error below.
    const QImage bitmap = page ? document.exports().imageDataForPage(page, m_options.dpi, bitsPerPixel(colorMode))
                               : QImage();
    if (bitmap.isNull()) {
        Error::assign(error,
                      exportError(RZLocalizedString(QStringLiteral("Page %1 could not be drawn.")).arg(pageNumber)));
        return false;
    }
    const QString pageFile = QDir(m_result.path).filePath(pageFileName(pageNumber, m_result.extension));
    // Pages of a single TIFF are added in index order to the encoder opened in begin(), together
    // with the page's own size.
    if (m_tiff) {
        if (!m_tiff->addPage(bitmap, page->bounds().size(), index, m_total)) {
            Error::assign(error, exportError());
            return false;
        }
        return true;
    }
    if (tag == TIFF) {
        Error failure;
        // A TIFF of just this page, built in memory first. Whichever of the two calls fails fills
        // `failure`, since the write is skipped when there is no data.
        const QByteArray data = RZTIFFWriter::multiPageTIFF({{bitmap, page->bounds().size()}}, &failure);
        if (data.isEmpty() || !writeData(pageFile, data, &failure)) {
            Error::assign(error, failure.isNull() ? exportError() : failure);
            return false;
        }
        return true;
    }
    QImageWriter writer(pageFile);
    // The format is set outright instead of being left to the file name's suffix.
    writer.setFormat(tag == JPEG ? "jpeg" : "png");
    if (tag == JPEG)
        writer.setQuality(60);
    if (!writer.write(bitmap)) {
        Error::assign(error, exportError(writer.errorString()));
        return false;
    }
    return true;
}
