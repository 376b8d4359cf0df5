// Copy, Cut and Paste of page objects between documents (in this process and
// through the private clipboard type another process reads), the flavours
// other programs read, inserting files, PDF, images and text with the size
// rules and the file order, placing ready-made objects, and drops: each
// checked on the document, its undo and, for saved files, other readers.
#include "view/ViewTestSupport.h"
#include "clipboard/ClipboardTestSupport.h"

#include "editing/RZPDFDocDisplayContentImport.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/RZPDFImprintTransfer.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "render/RZPDFOffscreenDocumentRenderer.h"
#include "render/RZPDFViewGeometry.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"
#include "text/RtfReader.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "editing/RZPDFDocDisplayPasteboard.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

using ledrin::RtfReader;

using viewtest::ViewWindow;
using Kind = RZPDFImprint::Kind;

namespace {

using cliptest::near;
using cliptest::pngOf;
using cliptest::text;

using Pasteboard = RZPDFDocDisplayPasteboard;
using ContentImport = RZPDFDocDisplayContentImport;

// One-line access to the fixture's numbered pages at their default size. The expected numbers
// below count on that being 612 x 792 points.
QByteArray letterPages(int count)
{
    return viewtest::numberedPages(count);
}

// Makes one page for each size, in order, each bearing its own measurements as text. After an
// insertion the tests tell pages apart by these sizes, which is why neighbouring pages are given
// different ones.
QByteArray pdfOfSizes(const std::vector<QSizeF> &sizes)
{
    ledrintest::PdfFixtureBuilder builder;
    for (const QSizeF &size : sizes)
        builder.addTextPage(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), 10, 10, size);
    return builder.data();
}

// Three Letter pages reading "Inserted n", with an outline of its own:
// "Summary" leads to the second page, "Figures" to the third.
QByteArray pdfWithOwnOutline()
{
    std::vector<QByteArray> contents;
    // The number in the text lets a reader of the saved file confirm which of the three pages it
    // has found.
    for (int i = 1; i <= 3; ++i)
        contents.push_back("BT /F1 36 Tf 72 400 Td (Inserted " + QByteArray::number(i) + ") Tj ET\n");
    std::vector<int> pages;
    int catalog = 0;
    // Fills in the object numbers of the pages, in page order, and of the catalog, which the
    // outline below has to refer to.
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(3, &pages, &catalog, contents);
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    // Numbers are reserved before anything is written because the objects point at each other: the
    // root names both entries, and each entry names the root and its neighbour.
    const int outlines = b.reserve(), summary = b.reserve(), figures = b.reserve();
    b.set(outlines, "<< /Type /Outlines /First " + ref(summary) + " /Last " + ref(figures) + " /Count 2 >>");
    b.set(summary, "<< /Title (Summary) /Parent " + ref(outlines) + " /Next " + ref(figures) + " /Dest ["
                       + ref(pages[1]) + " /Fit] >>");
    b.set(figures, "<< /Title (Figures) /Parent " + ref(outlines) + " /Prev " + ref(summary) + " /Dest ["
                       + ref(pages[2]) + " /Fit] >>");
    // The catalog's reference is what makes the outline part of the document; without it a reader
    // would not find the three objects.
    b.appendEntries(catalog, "/Outlines " + ref(outlines));
    return b.data();
}

// The outline as MuPDF reads it from the saved data; empty without mutool.
QString outlineWithMutool(const QByteArray &pdf, bool *available)
{
    // The arguments OUT and IN stand for the text file to be read back and the PDF handed over.
    // The flag reports whether the tool could be run, so that an empty outline can be told from a
    // missing program.
    return QString::fromUtf8(ledrintest::runOtherReader(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                   QStringLiteral("IN"), QStringLiteral("outline")},
        pdf, QStringLiteral("outline.txt"), available));
}

// A picture whose upper half is red and lower half blue, to see which way up it is shown.
QByteArray twoToneImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Image rows count from the top, so the rectangle at y 0 is the upper half. The painter is a
    // temporary that ends with this statement, which finishes the painting before the image is
    // saved.
    QPainter(&image).fillRect(QRect(0, 0, size.width(), size.height() / 2), Qt::red);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// Puts the data in the folder and returns the full path, so calls can be nested in a file list. A
// failed write marks the test as failed but still returns the path.
QString write(const QString &folder, const QString &name, const QByteArray &data)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(ledrintest::writeFile(path, data));
    return path;
}

// The end of the event that made a change, so the next change is a step of its own.
void endOfEvent()
{
    QApplication::processEvents();
}

// Adds a text box the way the view's own insertion does, so it is registered for undo, and closes
// the step before returning. The corners are set before the box is added, so it goes in with its
// final place. In page space the rectangle's top left is the lower left corner.
std::shared_ptr<RZPDFTextImprint> placeText(RZPDFDocDisplay *view, const QString &string, const QRectF &rect)
{
    QTextDocument storage;
    storage.setPlainText(string);
    auto box = RZPDFTextImprint::imprintWithTextStorage(&storage, view->editingPage().get());
    box->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    RZPDFDocDisplayInsertion::of(*view).addItems({box});
    endOfEvent();
    return box;
}

std::shared_ptr<RZPDFStrokeImprint> placeStroke(RZPDFDocDisplay *view, const QRectF &rect, const QColor &color)
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(
        RZPDFStrokeImprint::imprintWith(nullptr, view->editingPage().get()));
    // Geometry, path and colour are set between this call and doneInitialization(), so the object
    // is complete before it is added to the page.
    stroke->stillBeingInitialized();
    stroke->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    RZBezierPath path;
    path.moveTo(QPointF(0, 0));
    // The path is in the object's own coordinates, from 0, 0. For a 90 x 70 rectangle it runs to
    // (90, 35) and back to (0, 70), an open arrowhead that fills the whole box.
    path.lineTo(QPointF(rect.width(), rect.height() / 2));
    path.lineTo(QPointF(0, rect.height()));
    stroke->setBezierPath(path);
    stroke->setColor(color);
    stroke->doneInitialization();
    RZPDFDocDisplayInsertion::of(*view).addItems({stroke});
    endOfEvent();
    return stroke;
}

// The document saved, checked by qpdf (when there) and read again; null when
// it could not be saved or read.
std::unique_ptr<RZPDFDocument> savedAndReopened(RZPDFDocument &document, QByteArray *saved)
{
    // Null comes back, with the caller's bytes untouched, when saving fails. A missing qpdf or a
    // complaint from it fails the test but does not stop it: the bytes are still opened, so the
    // caller's own checks run too.
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("application/pdf"), nullptr);
    if (!data)
        return nullptr;
    *saved = *data;
    bool available = false;
    QString output;
    const bool clean = ledrintest::PdfFixtureBuilder::qpdfCheck(*data, {}, &available, &output);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(clean) << output.toStdString();
    return viewtest::openDocument(*data);
}

// Alerts answered at once; their texts are kept.
struct AlertCatcher {
    QStringList seen;
    AlertCatcher()
    {
        // The responder is one for the whole process and captures this object, so it must be
        // removed before the object goes; the destructor does that by setting an empty one, not by
        // restoring an earlier one.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            seen << alert.messageText + QStringLiteral(" | ") + alert.informativeText;
            // The answer given to whichever alert appears, so no alert waits for a click.
            return 0;
        });
    }
    ~AlertCatcher() { platform::Alert::setResponder({}); }
};

// Each test starts from reset view preferences and leaves the clipboard empty. Both outlive a
// single test, so without this one test could paste what another had copied or inherit its
// settings.
struct ClipboardTest : ::testing::Test {
    void SetUp() override { viewtest::resetViewPreferences(); }
    void TearDown() override { QApplication::clipboard()->clear(); }
};

