/*
 * Holds an embedded file's bytes and details, whether they come from disk, from memory or from a
 * document's filespec. A file read from a document keeps just a weak pointer and object numbers at
 * first; its bytes are fetched by fileData() and then cached. Previews, copies, exports and
 * embedding all take their bytes from fileData(). Embedding writes the bytes and a filespec as new
 * objects and then ties the file to that document.
 */
#include "kwpdf/KWPDFFile.h"

#include "kwpdf/KWPDFFilePrivate.h"
#include "kwpdf/KWPDFFolder.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFObjectDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {
// 2 GiB, or 2147483648 bytes; fileWithURL still takes a file of exactly this size.
constexpr qint64 MaxFile = qint64(2) << 30;

// One private folder per process for preview copies, removed at exit.
QString previewFolder()
{
    // The lock covers the first creation of the folder. If that creation fails, the invalid object
    // is kept and later calls answer an empty path without trying again.
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> dir;
    QMutexLocker lock(&mutex);
    if (!dir)
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kwpdf-preview-XXXXXX"));
    return dir->isValid() ? dir->path() : QString();
}
} // namespace

namespace kwpdf {
// Keeps what follows the last separator, with backslashes counted as slashes: "a\..\b.txt" gives
// "b.txt", while "docs/" leaves nothing and gives "file".
QString safeFileName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1);
    QString out;
    for (QChar c : n)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    // Trimming comes before the test, so " .. " is also caught and becomes "file".
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("file");
    return out;
}
} // namespace kwpdf

KWPDFFile::Ptr KWPDFFile::fileWithURL(const QString &path, const std::shared_ptr<KWPDFFolder> &folder)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxFile)
        return nullptr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = f.readAll();
    // readAll() returns whatever it got before a failure, so only the error state tells a partial
    // read from a full one.
    if (f.error() != QFile::NoError)
        return nullptr;
    Ptr file(new KWPDFFile());
    file->m_name = kwpdf::safeFileName(info.fileName());
    file->m_data = data;
    file->m_loaded = true;
    file->m_size = data.size();
    file->m_mimeType = QMimeDatabase().mimeTypeForFileNameAndData(info.fileName(), data).name();
    file->m_modified = info.lastModified();
    if (folder)
        file->m_parentFolderId = file->m_folderId = folder->folderId();
    return file;
}

KWPDFFile::Ptr KWPDFFile::fileWithData(const QString &name, const QByteArray &data, const QString &mimeType)
{
    Ptr file(new KWPDFFile());
    file->m_name = kwpdf::safeFileName(name);
    file->m_data = data;
    file->m_loaded = true;
    file->m_size = data.size();
    // The type is guessed only when the caller gives none, from the name as passed in and the
    // bytes.
    file->m_mimeType = mimeType.isEmpty() ? QMimeDatabase().mimeTypeForFileNameAndData(name, data).name() : mimeType;
    file->m_modified = QDateTime::currentDateTime();
    return file;
}

KWPDFFile::~KWPDFFile()
{
    if (!m_preview.isEmpty())
        QFile::remove(m_preview);
}

void KWPDFFile::setName(const QString &name)
{
    KWPDFFSNode::setName(kwpdf::safeFileName(name));
}

// Loads the stream on first use and keeps it. When the document is gone or there is no stream
// number, the answer is empty and m_loaded stays false.
QByteArray KWPDFFile::fileData() const
{
    if (m_loaded)
        return m_data;
    auto doc = m_document.lock();
    if (!doc || m_stream <= 0)
        return {};
    m_data = doc->streamData(m_stream, true);
    m_loaded = true;
    return m_data;
}

qint64 KWPDFFile::size() const
{
    // A negative m_size means no usable size was recorded, so the bytes are loaded and counted.
    return m_size >= 0 ? m_size : fileData().size();
}

QString KWPDFFile::previewItemURL() const
{
    // The cached path is used only while the copy still exists; if something deleted it, a new one
    // is written.
    if (!m_preview.isEmpty() && QFileInfo::exists(m_preview))
        return m_preview;
    const QString folder = previewFolder();
    if (folder.isEmpty())
        return {};
    // A folder per file, so files of one name do not meet.
    QTemporaryDir own(folder + QStringLiteral("/XXXXXX"));
    if (!own.isValid())
        return {};
    // Without this the folder would be deleted with `own` on return, taking the preview along.
    own.setAutoRemove(false);
    const QString path = own.path() + QLatin1Char('/') + kwpdf::safeFileName(name());
    QFile f(path);
    const QByteArray data = fileData();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    // Set only after the whole write was accepted, so a failed attempt is not remembered and the
    // next call starts over.
    m_preview = path;
    return path;
}

QImage KWPDFFile::thumbnailImage() const
{
    const auto doc = m_document.lock();
    if (!doc || m_fileSpec <= 0)
        return {};
    const KWPDFObject thumb = doc->objectWithNumber(m_fileSpec).objectForKey("Thumb");
    // The image is looked up by object number, which only an indirect reference provides.
    if (thumb.objectType() != KWPDFObject::Reference)
        return {};
    const auto image = KWPDFImage::imageWithXObject(doc, thumb.objectNumber());
    return image ? image->image() : QImage();
}

// Loads the bytes now, because the copy gets no document or object numbers to fetch them by later;
// fileSpecNumber() therefore answers 0 for it. The folder ids are carried over.
KWPDFFile::Ptr KWPDFFile::copy() const
{
    Ptr other(new KWPDFFile());
    other->m_name = m_name;
    other->m_data = fileData();
    other->m_loaded = true;
    other->m_size = other->m_data.size();
    other->m_mimeType = m_mimeType;
    other->m_description = m_description;
    other->m_modified = m_modified;
    other->m_folderId = m_folderId;
    other->m_parentFolderId = m_parentFolderId;
    return other;
}

