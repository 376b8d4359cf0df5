/*
 * Checks how the kind of a file or of data is settled before it is opened, and which way it then
 * takes. A type can come from a file name, a MIME name or the caller, and PDF content overrules
 * it. The resulting type, helped by the data where the type alone is not enough, picks the route
 * to PDF. Image types are carried as their MIME names.
 */
#include "ImportFixtures.h"

#include "model/RZDocumentImport.h"
#include "model/RZDocumentTypes.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using ledrin::EncapsulatedPostScriptType;
using ledrin::PostScriptType;

using namespace importtest;

TEST(DocumentTypes, PdfContentMakesAFilePdfWhateverItsName)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("types"));
    const QByteArray pdf = ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("Hello")).data();
    const QString disguised = dir + QStringLiteral("/notes.txt");
    const QString plain = dir + QStringLiteral("/plain.pdf");
    ASSERT_TRUE(writeFile(disguised, pdf));
    ASSERT_TRUE(writeFile(plain, "just some words, no PDF here\n"));

    // The second argument is the type assumed so far; it comes back unchanged unless the content
    // turns out to be PDF.
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForFile(disguised, QStringLiteral("text/plain")), PDFType);
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForFile(disguised, Word2007Type), PDFType);
    // A file typed as PDF keeps its type even when its contents say otherwise:
    // the engine then reports it as unreadable.
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForFile(plain, PDFType), PDFType);
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForFile(plain, QStringLiteral("text/plain")), QStringLiteral("text/plain"));

    EXPECT_EQ(RZDocumentTypes::sniffedTypeForData(pdf, IllustratorType), PDFType);
    // The PDF header does not have to be the first thing in the data: here 200 spaces come before
    // it, and it still outweighs the image type.
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForData(QByteArray(200, ' ') + pdf, QStringLiteral("image/png")), PDFType);
    EXPECT_EQ(RZDocumentTypes::sniffedTypeForData("%!PS-Adobe-3.0\n", IllustratorType), IllustratorType);
}

TEST(DocumentTypes, NamesAndMimeTypesTranslate)
{
    const struct {
        const char *mime;
        QString type;
    } cases[] = {
        {"application/pdf", PDFType},
        {"application/msword", Word97Type},
        {"application/x-msword", Word97Type},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", Word2007Type},
        {"application/xml", PublicXMLType},
        {"text/xml", PublicXMLType}, // an alias
        {"application/illustrator", IllustratorType},
        {"application/postscript", PostScriptType},
        {"image/x-eps", EncapsulatedPostScriptType},
        {"image/png", QStringLiteral("image/png")},
        {"image/tiff", QStringLiteral("image/tiff")},
        // A type name handed in where a MIME name is expected stays itself.
        {"com.adobe.pdf", PDFType},
        {"com.microsoft.word.wordml", Word2003Type},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZDocumentTypes::typeForMimeType(QString::fromLatin1(c.mime)), c.type) << c.mime;

    EXPECT_EQ(RZDocumentTypes::mimeTypeForType(PDFType), QStringLiteral("application/pdf"));
    // Two MIME names lead to this type but only one comes back: application/x-msword is also read
    // as Word97Type, yet is not given here.
    EXPECT_EQ(RZDocumentTypes::mimeTypeForType(Word97Type), QStringLiteral("application/msword"));
    // This direction cannot be reversed: application/xml read back gives PublicXMLType, so the
    // Word 2003 type does not survive a round trip through its MIME name.
    EXPECT_EQ(RZDocumentTypes::mimeTypeForType(Word2003Type), QStringLiteral("application/xml"));
    EXPECT_EQ(RZDocumentTypes::mimeTypeForType(QStringLiteral("image/jpeg")), QStringLiteral("image/jpeg"));
}

TEST(DocumentTypes, WordTypesAndWordFiles)
{
    // Plain XML counts as Word, since a Word 2003 document can be stored as an ordinary .xml file.
    for (const QString &type : {Word97Type, Word2007Type, Word2003Type, PublicXMLType})
        EXPECT_TRUE(RZDocumentTypes::isWordDocumentType(type)) << qPrintable(type);
    for (const QString &type : {PDFType, IllustratorType, QStringLiteral("image/png"), QString()})
        EXPECT_FALSE(RZDocumentTypes::isWordDocumentType(type)) << qPrintable(type);

    // By extension only: the files need not exist.
    EXPECT_TRUE(RZDocumentTypes::isWordDocumentFile(QStringLiteral("/nowhere/Letter.doc")));
    // The extension is compared without regard to case, and a bare .xml is enough to pass as Word.
    EXPECT_TRUE(RZDocumentTypes::isWordDocumentFile(QStringLiteral("/nowhere/Report.DOCX")));
    EXPECT_TRUE(RZDocumentTypes::isWordDocumentFile(QStringLiteral("/nowhere/data.xml")));
    EXPECT_FALSE(RZDocumentTypes::isWordDocumentFile(QStringLiteral("/nowhere/paper.pdf")));
    EXPECT_FALSE(RZDocumentTypes::isWordDocumentFile(QStringLiteral("/nowhere/README")));
    EXPECT_EQ(RZDocumentTypes::typeForFileName(QStringLiteral("scan.tif")), QStringLiteral("image/tiff"));
}

TEST(DocumentTypes, EachTypeGoesItsWay)
{
    using Route = RZDocumentImport::Route;
    const QByteArray pdf = "%PDF-1.7\n%...";
    const QByteArray ps = "%!PS-Adobe-3.0\n";
    EXPECT_EQ(RZDocumentImport::routeForType(PDFType, pdf), Route::PDF);
    // With no data to look at, the type alone settles the route.
    EXPECT_EQ(RZDocumentImport::routeForType(LocalizedPDFType, {}), Route::PDF);
    EXPECT_EQ(RZDocumentImport::routeForType(QStringLiteral("application/pdf"), pdf), Route::PDF);
    // Illustrator files: PDF-based ones are PDF, the old PostScript ones go to Ghostscript.
    EXPECT_EQ(RZDocumentImport::routeForType(IllustratorType, pdf), Route::PDF);
    // Only the data tells the two Illustrator kinds apart, so a caller has to pass the beginning
    // of the file for this type.
    EXPECT_EQ(RZDocumentImport::routeForType(IllustratorType, ps), Route::PostScript);
    EXPECT_EQ(RZDocumentImport::routeForType(EncapsulatedPostScriptType, ps), Route::PostScript);
    // MIME names are accepted as well as type names, so a caller need not translate this one
    // first.
    EXPECT_EQ(RZDocumentImport::routeForType(QStringLiteral("application/postscript"), ps), Route::PostScript);
    EXPECT_EQ(RZDocumentImport::routeForType(Word2007Type, {}), Route::Word);
    EXPECT_EQ(RZDocumentImport::routeForType(PublicXMLType, {}), Route::Word);
    EXPECT_EQ(RZDocumentImport::routeForType(QStringLiteral("image/tiff"), {}), Route::Image);

    // The extensions come without a dot, so a caller joining one to a base name has to add it.
    EXPECT_EQ(RZDocumentImport::fileExtensionForType(Word2007Type), QStringLiteral("docx"));
    EXPECT_EQ(RZDocumentImport::fileExtensionForType(Word97Type), QStringLiteral("doc"));
    EXPECT_EQ(RZDocumentImport::fileExtensionForType(Word2003Type), QStringLiteral("xml"));
    EXPECT_EQ(RZDocumentImport::fileExtensionForType(EncapsulatedPostScriptType), QStringLiteral("eps"));
}
