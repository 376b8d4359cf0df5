#pragma once

#include <QByteArray>
#include <QString>

// Type names of the files a document can be read from. Documents and the
// document controller speak of them by these names; the desktop speaks MIME
// types, which typeForMimeType and mimeTypeForType translate.
inline const QString PDFType = QStringLiteral("com.adobe.pdf");
inline const QString LocalizedPDFType = QStringLiteral("com.apple.localized-pdf-bundle");
inline const QString IllustratorType = QStringLiteral("com.adobe.illustrator.ai-image");
inline const QString Word97Type = QStringLiteral("com.microsoft.word.doc");
inline const QString Word2007Type = QStringLiteral("org.openxmlformats.wordprocessingml.document");
inline const QString Word2003Type = QStringLiteral("com.microsoft.word.wordml");
inline const QString PublicXMLType = QStringLiteral("public.xml");
namespace ledrin {
// PostScript files, opened through Ghostscript.
inline const QString PostScriptType = QStringLiteral("com.adobe.postscript");
inline const QString EncapsulatedPostScriptType = QStringLiteral("com.adobe.encapsulated-postscript");
} // namespace ledrin

// What a file or data is, by name and by content. Pure functions; any thread.
class RZDocumentTypes
{
public:
    // The four Word types: Word97Type, Word2007Type, Word2003Type, PublicXMLType.
    static bool isWordDocumentType(const QString &type);
    // The type the file's extension stands for is a Word type (a file's
    // contents are not looked at).
    static bool isWordDocumentFile(const QString &path);
    static bool isPostScriptType(const QString &type);

    // The type name of a MIME type (aliases understood); types without a
    // name of their own, images among them, keep their MIME type name.
    static QString typeForMimeType(const QString &mimeType);
    // The MIME type of a type name; MIME type names come back unchanged.
    static QString mimeTypeForType(const QString &type);
    // The type a file name's extension stands for.
    static QString typeForFileName(const QString &path);

    // The type a file is read as: `type` unless the file is not typed as PDF
    // and its contents are PDF, which makes it PDF whatever its name says.
    static QString sniffedTypeForFile(const QString &path, const QString &type);
    static QString sniffedTypeForData(const QByteArray &data, const QString &type);

    // Content tests: a PDF header within the first kilobyte; a PostScript
    // header ("%!", with or without a leading ^D) or the binary EPS header.
    static bool isPDFData(const QByteArray &data);
    static bool isPostScriptData(const QByteArray &data);
};