// Copies a picture, a text box and a stroke, then pastes them by two roads that must give the same
// result. After each paste the set is compared with the originals one by one and then undone, so
// the second road starts from an empty page again.
TEST_F(ClipboardTest, ObjectsPastedIntoAnotherDocumentKeepKindGeometryStyleAndDictionary)
{
    ViewWindow from(letterPages(1));
    ViewWindow to(letterPages(2));
    RZPDFDocDisplay *source = from.view();
    RZPDFDocDisplay *target = to.view();
    ASSERT_TRUE(source && target);
    const RZPDFImprintPtr picture = viewtest::placePicture(source->editingPage().get(), Qt::red, QRectF(50, 60, 80, 40));
    // A colour and a lock are set on purpose: if pasting dropped them, objects with default values
    // would differ from the original.
    picture->setColor(QColor(10, 20, 30));
    picture->setLocked(true);
    const auto box = placeText(source, QStringLiteral("Copied words"), QRectF(200, 300, 150, 60));
    const auto stroke = placeStroke(source, QRectF(300, 500, 90, 70), QColor(0, 128, 0));
    const RZPDFImprintList originals{picture, box, stroke};
    source->selection().select(originals);

    // Copying fills two places at once: the buffer of objects kept in this process and the bytes
    // of the private type on the clipboard.
    Pasteboard::of(*source).copy(nullptr);
    ASSERT_EQ(Pasteboard::copyBuffer().imprints.size(), 3u);
    // Pasted on the second page of the other document: the same coordinates.
    target->setStartingPageInView(1);

    struct Road {
        const char *name;
        std::function<bool(QString *)> paste;
    };
    // In this process the buffer serves; another process reads only the
    // private type's bytes, which this plain data stands for.
    const QByteArray payload = QApplication::clipboard()->mimeData()->data(RZPDFImprintTransfer::MimeType);
    // An empty payload would make the second road fail for a reason that has nothing to do with
    // pasting, so it is ruled out first.
    ASSERT_FALSE(payload.isEmpty());
    const Road roads[] = {
        {"same process", [&](QString *error) {
             return Pasteboard::of(*target).pasteMimeData(QApplication::clipboard()->mimeData(), error);
         }},
        {"another process", [&](QString *error) {
             QMimeData foreign;
             // A fresh object holding nothing but the private type, so neither the clipboard's own
             // data object nor its other flavours can help the paste along.
             foreign.setData(RZPDFImprintTransfer::MimeType, payload);
             return Pasteboard::of(*target).pasteMimeData(&foreign, error);
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        QString error;
        ASSERT_TRUE(road.paste(&error)) << error.toStdString();
        endOfEvent();
        // Pasting leaves the new objects selected in the order they were copied, which is what
        // lets them be compared by index.
        const RZPDFImprintList pasted = target->selection().selection();
        ASSERT_EQ(pasted.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pasted[i]->kind(), originals[i]->kind());
            EXPECT_EQ(pasted[i]->page(), to.document()->pageAtIndex(1));
            EXPECT_TRUE(near(pasted[i]->bounds(), originals[i]->bounds())) << text(pasted[i]->bounds());
            EXPECT_EQ(pasted[i]->color(), originals[i]->color());
            EXPECT_EQ(pasted[i]->locked(), originals[i]->locked());
            // Equal in looks but not the same object underneath: a paste that shared it would let
            // an edit in one document reach the other.
            EXPECT_NE(pasted[i]->pdfImprint(), originals[i]->pdfImprint());
        }
        EXPECT_EQ(static_cast<RZPDFTextImprint *>(pasted[1].get())->textStorage()->toPlainText(),
                  QStringLiteral("Copied words"));
        // Text and path are also looked up in the stored dictionary, since the visible properties
        // alone would not show that this data came across.
        EXPECT_EQ(pasted[1]->storedDictionary().value(RZPDFTextImprint::TextDataKey).isValid(), true);
        EXPECT_EQ(pasted[2]->storedDictionary().value(RZPDFStrokeImprint::PathKey),
                  stroke->storedDictionary().value(RZPDFStrokeImprint::PathKey));
        // One step of Undo takes the pasted set away.
        to.document()->undoManager()->undo();
        EXPECT_TRUE(to.document()->pageAtIndex(1)->imprints().empty());
    }

    // The pasted objects are saved as any others: other readers accept the file.
    ASSERT_TRUE(roads[1].paste(nullptr));
    QByteArray saved;
    auto reopened = savedAndReopened(*to.document(), &saved);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageAtIndex(1)->imprints().size(), 3u);
}

TEST_F(ClipboardTest, PastingTwiceGivesTwoSetsMovedAsideEachUndoableAndCutIsOneStep)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    RZPDFDocument *document = window.document();
    const RZPDFImprintPtr a = viewtest::placePicture(view->editingPage().get(), Qt::blue, QRectF(100, 100, 50, 50));
    const RZPDFImprintPtr b = viewtest::placePicture(view->editingPage().get(), Qt::green, QRectF(200, 100, 50, 50));
    // Both pictures are 50 points square, side by side, and are copied together; every paste below
    // therefore adds two objects.
    view->selection().select({a, b});
    Pasteboard::of(*view).copy(nullptr);

    Pasteboard::of(*view).paste(nullptr);
    // Ends the first paste's undo step. Without it both pastes could fall into one step and the
    // counts after each undo would be wrong.
    endOfEvent();
    Pasteboard::of(*view).paste(nullptr);
    endOfEvent();
    const RZPDFImprintList list = view->editingPage()->imprints();
    ASSERT_EQ(list.size(), 6u);
    // Places 0 and 1 hold the originals, 2 and 3 the first paste, 4 and 5 the second. Each paste
    // goes 8 points right and 8 down from the one before: the picture at (100, 100) gives (108,
    // 92), then (116, 84).
    EXPECT_TRUE(near(list[2]->bounds(), QRectF(108, 92, 50, 50))) << text(list[2]->bounds());
    EXPECT_TRUE(near(list[4]->bounds(), QRectF(116, 84, 50, 50))) << text(list[4]->bounds());
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Paste"));
    document->undoManager()->undo();
    // Six objects become four and then two, so each undo removes exactly one pasted pair.
    EXPECT_EQ(view->editingPage()->imprints().size(), 4u);
    document->undoManager()->undo();
    EXPECT_EQ(view->editingPage()->imprints().size(), 2u);
    endOfEvent();

    // Cut: copied, gone, and back with one Undo.
    view->selection().select({a, b});
    Pasteboard::of(*view).cut(nullptr);
    endOfEvent();
    EXPECT_TRUE(view->editingPage()->imprints().empty());
    // The buffer is checked after the page is empty: cutting has to keep copies that do not depend
    // on the objects still being on the page.
    EXPECT_EQ(Pasteboard::copyBuffer().imprints.size(), 2u);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Cut"));
    document->undoManager()->undo();
    EXPECT_EQ(view->editingPage()->imprints().size(), 2u);
    // What was cut still pastes.
    Pasteboard::of(*view).paste(nullptr);
    EXPECT_EQ(view->editingPage()->imprints().size(), 4u);
}

