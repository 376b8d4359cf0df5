// Files embedded in a document with no window, through the document's own
// edit: added and removed as one undo step each (a file of an annotation
// with its annotation), undone and redone, announced, and the saved file as
// other readers list it.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFAttachmentEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using namespace editstest;
using ledrintest::PdfFixtureBuilder;
using ledrintest::ref;

namespace {

// Two pages; "readme.txt" attached to the document, "data.bin" to a
// file-attachment annotation on the first page.
QByteArray twoAttachments()
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(2, &pages, &catalog);
    const int readme = b.addStream("Read me first.\n", "<< /Type /EmbeddedFile >>");
    const int readmeSpec = b.add("<< /Type /Filespec /F (readme.txt) /UF (readme.txt) /EF << /F " + ref(readme) + " >> >>");
    const int data = b.addStream("\x01\x02 binary", "<< /Type /EmbeddedFile >>");
    const int dataSpec = b.add("<< /Type /Filespec /F (data.bin) /UF (data.bin) /EF << /F " + ref(data) + " >> >>");
    const int annot = b.add("<< /Type /Annot /Subtype /FileAttachment /Rect [100 600 124 624] /FS " + ref(dataSpec)
                            + " /Contents (data.bin) /Name /Paperclip >>");
    b.appendEntries(pages[0], "/Annots [" + ref(annot) + "]");
    b.appendEntries(catalog, "/Names << /EmbeddedFiles << /Names [(readme.txt) " + ref(readmeSpec) + "] >> >>");
    return b.data();
}

QStringList names(RZPDFDocument &document)
{
    QStringList out;
    for (const auto &file : document.pdfDocument()->attachedFiles())
        out << file->name();
    out.sort();
    return out;
}

int attachmentObjects(RZPDFDocument &document)
{
    int n = 0;
    for (int i = 0; i < document.pageCount(); ++i)
        for (const RZPDFImprintPtr &object : document.pageAtIndex(i)->imprints())
            n += object->kind() == RZPDFImprint::Kind::AnnotationFileAttachment;
    return n;
}

// The document's own files as the saved file's name tree lists them
// (MuPDF's tool), and qpdf's verdict on the file.
QByteArray savedNameTree(RZPDFDocument &document)
{
    const QByteArray pdf = saved(document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    bool available = false;
    const QByteArray tree = PdfFixtureBuilder::toolOutput(
        "mutool", {"show", "{}", "trailer/Root/Names/EmbeddedFiles/Names"}, pdf, &available);
    EXPECT_TRUE(available) << "mutool is missing";
    return tree;
}

} // namespace

TEST(AttachmentEditTest, AddingAndRemovingAreUndoableStepsOfTheDocument)
{
    const auto document = open(twoAttachments());
    ASSERT_TRUE(document);
    platform::UndoManager *undo = document->undoManager();
    int announced = 0;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditAttachmentsChangedNotification, document.get(), [&announced](const platform::Notification &) { ++announced; });
    RZPDFAttachmentEdit edit(*document);
    ASSERT_EQ(names(*document), QStringList({"data.bin", "readme.txt"}));

    // Added: one step, announced, saved in the name tree.
    const auto minutes = KWPDFFile::fileWithData(QStringLiteral("minutes.txt"), "Minutes.");
    EXPECT_EQ(edit.addFiles({minutes, nullptr}).size(), 1u);
    endOfEvent();
    EXPECT_EQ(names(*document), QStringList({"data.bin", "minutes.txt", "readme.txt"}));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(savedNameTree(*document).contains("(minutes.txt)"));

    // The document's own file and the annotation's removed together: one
    // step, the annotation leaving its page with its file.
    const auto files = document->pdfDocument()->attachedFiles();
    RZPDFAttachmentEdit::Files chosen;
    for (const auto &file : files)
        if (file->name() != "minutes.txt")
            chosen.push_back(file);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(edit.removeFiles(chosen).isEmpty());
    endOfEvent();
    EXPECT_EQ(names(*document), QStringList({"minutes.txt"}));
    EXPECT_EQ(attachmentObjects(*document), 0);
    const QByteArray removed = savedNameTree(*document);
    EXPECT_FALSE(removed.contains("(readme.txt)")) << removed.constData();

    // Undo brings both back in one step, with the bytes of the file.
    undo->undo();
    EXPECT_EQ(names(*document), QStringList({"data.bin", "minutes.txt", "readme.txt"}));
    EXPECT_EQ(attachmentObjects(*document), 1);
    const QByteArray back = savedNameTree(*document);
    EXPECT_TRUE(back.contains("(readme.txt)") && back.contains("(minutes.txt)")) << back.constData();
    for (const auto &file : document->pdfDocument()->attachedFiles())
        if (file->name() == "readme.txt") {
            EXPECT_EQ(file->fileData(), QByteArray("Read me first.\n"));
        }

    // Redo removes them again; two more undos leave the file as it came.
    undo->redo();
    EXPECT_EQ(names(*document), QStringList({"minutes.txt"}));
    EXPECT_EQ(attachmentObjects(*document), 0);
    undo->undo();
    undo->undo();
    EXPECT_EQ(names(*document), QStringList({"data.bin", "readme.txt"}));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(announced, 6);
}