bool KWPDFFile::writeEmbeddedFileToURL(const QString &path, bool hideExtension, KWPDFError *error) const
{
    Q_UNUSED(hideExtension);   // extensions are never hidden on this platform
    // QSaveFile writes to a temporary file and replaces `path` only at commit(), so a failed write
    // leaves a file already there as it was.
    QSaveFile out(path);
    const QByteArray data = fileData();
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        KWPDFError::set(error, KWPDFError::IO, out.errorString());
        return false;
    }
    return true;
}

int KWPDFFile::fileSpecNumber(const std::shared_ptr<KWPDFDocument> &document) const
{
    // An object number means something only within its own document, so any other document gets 0.
    return document && m_document.lock() == document ? m_fileSpec : 0;
}

// ---- in documents ----

QString KWPDFFileAccess::storedName(const KWPDFObject &dict)
{
    for (const QByteArray &key : nameKeys()) {
        const QString stored = dict.objectForKey(key).resolved().stringValue();
        if (!stored.isEmpty())
            return stored;
    }
    return {};
}

KWPDFFile::Ptr KWPDFFileAccess::fromFileSpec(const std::shared_ptr<KWPDFDocument> &doc, int spec, const QString &name)
{
    return fromFileSpecValue(doc, doc->objectWithNumber(spec), spec, name);
}

// Reads the details but not the bytes. `name` wins over the name stored in the dictionary when it
// is not empty.
KWPDFFile::Ptr KWPDFFileAccess::fromFileSpecValue(const std::shared_ptr<KWPDFDocument> &doc, const KWPDFObject &dict,
                                                  int spec, const QString &name)
{
    if (dict.objectType() != KWPDFObject::Dictionary)
        return nullptr;
    KWPDFFile::Ptr file(new KWPDFFile());
    file->m_name = kwpdf::safeFileName(name.isEmpty() ? storedName(dict) : name);
    file->m_description = dict.objectForKey("Desc").resolved().stringValue();
    file->m_document = doc;
    file->m_fileSpec = spec;
    const KWPDFObject ef = dict.objectForKey("EF").resolved();
    // The stream must be an indirect reference, since fileData() later asks for it by number. "F"
    // is tried first, then "UF"; if neither leads to a stream, m_stream stays 0 and the file reads
    // as empty.
    KWPDFObject stream = ef.objectForKey("F");
    if (stream.objectType() != KWPDFObject::Reference)
        stream = ef.objectForKey("UF");
    const KWPDFObject s = stream.objectType() == KWPDFObject::Reference ? stream.resolved() : KWPDFObject();
    if (s.objectType() == KWPDFObject::Stream)
        file->m_stream = stream.objectNumber();
    file->m_mimeType = s.objectForKey("Subtype").stringValue();
    const KWPDFObject params = s.objectForKey("Params").resolved();
    const KWPDFObject size = params.objectForKey("Size");
    // A missing, negative or non-integer Size leaves m_size at -1, which makes size() count the
    // bytes instead.
    if (size.objectType() == KWPDFObject::Integer && size.integerValue() >= 0)
        file->m_size = size.integerValue();
    file->m_modified = KWPDFObjectDate::dateFromPDFString(params.objectForKey("ModDate").stringValue());
    return file;
}

// Called with the document's lock held, as put() needs. Answers the new filespec's number, or a
// value of 0 or less on failure.
int KWPDFFileAccess::embed(KWPDFFile &file, KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc)
{
    // Fetched before m_document and m_stream are changed below, as these may still point to the
    // document the bytes come from.
    const QByteArray data = file.fileData();
    KWPDFObject::Entries params{{"Size", KWPDFMakeInteger(data.size())}};
    if (file.m_modified.isValid())
        params.emplace_back("ModDate", KWPDFMakeString(KWPDFObjectDate::pdfStringFromDate(file.m_modified)));
    KWPDFObject::Entries streamDict{{"Type", KWPDFMakeName(QStringLiteral("EmbeddedFile"))},
                                    {"Params", KWPDFMakeDictionary(params)}};
    if (!file.m_mimeType.isEmpty())
        streamDict.emplace_back("Subtype", KWPDFMakeName(file.m_mimeType));
    // The stream goes in first because the filespec refers to it by the number put() answers.
    const int stream = d->put(KWPDFMakeStreamByDeflatingWithID(data, streamDict, 0), 0);
    if (stream <= 0)
        return -1;
    const QString name = file.name().isEmpty() ? QStringLiteral("file") : file.name();
    // The name and the stream reference are stored under both F and UF, so a reader looking at
    // either key finds the same file.
    KWPDFObject::Entries spec{{"Type", KWPDFMakeName(QStringLiteral("Filespec"))},
                              {"F", KWPDFMakeString(name)},
                              {"UF", KWPDFMakeString(name)},
                              {"EF", KWPDFMakeDictionary({{"F", KWPDFMakeReference(stream)},
                                                          {"UF", KWPDFMakeReference(stream)}})}};
    if (!file.m_description.isEmpty())
        spec.emplace_back("Desc", KWPDFMakeString(file.m_description));
    const int num = d->put(KWPDFMakeDictionary(spec), 0);
    // The file is tied to the new document only once both objects are written; until then it keeps
    // its earlier source.
    if (num > 0) {
        file.m_document = doc;
        file.m_fileSpec = num;
        file.m_stream = stream;
    }
    return num;
}