// Reads the clipboard as another program would, by format and without the private type: first for
// a text box, then for a picture, then for a highlight, whose copy must leave nothing to paste.
TEST_F(ClipboardTest, OtherProgramsReadTextPicturesAndPDFOfTheCopy)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    const auto box = placeText(view, QStringLiteral("Hello from a box"), QRectF(100, 100, 200, 50));
    view->selection().select({box});
    Pasteboard::of(*view).copy(nullptr);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("Hello from a box"));
    // Goes through the RTF reader and back to plain text, so it is the words that are compared and
    // not the markup.
    const std::unique_ptr<QTextDocument> rich = RtfReader::read(mime->data(QStringLiteral("text/rtf")));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("Hello from a box"));
    const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    EXPECT_FALSE(png.isNull());
    // The PDF is a page just the size of the box that other readers accept.
    const QByteArray pdf = mime->data(QStringLiteral("application/pdf"));
    bool available = false;
    // The first call only finds out whether qpdf is there; the second one judges the file. Without
    // qpdf the check is passed over here and the page size below still counts.
    if (ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available); available) {
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    }
    auto opened = viewtest::openDocument(pdf);
    ASSERT_TRUE(opened);
    // Only the size is compared, with the origin set to 0, since the page may start elsewhere. The
    // box is 200 x 50 points and 2 points of slack are allowed.
    EXPECT_TRUE(near(QRectF(QPointF(), opened->pageAtIndex(0)->bounds().size()), QRectF(0, 0, 200, 50), 2));

    // A placed picture gives its own pixels; a highlight alone copies nothing.
    const RZPDFImprintPtr picture = viewtest::placePicture(view->editingPage().get(), Qt::red, QRectF(10, 10, 30, 20));
    view->selection().select({picture});
    Pasteboard::of(*view).copy(nullptr);
    const QImage pixels = QImage::fromData(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")));
    ASSERT_FALSE(pixels.isNull());
    // Sampled in the middle, away from edges that scaling might blend with the background.
    const QColor middle = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    EXPECT_GE(middle.red(), 250);
    EXPECT_LE(middle.green() + middle.blue(), 10);
    // The text of the box copied before must be gone: a copy replaces everything on the clipboard
    // instead of adding to it.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasText());

    // The four points are the corners of the marked text, upper pair first and then the lower
    // pair, spanning the same 100 x 20 area as the rectangle.
    auto markup = RZPDFAnnotationMarkup::markupWithRect(QRectF(72, 600, 100, 20), {QPointF(72, 620), QPointF(172, 620), QPointF(72, 600), QPointF(172, 600)}, QStringLiteral("Highlight"), view->editingPage().get());
    ASSERT_TRUE(markup);
    RZPDFDocDisplayInsertion::of(*view).addItems({markup});
    view->selection().select({markup});
    Pasteboard::of(*view).copy(nullptr);
    // The buffer still held the picture from the previous copy. It has to be emptied, or Paste
    // would bring back something the user did not copy last.
    EXPECT_TRUE(Pasteboard::copyBuffer().imprints.empty());
    const size_t before = view->editingPage()->imprints().size();
    Pasteboard::of(*view).paste(nullptr);
    EXPECT_EQ(view->editingPage()->imprints().size(), before);
}

// Starts from data that is known to be good and damages one thing at a time, so each refusal has a
// single cause. The list of objects is counted after each attempt, because a refusal must not
// leave part of a set behind.
TEST_F(ClipboardTest, MalformedObjectDataIsRefusedWithAReasonAndChangesNothing)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    const RZPDFImprintPtr picture = viewtest::placePicture(view->editingPage().get(), Qt::red, QRectF(50, 60, 80, 40));
    const QByteArray good = RZPDFImprintTransfer::encode({picture}, view->editingPage()->bounds());
    ASSERT_FALSE(good.isEmpty());
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    QByteArray hugeCount = good;
    // The count follows magic, version and the bounds (four doubles).
    hugeCount[8 + 32] = char(0x7f);
    // A well-formed envelope around a PDF that holds no page.
    QByteArray brokenPdf;
    {
        QDataStream stream(&brokenPdf, QIODevice::WriteOnly);
        // The stream version is fixed so that the layout of the rectangle and the byte array does
        // not change with the Qt in use.
        stream.setVersion(QDataStream::Qt_6_0);
        // In order: magic, version, bounds, a count of one and the PDF with its length in front.
        // All of it is in form, so only the PDF inside can be the reason for refusing.
        stream << quint32(0x4c44494d) << quint32(1) << QRectF(0, 0, 612, 792) << quint32(1)
               << QByteArray("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF");
    }
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"wrong magic", wrongMagic},
        {"huge count", hugeCount},
        {"broken PDF", brokenPdf},
        {"random bytes", QByteArray(4096, '\x5a')},
    };
    const size_t before = view->editingPage()->imprints().size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setData(RZPDFImprintTransfer::MimeType, c.data);
        QString error;
        EXPECT_FALSE(Pasteboard::of(*view).pasteMimeData(&mime, &error));
        // False alone is not enough: the caller needs a text to show to the user.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(view->editingPage()->imprints().size(), before);
    }
    // Through the Paste command the reason is shown, and nothing is inserted.
    AlertCatcher alerts;
    // Allocated with new because the clipboard takes ownership of it.
    auto *mime = new QMimeData;
    // Twenty bytes end inside the bounds, before the count is reached.
    mime->setData(RZPDFImprintTransfer::MimeType, good.left(20));
    QApplication::clipboard()->setMimeData(mime);
    Pasteboard::of(*view).paste(nullptr);
    ASSERT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(view->editingPage()->imprints().size(), before);
}

