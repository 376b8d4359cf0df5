#include "model/RZDocumentTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <array>
#include <utility>

using ledrin::EncapsulatedPostScriptType;
using ledrin::PostScriptType;

namespace {

const QString PdfMime = QStringLiteral("application/pdf");

// Type name <-> canonical MIME type name. The first row of a type name is its
// preferred MIME type.
const std::array<std::pair<QString, QString>, 9> &typeTable()
{
    static const std::array<std::pair<QString, QString>, 9> table{{
        {PDFType, PdfMime},
        {IllustratorType, QStringLiteral("application/illustrator")},
        {Word97Type, QStringLiteral("application/msword")},
        {Word2007Type, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        // Word 2003 XML files have no MIME type of their own: they are XML.
        {PublicXMLType, QStringLiteral("application/xml")},
        {Word2003Type, QStringLiteral("application/xml")},
        {PostScriptType, QStringLiteral("application/postscript")},
        {EncapsulatedPostScriptType, QStringLiteral("image/x-eps")},
        // Older spelling some systems still hand over; not an alias in the database.
        {Word97Type, QStringLiteral("application/x-msword")},
    }};
    return table;
}

QString canonicalMimeName(const QString &name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}

} // namespace

bool RZDocumentTypes::isWordDocumentType(const QString &type)
{
    return type == Word97Type || type == Word2007Type || type == Word2003Type || type == PublicXMLType;
}

bool RZDocumentTypes::isWordDocumentFile(const QString &path)
{
    return isWordDocumentType(typeForFileName(path));
}

bool RZDocumentTypes::isPostScriptType(const QString &type)
{
    return type == PostScriptType || type == EncapsulatedPostScriptType;
}

QString RZDocumentTypes::typeForMimeType(const QString &mimeType)
{
    // The table's MIME names are the database's own (or, for the older Word
    // spelling, mean the same type), and its type names are none of the
    // database's: either found there needs no look-up. The database's first
    // use reads all of it (about 1.5 ms, a good part of a small file's save
    // run as a process of its own).
    for (const auto &[type, mime] : typeTable()) {
        if (mime == mimeType || type == mimeType)
            return type;
    }
    const QString canonical = canonicalMimeName(mimeType);
    for (const auto &[type, mime] : typeTable()) {
        if (mime == canonical)
            return type;
    }
    return canonical;
}

QString RZDocumentTypes::mimeTypeForType(const QString &type)
{
    for (const auto &[name, mime] : typeTable()) {
        if (name == type)
            return mime;
    }
    return type;
}

QString RZDocumentTypes::typeForFileName(const QString &path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension);
    return mime.isDefault() ? QString() : typeForMimeType(mime.name());
}

QString RZDocumentTypes::sniffedTypeForFile(const QString &path, const QString &type)
{
    if (type == PDFType)
        return type;
    const QMimeType byContent = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return byContent.inherits(PdfMime) ? PDFType : type;
}

QString RZDocumentTypes::sniffedTypeForData(const QByteArray &data, const QString &type)
{
    return type != PDFType && isPDFData(data) ? PDFType : type;
}

bool RZDocumentTypes::isPDFData(const QByteArray &data)
{
    // Readers accept a PDF header anywhere in the first kilobyte; so does
    // the desktop's content match.
    return data.left(1024).contains("%PDF-");
}

bool RZDocumentTypes::isPostScriptData(const QByteArray &data)
{
    return data.startsWith("%!") || data.startsWith("\004%!") || data.startsWith("\xC5\xD0\xD3\xC6");
}