TEST_F(ClipboardTest, FilesInsertInFileManagerOrderFirstAsObjectThenAsPagesWithOneUndo)
{
    // Upper and lower case are treated alike and runs of digits are compared as numbers, so 2
    // comes before 10. Plain text order would put "page 10" before "page 2".
    EXPECT_LT(ContentImport::compareLikeTheFinder(QStringLiteral("Page 1.pdf"), QStringLiteral("page 2.pdf")), 0);
    EXPECT_LT(ContentImport::compareLikeTheFinder(QStringLiteral("page 2.pdf"), QStringLiteral("page 10.pdf")), 0);

    const QString folder = ledrintest::makeTempDir();
    // Three one-page PDFs of Letter size named so that plain text order differs.
    const QStringList files = {write(folder, QStringLiteral("page 10.pdf"), pdfOfSizes({{612, 792}})),
                               write(folder, QStringLiteral("page 2.pdf"), pdfOfSizes({{595, 842}})),
                               write(folder, QStringLiteral("Page 1.pdf"), pdfOfSizes({{612, 1008}}))};
    ViewWindow window(letterPages(2));
    RZPDFDocument *document = window.document();
    ContentImport &inserting = ContentImport::of(*window.view());
    QString error;
    ASSERT_TRUE(inserting.addDataFromFiles(files, &error)) << error.toStdString();
    endOfEvent();
    ASSERT_EQ(document->pageCount(), 5);
    // The files were given as 10, 2, 1 and each has its own page size: 1008 high for 1, 842 for 2
    // and 792 for 10. Found in that order at indexes 1 to 3, they show both the sorting and the
    // place after the current page.
    EXPECT_EQ(document->pageAtIndex(1)->bounds().size(), QSizeF(612, 1008));
    EXPECT_EQ(document->pageAtIndex(2)->bounds().size(), QSizeF(595, 842));
    EXPECT_EQ(document->pageAtIndex(3)->bounds().size(), QSizeF(612, 792));
    document->undoManager()->undo();
    EXPECT_EQ(document->pageCount(), 2);

    // Images: the first becomes an object on the editing page, the others pages.
    const QStringList images = {write(folder, QStringLiteral("a.png"), pngOf({60, 40}, Qt::red)),
                                write(folder, QStringLiteral("b.png"), pngOf({60, 40}, Qt::green)),
                                write(folder, QStringLiteral("c.png"), pngOf({60, 40}, Qt::blue))};
    ASSERT_TRUE(inserting.addDataFromFiles(images, &error));
    endOfEvent();
    // Of three images one becomes an object on the first page and two become pages, so 2 + 2 = 4.
    EXPECT_EQ(document->pageCount(), 4);
    EXPECT_EQ(document->pageAtIndex(0)->imprints().size(), 1u);
    // The object remembers the path it was read from, which also proves that it was the first file
    // that became the object.
    EXPECT_EQ(document->pageAtIndex(0)->imprints().front()->pdfImprint()->fileName(), images[0]);
    EXPECT_EQ(document->pageAtIndex(1)->imprints().size(), 1u);
    document->undoManager()->undo();
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(document->pageAtIndex(0)->imprints().empty());

    // A document without pages takes every image as a page.
    ViewWindow empty(std::make_unique<RZPDFDocument>());
    ASSERT_TRUE(ContentImport::of(*empty.view()).addDataFromFiles(images, &error)) << error.toStdString();
    // There is no page to put an object on, so the first image is not treated differently and
    // three files give three pages.
    EXPECT_EQ(empty.document()->pageCount(), 3);

    // Unreadable files are named, the rest goes in; other files are skipped quietly.
    QByteArray truncated = pngOf({60, 40}, Qt::red);
    // Half of a real PNG: the signature and header are right, so the damage only shows when the
    // pixels are read.
    truncated.truncate(truncated.size() / 2);
    const QStringList mixed = {write(folder, QStringLiteral("broken.png"), truncated),
                               write(folder, QStringLiteral("broken.pdf"), "%PDF-1.4 nothing else"),
                               write(folder, QStringLiteral("notes.txt"), "just text"),
                               write(folder, QStringLiteral("good.png"), pngOf({10, 10}, Qt::black))};
    const size_t objects = document->pageAtIndex(0)->imprints().size();
    // Success and an error text together: the return value says something went in, the text names
    // what did not. Callers must not take a filled error for a failure.
    EXPECT_TRUE(inserting.addDataFromFiles(mixed, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("broken.png"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("broken.pdf"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("notes.txt")));
    // The good picture comes last in the list but is the first one usable, so it becomes the
    // object and no page is added.
    EXPECT_EQ(document->pageAtIndex(0)->imprints().size(), objects + 1);
    EXPECT_EQ(document->pageCount(), 2);
}

// Insert Image of a FIFO held the window until something wrote to it, and a
// folder or a device was skipped without a word: each is named for what it
// is and nothing is inserted.
TEST_F(ClipboardTest, InsertingPathsThatAreNoFilesSaysWhatTheyAre)
{
    ViewWindow window(letterPages(1));
    ContentImport &inserting = ContentImport::of(*window.view());
    const size_t objects = window.document()->pageAtIndex(0)->imprints().size();
    // Runs once for each kind of path the helper can make. The names end in .png, so the extension
    // alone would let them through as pictures, and the message must contain the word the helper
    // gives for that kind.
    ledrintest::forEachNonFilePath(QStringLiteral("picture"), QStringLiteral(".png"), [&](const ledrintest::NonFilePath &special) {
        QString error;
        EXPECT_FALSE(inserting.addDataFromFiles({special.path}, &error));
        EXPECT_TRUE(error.contains(QLatin1String(special.named))) << error.toStdString();
    });
    EXPECT_EQ(window.document()->pageCount(), 1);
    EXPECT_EQ(window.document()->pageAtIndex(0)->imprints().size(), objects);
}

TEST_F(ClipboardTest, PastedPDFBecomesPagesOrAnObjectBySize)
{
    // A single page becomes a page or an object according to its size, while several pages always
    // go in as pages here, even though the first of the three is as small as the picture above it.
    const struct {
        const char *name;
        std::vector<QSizeF> sizes;
        int newPages;
        bool object;
    } cases[] = {
        {"letter page", {{612, 792}}, 1, false},
        {"small picture", {{300, 200}}, 0, true},
        {"letter sideways", {{792, 612}}, 0, true},
        {"three pages", {{300, 200}, {612, 792}, {100, 100}}, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWindow window(letterPages(2));
        RZPDFDocument *document = window.document();
        QMimeData mime;
        mime.setData(QStringLiteral("application/pdf"), pdfOfSizes(c.sizes));
        QString error;
        ASSERT_TRUE(Pasteboard::of(*window.view()).pasteMimeData(&mime, &error)) << error.toStdString();
        // The object case leaves the count at 2 and puts one object on the first page; the page
        // cases do the reverse and leave the first page empty.
        EXPECT_EQ(document->pageCount(), 2 + c.newPages);
        EXPECT_EQ(document->pageAtIndex(0)->imprints().size(), c.object ? 1u : 0u);
        if (c.object) {
            // Scaled down into the page when larger, proportions kept.
            const QSizeF size = document->pageAtIndex(0)->imprints().front()->bounds().size();
            // The sideways page is 792 wide, so it is scaled by 612 / 792 to about 612 x 473. The
            // small one, 300 x 200, passes the same checks at its own size.
            EXPECT_LE(size.width(), 612.5);
            EXPECT_NEAR(size.width() / size.height(), c.sizes.front().width() / c.sizes.front().height(), 0.01);
        }
        // New pages come after the current page, in order.
        for (int i = 0; i < c.newPages; ++i)
            EXPECT_EQ(document->pageAtIndex(1 + i)->bounds().size(), c.sizes[size_t(i)]);
        // Data without a file name gives no outline entry.
        EXPECT_EQ(document->pdfDocument()->outlineRoot()->childCount(), 0);
    }

    // Broken and locked PDFs are refused with a reason.
    ViewWindow window(letterPages(1));
    // Needs a password to be opened, unlike the files in the permission test, which open freely
    // and only limit what may be done.
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdfOfSizes({{612, 792}}),
                                                                             QStringLiteral("user"),
                                                                             QStringLiteral("owner"), 128);
    const QByteArray payloads[] = {QByteArray("%PDF-1.7\n%%EOF"), locked};
    for (const QByteArray &payload : payloads) {
        if (payload.isEmpty())
            continue; // qpdf missing
        QMimeData mime;
        mime.setData(QStringLiteral("application/pdf"), payload);
        QString error;
        EXPECT_FALSE(Pasteboard::of(*window.view()).pasteMimeData(&mime, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(window.document()->pageCount(), 1);
    }
}

TEST_F(ClipboardTest, PastedImagesAndTextBecomeObjects)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    const RZPDFPagePtr page = view->editingPage();
    QMimeData image;
    image.setData(QStringLiteral("image/png"), pngOf({2000, 100}, Qt::red));
    // Called without an error text, which the paste accepts.
    ASSERT_TRUE(Pasteboard::of(*view).pasteMimeData(&image));
    // Wider than the page: scaled down to its width, keeping proportions.
    EXPECT_TRUE(near(page->imprints().back()->bounds().normalized(), QRectF(0, 380, 612, 30.6), 1.5))
        << text(page->imprints().back()->bounds());

    QMimeData broken;
    QByteArray truncated = pngOf({60, 40}, Qt::red);
    // The signature still says PNG, so the format is recognised and it is the reading that fails.
    // The page keeps the one picture pasted before.
    broken.setData(QStringLiteral("image/png"), truncated.left(truncated.size() / 2));
    QString error;
    EXPECT_FALSE(Pasteboard::of(*view).pasteMimeData(&broken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(page->imprints().size(), 1u);

    // A long plain string: as wide as the page, wrapped, no taller, centred.
    QMimeData longText;
    // Twenty characters repeated 2000 times, far more than a page can show, so both limits apply:
    // the width makes it wrap and the height is cut off at the page's 792 points.
    longText.setText(QString(QStringLiteral("many words in a row ")).repeated(2000));
    ASSERT_TRUE(Pasteboard::of(*view).pasteMimeData(&longText));
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(page->imprints().back());
    ASSERT_TRUE(box);
    EXPECT_TRUE(near(box->bounds().normalized(), QRectF(0, 0, 612, 792), 1)) << text(box->bounds());
    // A short rich text keeps its size and sits in the middle.
    QMimeData rich;
    // The size is given in half points, so 24 means 12 point type. The bold run checks that words
    // in different styles are joined into one text.
    rich.setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Short {\\b bold}}");
    ASSERT_TRUE(Pasteboard::of(*view).pasteMimeData(&rich));
    const auto small = std::dynamic_pointer_cast<RZPDFTextImprint>(page->imprints().back());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->textStorage()->toPlainText(), QStringLiteral("Short bold"));
    const QPointF centre = small->bounds().normalized().center();
    // Half of 612 and half of 792, the middle of the page.
    EXPECT_NEAR(centre.x(), 306, 1);
    EXPECT_NEAR(centre.y(), 396, 1);
}

TEST_F(ClipboardTest, PlacedGroupsAndDrawingsFitTheEditingPageAndSnapToTheGrid)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    ContentImport &inserting = ContentImport::of(*view);
    // The objects come from a page of another document, as ready-made ones from a library would,
    // so placing them also has to bring them into this document.
    auto library = viewtest::openDocument(letterPages(1));
    const RZPDFPagePtr shelf = library->pageAtIndex(0);

    // Larger than the page: scaled down by the smaller ratio; smaller: kept.
    const RZPDFImprintPtr big = viewtest::placePicture(shelf.get(), Qt::red, QRectF(0, 0, 1224, 792));
    // The ratios are 612 / 1224 = 0.5 for the width and 1 for the height. The smaller one applies
    // to both, giving 612 x 396, and centring leaves (792 - 396) / 2 = 198 below.
    ASSERT_TRUE(inserting.addGroup({big}));
    EXPECT_TRUE(near(view->selection().selection().front()->bounds(), QRectF(0, 198, 612, 396), 1))
        << text(view->selection().selection().front()->bounds());
    const RZPDFImprintPtr small = viewtest::placePicture(shelf.get(), Qt::blue, QRectF(0, 0, 100, 60));
    ASSERT_TRUE(inserting.addGroup({small}));
    // Nothing to scale, only to centre: (612 - 100) / 2 = 256 and (792 - 60) / 2 = 366.
    EXPECT_TRUE(near(view->selection().selection().front()->bounds(), QRectF(256, 366, 100, 60), 1));
    // An empty group is turned down instead of counting as a success that placed nothing.
    EXPECT_FALSE(inserting.addGroup({}));

    // With the grid on, the topmost object's corner lands on the grid; equal tops: the later one.
    view->guides().setSnapToGrid(true);
    const RZPDFImprintPtr low = viewtest::placePicture(shelf.get(), Qt::red, QRectF(10, 50, 20, 50));   // top 100
    const RZPDFImprintPtr high = viewtest::placePicture(shelf.get(), Qt::red, QRectF(31, 70, 20, 50));  // top 120
    // Copies, because the call below moves the objects it is given in place; the ones on the shelf
    // keep their positions.
    RZPDFImprintList group{low->copy(), high->copy()};
    inserting.testGridTopmostItem(group);
    // (31, 120) goes to (36, 126): both move by (5, 6).
    EXPECT_TRUE(near(group[0]->bounds(), QRectF(15, 56, 20, 50))) << text(group[0]->bounds());
    EXPECT_TRUE(near(group[1]->bounds(), QRectF(36, 76, 20, 50))) << text(group[1]->bounds());
    // Switched off again so that the drawings placed next are not moved by the grid.
    view->guides().setSnapToGrid(false);

    // Two points make a line annotation, more a stroke object.
    RZBezierPath line;
    line.moveTo(QPointF(0, 0));
    line.lineTo(QPointF(100, 50));
    ASSERT_TRUE(inserting.addPaths({line}));
    EXPECT_EQ(view->selection().selection().front()->kind(), Kind::AnnotationLine);
    RZBezierPath zigzag = line;
    // The same two points and a third, so only the number of points can make the difference in
    // kind.
    zigzag.lineTo(QPointF(200, 0));
    ASSERT_TRUE(inserting.addPaths({zigzag}));
    EXPECT_EQ(view->selection().selection().front()->kind(), Kind::Stroke);

    // A document without pages gets a page of the default size carrying the drawing.
    ViewWindow empty(std::make_unique<RZPDFDocument>());
    ASSERT_TRUE(ContentImport::of(*empty.view()).addPaths({zigzag}));
    ASSERT_EQ(empty.document()->pageCount(), 1);
    EXPECT_EQ(empty.document()->pageAtIndex(0)->imprints().size(), 1u);
}

// Three drops in one window: two files, a text in the open page and a picture at the page's
// corner. Each pointer position is a page point converted to the widget, as a drop event would
// bring it.
TEST_F(ClipboardTest, DropsInsertFilesInOrderWithOneUndoAndCentreTextOnThePointer)
{
    ViewWindow window(letterPages(2));
    RZPDFDocDisplay *view = window.view();
    RZPDFDocument *document = window.document();
    const QString folder = ledrintest::makeTempDir();
    QMimeData files;
    // Listed with 10 before 9, so the order of the pages found below must come from sorting by
    // number, not from the order of the links.
    files.setUrls({QUrl::fromLocalFile(write(folder, QStringLiteral("b 10.pdf"), pdfOfSizes({{612, 1008}}))),
                   QUrl::fromLocalFile(write(folder, QStringLiteral("b 9.pdf"), pdfOfSizes({{595, 842}})))});
    const QPointF inPage = view->geometry().pageToWidget(QPointF(300, 400), view->viewRectForPageNo(0));
    QString error;
    ASSERT_TRUE(Pasteboard::of(*view).dropMimeData(&files, inPage, &error)) << error.toStdString();
    endOfEvent();
    ASSERT_EQ(document->pageCount(), 4);
    EXPECT_EQ(document->pageAtIndex(1)->bounds().size(), QSizeF(595, 842));
    EXPECT_EQ(document->pageAtIndex(2)->bounds().size(), QSizeF(612, 1008));
    document->undoManager()->undo();
    EXPECT_EQ(document->pageCount(), 2);

    // Goes back to the first page before the next pointer position is worked out, since pages have
    // been added and taken away in between.
    view->setStartingPageInView(0);
    QMimeData words;
    words.setText(QStringLiteral("Dropped"));
    const QPointF at = view->geometry().pageToWidget(QPointF(200, 500), view->viewRectForPageNo(0));
    ASSERT_TRUE(Pasteboard::of(*view).dropMimeData(&words, at));
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(view->selection().selection().front());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->drawnBounds().center().x(), 200, 1);
    // The pointer was at (200, 500), and the middle of the drawn text has to lie there within a
    // point, whatever size the text took.
    EXPECT_NEAR(box->drawnBounds().center().y(), 500, 1);

    // Near the edge the object stays on the page.
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), pngOf({100, 100}, Qt::red));
    ASSERT_TRUE(Pasteboard::of(*view).dropMimeData(
        &picture, view->geometry().pageToWidget(QPointF(5, 5), view->viewRectForPageNo(0))));
    // Centred on (5, 5), a 100 point square would start at (-45, -45). It is moved just far enough
    // to lie on the page, which puts its corner at 0, 0.
    EXPECT_TRUE(near(view->selection().selection().front()->drawnBounds(), QRectF(0, 0, 100, 100), 1))
        << text(view->selection().selection().front()->drawnBounds());
}

TEST_F(ClipboardTest, RefusedPermissionsAskForTheOwnerPasswordAndChangeNothing)
{
    // Counts the requests for the owner password across both documents below, so the expected
    // numbers run on from 1 to 4 and each refused command must ask exactly once.
    viewtest::CountingOwnerPrompt prompt;

    // Modifying allowed, assembling not: every drop is refused, text too,
    // and so are Cut and Insert Image.
    const QByteArray noAssembly = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        letterPages(1), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--assemble=n")});
    const QByteArray noModify = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        letterPages(1), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=none")});
    if (noAssembly.isEmpty() || noModify.isEmpty())
        FAIL() << "qpdf is not available";
    {
        ViewWindow window(noAssembly);
        RZPDFDocDisplay *view = window.view();
        // The two permissions must really differ, or the refusals below would not show which of
        // them the command looks at.
        ASSERT_TRUE(window.document()->canModify());
        ASSERT_FALSE(window.document()->canAssembleDocument());
        QMimeData words;
        words.setText(QStringLiteral("refused"));
        EXPECT_FALSE(Pasteboard::of(*view).dropMimeData(&words, QPointF(100, 100)));
        EXPECT_EQ(prompt.asked, 1);
        EXPECT_TRUE(view->editingPage()->imprints().empty());
        // Put on the page directly, not through a command, so no permission is asked for and the
        // count stays at 1 until Cut.
        const RZPDFImprintPtr picture = viewtest::placePicture(view->editingPage().get(), Qt::red, QRectF(5, 5, 9, 9));
        view->selection().select({picture});
        Pasteboard::of(*view).cut(nullptr);
        EXPECT_EQ(prompt.asked, 2);
        // The picture is still there: the question comes before anything is removed.
        EXPECT_EQ(view->editingPage()->imprints().size(), 1u);
        ContentImport::of(*view).insertImage(nullptr);
        EXPECT_EQ(prompt.asked, 3);
    }
    {
        ViewWindow window(noModify);
        RZPDFDocDisplay *view = window.view();
        ASSERT_FALSE(window.document()->canModify());
        // The clipboard becomes the owner of this object.
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("refused"));
        QApplication::clipboard()->setMimeData(mime);
        Pasteboard::of(*view).paste(nullptr);
        EXPECT_EQ(prompt.asked, 4);
        EXPECT_TRUE(view->editingPage()->imprints().empty());
    }
}

TEST_F(ClipboardTest, TheSelectionRectangleCopiesAsPDFAndPictureOfThatPart)
{
    // Part of a page with its objects takes the application's renderer.
    RZPDFDocumentRenderer::setShared(std::make_unique<RZPDFOffscreenDocumentRenderer>());
    struct Restore {
        // Runs on every way out, a failed assertion included. Tests that follow do not find this
        // renderer still installed.
        ~Restore() { RZPDFDocumentRenderer::setShared(nullptr); }
    } restore;
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    viewtest::placePicture(view->editingPage().get(), Qt::blue, QRectF(100, 100, 100, 100));
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectRectangle);
    // Rectangle and flag are set by hand in place of a drag with the tool. The area runs from 50
    // to 250 across and 50 to 150 up, and the picture covers it from x 100 to 200 and from y 100
    // upwards.
    view->selection().setSelectionRect(QRectF(50, 50, 200, 100));
    view->selection().setHasSelectionRect(true);
    Pasteboard::of(*view).copy(nullptr);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    // An area is not a set of objects, so the private type must be absent; otherwise Paste would
    // take it for objects.
    EXPECT_FALSE(mime->hasFormat(RZPDFImprintTransfer::MimeType));
    const QByteArray pdf = mime->data(QStringLiteral("application/pdf"));
    bool available = false;
    QString output;
    const bool clean = ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available, &output);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(clean) << output.toStdString();
    auto opened = viewtest::openDocument(pdf);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pageAtIndex(0)->bounds().size(), QSizeF(200, 100));
    // The picture shows the blue object in the rectangle's upper half.
    const QImage picture = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(picture.isNull());
    // A quarter down from the top is 75 points up in a rectangle 100 high, and the blue part fills
    // 50 to 100 there. Had the picture come out upside down, this point would be white.
    const QColor blue = picture.pixelColor(picture.width() / 2, picture.height() / 4);
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 60);
    const QImage poppler = ledrintest::renderWithPoppler(pdf, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    ASSERT_FALSE(poppler.isNull());
    // The same spot seen by another reader: the page is drawn at one pixel per point, so (100, 25)
    // is the middle across and a quarter down.
    EXPECT_GT(poppler.pixelColor(100, 25).blue(), 200);
}

TEST_F(ClipboardTest, InsertedPagesKeepWhatTheyInheritedFromTheirPageTree)
{
    // Box, turn and fonts given once on the page tree, as many writers do.
    ledrintest::RawPdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The two pages below carry only their contents. Once inserted they hang from another page
    // tree without these entries, so box, turn and font have to travel with them or the pages
    // would come out with the wrong size, upright and without a font.
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] /Rotate 90 "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.set(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.setStream(6, "BT /F1 24 Tf 20 20 Td (Inherited) Tj ET");
    b.setRoot(1);
    ViewWindow window(letterPages(1));
    RZPDFDocument *document = window.document();
    QMimeData mime;
    mime.setData(QStringLiteral("application/pdf"), b.data());
    QString error;
    ASSERT_TRUE(Pasteboard::of(*window.view()).pasteMimeData(&mime, &error)) << error.toStdString();
    ASSERT_EQ(document->pageCount(), 3);

    QByteArray saved;
    auto reopened = savedAndReopened(*document, &saved);
    ASSERT_TRUE(reopened);
    bool available = false;
    // The pages went in after the only page, at indexes 1 and 2.
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const std::shared_ptr<KWPDFPage> page = reopened->pageAtIndex(i)->pdfPage();
        EXPECT_EQ(page->mediaBox(), QRectF(0, 0, 300, 400));
        EXPECT_EQ(page->rotationAngle(), 90);
        // The tool counts pages from 1, hence the added one.
        const QString shown = ledrintest::textWithMutool(saved, i + 1, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(shown.contains(QStringLiteral("Inherited"))) << shown.toStdString();
    }
}

TEST_F(ClipboardTest, ImagesClaimingHugeSizesAreRefusedUnread)
{
    // A well-formed PNG header for 60000 x 60000 pixels and nothing else.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xffffffffu;
        for (char c : bytes) {
            crc ^= quint8(c);
            // Handles one bit at a time: 0 minus the lowest bit is all ones when that bit is set
            // and zero otherwise, so the constant is mixed in only when a one is shifted out.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    QByteArray header("IHDR");
    // PNG stores its numbers with the highest byte first.
    const auto big = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // As 32-bit pixels this picture would take 60000 x 60000 x 4 bytes, about 14 GB, although the
    // data is only a few dozen bytes long. The refusal has to come from the header, before memory
    // is set aside.
    header += big(60000) + big(60000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The length counts the data only, two sizes of 4 bytes and 5 more, which makes 13; the
    // checksum covers the chunk's name as well.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + big(13) + header + big(crc32(header));
    QString error;
    EXPECT_TRUE(ContentImport::readImage(png, &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    ViewWindow window(letterPages(1));
    QMimeData mime;
    mime.setData(QStringLiteral("image/png"), png);
    // The same data through a paste: the refusal must be passed on, with neither an object nor a
    // page left behind.
    EXPECT_FALSE(Pasteboard::of(*window.view()).pasteMimeData(&mime, &error));
    EXPECT_TRUE(window.view()->editingPage()->imprints().empty());
    EXPECT_EQ(window.document()->pageCount(), 1);
}

TEST_F(ClipboardTest, APDFFileGetsAnOutlineEntryNamedAfterItInTheSameUndoStep)
{
    const QString folder = ledrintest::makeTempDir();
    // The name has a dot inside it, so the expected title shows that only the last extension is
    // dropped.
    const QString path = write(folder, QStringLiteral("Annual Report.v2.pdf"), pdfWithOwnOutline());
    struct Road {
        const char *name;
        std::function<bool(RZPDFDocDisplay *, QString *)> insert;
    };
    // Three ways for the same file to come in. They share one set of checks, so a road that adds
    // the pages but forgets the outline entry is caught by name.
    const Road roads[] = {
        {"inserted files", [&](RZPDFDocDisplay *view, QString *error) {
             return ContentImport::of(*view).addDataFromFiles({path}, error);
         }},
        {"dropped file", [&](RZPDFDocDisplay *view, QString *error) {
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile(path)});
             const QPointF at = view->geometry().pageToWidget(QPointF(300, 400), view->viewRectForPageNo(1));
             return Pasteboard::of(*view).dropMimeData(&mime, at, error);
         }},
        {"pasted file", [&](RZPDFDocDisplay *view, QString *error) {
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile(path)});
             return Pasteboard::of(*view).pasteMimeData(&mime, error);
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        ViewWindow window(letterPages(4));
        RZPDFDocDisplay *view = window.view();
        RZPDFDocument *document = window.document();
        // With the second of four pages current, the three new ones belong at indexes 2, 3 and 4.
        // Away from both ends, a wrong place would show.
        view->setStartingPageInView(1);
        // Fetched once and used again after undo and redo, so these must change the outline in
        // place and not put another root in its stead.
        const std::shared_ptr<KWPDFOutline> root = document->pdfDocument()->outlineRoot();
        QString error;
        ASSERT_TRUE(road.insert(view, &error)) << error.toStdString();
        endOfEvent();
        ASSERT_EQ(document->pageCount(), 7);

        // One entry at the end of the outline, leading to the first new page
        // (index 2) and holding the file's own entries for its pages.
        const auto check = [&] {
            ASSERT_EQ(root->childCount(), 1);
            const std::shared_ptr<KWPDFOutline> entry = root->childAtIndex(0);
            EXPECT_EQ(entry->title(), QStringLiteral("Annual Report.v2"));
            ASSERT_TRUE(entry->destination());
            EXPECT_EQ(entry->destination()->page(), document->pageAtIndex(2)->pdfPage());
            ASSERT_EQ(entry->childCount(), 2);
            EXPECT_EQ(entry->childAtIndex(0)->title(), QStringLiteral("Summary"));
            EXPECT_EQ(entry->childAtIndex(0)->destination()->page(), document->pageAtIndex(3)->pdfPage());
            EXPECT_EQ(entry->childAtIndex(1)->title(), QStringLiteral("Figures"));
            EXPECT_EQ(entry->childAtIndex(1)->destination()->page(), document->pageAtIndex(4)->pdfPage());
        };
        check();

        // Pages and entry leave with one Undo and come back with one Redo.
        document->undoManager()->undo();
        EXPECT_EQ(document->pageCount(), 4);
        EXPECT_EQ(root->childCount(), 0);
        // Redo has to bring back the entry with its children and destinations, not just the pages.
        document->undoManager()->redo();
        ASSERT_EQ(document->pageCount(), 7);
        check();

        // The written outline leads there too, and other readers accept the file.
        QByteArray saved;
        ASSERT_TRUE(savedAndReopened(*document, &saved));
        bool available = false;
        const QString outline = outlineWithMutool(saved, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        const QStringList lines = outline.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line for the file's entry and one for each of its two children.
        ASSERT_EQ(lines.size(), 3) << outline.toStdString();
        // The tool counts from 1, so index 2 is page 3. The word boundary keeps 3 from matching a
        // longer number such as 30.
        EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("Annual Report\\.v2.*#page=3\\b"))))
            << outline.toStdString();
        EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("Summary.*#page=4\\b"))));
        EXPECT_TRUE(lines[2].contains(QRegularExpression(QStringLiteral("Figures.*#page=5\\b"))));
        EXPECT_TRUE(ledrintest::textWithMutool(saved, 3).contains(QStringLiteral("Inserted 1")));
    }

    // A document without pages takes the file's pages and their entry too.
    ViewWindow empty(std::make_unique<RZPDFDocument>());
    ASSERT_TRUE(ContentImport::of(*empty.view()).addDataFromFiles({path}));
    ASSERT_EQ(empty.document()->pageCount(), 3);
    const std::shared_ptr<KWPDFOutline> root = empty.document()->pdfDocument()->outlineRoot();
    ASSERT_EQ(root->childCount(), 1);
    // Here the file's first page is also the document's first, so the entry leads to index 0.
    EXPECT_EQ(root->childAtIndex(0)->destination()->page(), empty.document()->pageAtIndex(0)->pdfPage());
}

TEST_F(ClipboardTest, PicturesAddedAmongTheThumbnailsAreListedByTheirPaths)
{
    const QString folder = ledrintest::makeTempDir();
    const QStringList files = {write(folder, QStringLiteral("a.png"), pngOf({40, 40}, Qt::green)),
                               write(folder, QStringLiteral("b.png"), pngOf({40, 40}, Qt::red))};
    ViewWindow window(letterPages(2));
    RZPDFDocument *document = window.document();
    ContentImport &inserting = ContentImport::of(*window.view());
    const std::shared_ptr<KWPDFOutline> root = document->pdfDocument()->outlineRoot();
    // Through the view the first picture is an object and the second a page, without an entry.
    ASSERT_TRUE(inserting.addDataFromFiles(files));
    // One picture became an object, so only one page was added to the two.
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_EQ(root->childCount(), 0);
    document->undoManager()->undo();
    ASSERT_EQ(document->pageCount(), 2);

    // Among the thumbnails each picture is a page with an entry named by its whole path.
    inserting.setPagesInsertionIndex(1);
    ASSERT_TRUE(inserting.addDataFromFiles(files));
    // The index stays set on the import object until it is cleared, and while it is set pictures
    // are handled as pages with entries. Leaving it would change later insertions through the
    // view.
    inserting.setPagesInsertionIndex(std::nullopt);
    endOfEvent();
    ASSERT_EQ(document->pageCount(), 4);
    ASSERT_EQ(root->childCount(), 2);
    for (int k = 0; k < 2; ++k) {
        // Unlike a PDF's entry, which has the bare name, a picture's title is the full path,
        // extension included. The two pages stand at indexes 1 and 2, in the order of the files.
        EXPECT_EQ(root->childAtIndex(k)->title(), files[k]);
        EXPECT_EQ(root->childAtIndex(k)->destination()->page(), document->pageAtIndex(1 + k)->pdfPage());
    }
    document->undoManager()->undo();
    // Two pages and two entries go with a single undo.
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(root->childCount(), 0);
}

TEST_F(ClipboardTest, PagesMadeFromImagesAreTurnedAsTheEditingPage)
{
    const QString folder = ledrintest::makeTempDir();
    // The first file becomes an object, the second a page of its own.
    const QStringList files = {write(folder, QStringLiteral("a.png"), pngOf({40, 40}, Qt::green)),
                               write(folder, QStringLiteral("b.png"), twoToneImage({1600, 1000}))};
    // At 90 and 270 the page is shown 792 wide and 612 high, at 0 and 180 the other way round. A
    // picture placed without regard to the turn would be lying on its side or upside down in at
    // least one of these cases.
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        // A Letter page the file turns.
        std::vector<int> pages;
        ledrintest::RawPdfBuilder turned = ledrintest::RawPdfBuilder::withPages(1, &pages);
        turned.appendEntries(pages[0], "/Rotate " + QByteArray::number(rotation));
        ViewWindow window(turned.data());
        RZPDFDocument *document = window.document();
        // Makes sure the turn written into the file was read, as otherwise the four rounds would
        // all test an upright page.
        ASSERT_EQ(document->pageAtIndex(0)->rotationAngle(), rotation);
        QString error;
        ASSERT_TRUE(ContentImport::of(*window.view()).addDataFromFiles(files, &error)) << error.toStdString();
        endOfEvent();
        ASSERT_EQ(document->pageCount(), 2);
        const RZPDFPagePtr page = document->pageAtIndex(1);
        // Shown as the page it follows: landscape after a quarter turn.
        EXPECT_EQ(page->bounds().size(), document->pageAtIndex(0)->bounds().size());
        ASSERT_EQ(page->imprints().size(), 1u);
        // The picture fills the page as shown, the right way up for a reader.
        const QRectF shown = page->bounds();
        const QRectF picture = page->imprints().front()->drawnBounds();
        // The picture keeps its proportions, so only one direction can fill the page. At 1600 x
        // 1000 on an upright page that is the width: 612 across and 382.5 high. The larger of the
        // two ratios must therefore be 1.
        EXPECT_NEAR(std::max(picture.width() / shown.width(), picture.height() / shown.height()), 1, 0.01)
            << text(picture);
        QByteArray saved;
        ASSERT_TRUE(savedAndReopened(*document, &saved));
        bool available = false;
        const QImage drawn = ledrintest::renderWithPoppler(saved, 2, &available);
        if (!available)
            continue;
        // One pixel per point, which the conversion below depends on.
        ASSERT_EQ(drawn.size(), shown.size().toSize());
        // Page space runs up from the bottom; pixel rows run down from the top.
        const auto pixel = [&](double fractionUp) {
            const QPointF p(picture.center().x(), picture.y() + fractionUp * picture.height());
            return drawn.pixelColor(int(p.x()), int(shown.height() - p.y()));
        };
        EXPECT_GT(pixel(0.75).red(), 200) << "upper half";
        EXPECT_LT(pixel(0.75).blue(), 60);
        EXPECT_GT(pixel(0.25).blue(), 200) << "lower half";
        EXPECT_LT(pixel(0.25).red(), 60);
    }
}

TEST_F(ClipboardTest, PlacedStampsAreSignedByTheUserAndDatedNowFieldsKeepTheirNames)
{
    // A stamp as the stamp store keeps one: a page with a rubber stamp by
    // someone else, long ago, and a form field.
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    // Another author and an old date, so that neither the name nor the time expected below can be
    // left over from the original.
    const int stamp = b.add("<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [100 100 250 160] /F 4 "
                            "/T (Stamp Maker) /M (D:20010101000000Z) >>");
    const int field = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Approved by) /Rect [100 200 250 220] "
                            "/F 4 /P " + ref(pages[0]) + " >>");
    // Being listed on the page makes both of them page objects, and the form's field list makes
    // the second one a field with a name of its own. Their order here is the order in which they
    // are read and placed.
    b.appendEntries(pages[0], "/Annots [" + ref(stamp) + " " + ref(field) + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(field) + "] >>");
    auto store = viewtest::openDocument(b.data());
    ASSERT_TRUE(store);
    const RZPDFImprintList made = store->pageAtIndex(0)->imprints();
    ASSERT_EQ(made.size(), 2u);

    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setName(QStringLiteral("Dana Tester"));
    const struct {
        const char *name;
        bool addName;
        // Without the switch the title must come out empty: the earlier author's name may not stay
        // on a stamp that someone else has placed.
        QString title;
    } cases[] = {{"name added", true, QStringLiteral("Dana Tester")}, {"no name", false, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs->setAddNameToAnnotations(c.addName);
        ViewWindow window(letterPages(1));
        RZPDFDocDisplay *view = window.view();
        RZPDFDocument *document = window.document();
        // Two seconds of room on either side, since dates in a PDF are kept in whole seconds and
        // may fall just before the moment they were taken.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        // Both rounds place the same originals, so the first must not have changed them; this is
        // checked further down.
        ASSERT_TRUE(ContentImport::of(*view).addStamp(made));
        endOfEvent();
        const RZPDFImprintList placed = view->editingPage()->imprints();
        ASSERT_EQ(placed.size(), 2u);
        const auto rubber = std::dynamic_pointer_cast<RZPDFAnnotation>(placed[0]);
        ASSERT_TRUE(rubber && rubber->pdfAnnotation());
        EXPECT_EQ(rubber->pdfAnnotation()->annotationType(), KWPDFAnnotation::Stamp);
        EXPECT_EQ(rubber->pdfAnnotation()->title(), c.title);
        EXPECT_GE(rubber->pdfAnnotation()->modified(), before);
        EXPECT_LE(rubber->pdfAnnotation()->modified(), QDateTime::currentDateTime().addSecs(2));
        EXPECT_EQ(placed[1]->fieldName(), QStringLiteral("Approved by"));
        // The originals stay as the store has them.
        EXPECT_EQ(std::dynamic_pointer_cast<RZPDFAnnotation>(made[0])->pdfAnnotation()->title(),
                  QStringLiteral("Stamp Maker"));

        QByteArray saved;
        ASSERT_TRUE(savedAndReopened(*document, &saved));
        bool available = false;
        const QString objects = QString::fromUtf8(ledrintest::runOtherReader(
            QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                       QStringLiteral("IN"), QStringLiteral("grep")},
            saved, QStringLiteral("objects.txt"), &available));
        if (available && c.addName) {
            // In this mode the tool prints each object on one line, so filtering finds the stamp's
            // dictionary as a whole, and its author can be looked for in the same line.
            const QStringList lines = objects.split(QLatin1Char('\n')).filter(QStringLiteral("/Stamp"));
            ASSERT_EQ(lines.size(), 1) << objects.toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral("(Dana Tester)"))) << lines[0].toStdString();
        }

        // One Undo takes the whole stamp away.
        document->undoManager()->undo();
        EXPECT_TRUE(view->editingPage()->imprints().empty());
    }
    // The preferences are shared by the whole process, so name and switch are cleared for the
    // tests that follow.
    prefs->setAddNameToAnnotations(false);
    prefs->setName(QString());
}

TEST_F(ClipboardTest, PagesGoInAfterThePageShownOrAfterThePairShownFacing)
{
    // Indexes count from 0. With facing pages, 3 and 4 are shown together, so either one as the
    // current page gives 5; a single page 4 also gives 5, and the last page, 5, gives the end of
    // the document.
    const struct {
        const char *name;
        int layout;
        int current;
        int at;
    } cases[] = {
        {"single page 4", 0, 4, 5}, {"facing on 3", 1, 3, 5}, {"facing on 4", 1, 4, 5}, {"last page", 0, 5, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWindow window(letterPages(6), c.layout);
        window.view()->setStartingPageInView(c.current);
        // The view may choose another starting page than the one asked for, and then the expected
        // place would be wrong.
        ASSERT_EQ(window.view()->startingPageInView(), c.current);
        QMimeData mime;
        mime.setData(QStringLiteral("application/pdf"), pdfOfSizes({{595, 842}, {595, 842}}));
        ASSERT_TRUE(Pasteboard::of(*window.view()).pasteMimeData(&mime));
        ASSERT_EQ(window.document()->pageCount(), 8);
        // The two pasted pages are 595 wide and the others 612, so the widths alone show where the
        // pair went and that it stayed together.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(window.document()->pageAtIndex(i)->bounds().width(), i == c.at || i == c.at + 1 ? 595 : 612) << i;
    }
}

TEST_F(ClipboardTest, TheTopmostObjectOfAGroupLandsOnTheGridLaterOnesWinningTies)
{
    ViewWindow window(letterPages(1));
    RZPDFDocDisplay *view = window.view();
    view->guides().setSnapToGrid(true);
    const auto library = viewtest::openDocument(letterPages(1));
    const RZPDFPagePtr shelf = library->pageAtIndex(0);
    // How far the grid moves a given corner. Taking it from the view's own rule keeps the expected
    // values right if the grid changes.
    const auto offsetFor = [](const QPointF &corner) { return RZPDFDocDisplaySelection::gridSnap(corner) - corner; };
    ASSERT_NE(offsetFor({10, 120}), offsetFor({31, 120})) << "the cases need corners the grid moves differently";
    const struct {
        const char *name;
        std::vector<QRectF> rects;
        QPointF moved; // the move all objects get
    } cases[] = {
        {"higher one first", {QRectF(31, 70, 20, 50), QRectF(10, 50, 20, 50)}, offsetFor({31, 120})},
        {"equal tops: the later", {QRectF(31, 70, 20, 50), QRectF(10, 70, 20, 50)}, offsetFor({10, 120})},
        {"nothing above 0", {QRectF(31, -70, 20, 50), QRectF(10, -50, 20, 50)}, QPointF()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RZPDFImprintList group;
        for (const QRectF &r : c.rects)
            group.push_back(viewtest::placePicture(shelf.get(), Qt::red, r)->copy());
        ContentImport::of(*view).testGridTopmostItem(group);
        // Both objects are checked against the one move, so the distance between them must not
        // change.
        for (size_t i = 0; i < group.size(); ++i)
            EXPECT_TRUE(near(group[i]->bounds(), c.rects[i].translated(c.moved))) << text(group[i]->bounds());
    }
    // With the grid still on, the group placed next would be moved off the centre.
    view->guides().setSnapToGrid(false);

    // A group is centred on whole points, halves dropped.
    ASSERT_TRUE(ContentImport::of(*view).addGroup({viewtest::placePicture(shelf.get(), Qt::blue, QRectF(0, 0, 101, 61))}));
    // Exact centring would give (612 - 101) / 2 = 255.5 and (792 - 61) / 2 = 365.5. The tolerance
    // is tight enough for the missing half to matter.
    EXPECT_TRUE(near(view->selection().selection().front()->bounds(), QRectF(255, 365, 101, 61), 0.01))
        << text(view->selection().selection().front()->bounds());
}

} // namespace
