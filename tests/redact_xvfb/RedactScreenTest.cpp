// Correcting and redacting the page's own text in a real document window,
// as a user does it: select the words with the mouse, choose the command
// from the menu, then Undo and Redo from the menu; the saved file is read
// by other programs.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/ScreenSession.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>

namespace {

using windowtest::choose;
using Builder = ledrintest::PdfFixtureBuilder;

// A line of text, and a grey picture with invisible words over it as a
// recognised scan has.
QByteArray scanPage()
{
    ledrintest::RawPdfBuilder b;
    std::vector<int> pages;
    b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    const int image = b.addStream(QByteArray(32 * 8, char(0xB0)),
                                  "<< /Type /XObject /Subtype /Image /Width 32 /Height 8 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int content = b.addStream("BT /F1 14 Tf 72 700 Td (Visible Secret words) Tj ET\n"
                                    "q 320 0 0 80 72 560 cm /Im1 Do Q\n"
                                    "q BT /F1 14 Tf 3 Tr 90 600 Td (Scanned Hidden words) Tj ET Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                        + QByteArray::number(font) + " 0 R >> /XObject << /Im1 " + QByteArray::number(image)
                        + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>");
    return b.data();
}

// `count` pages reading "Page n Classified words", the first with a grey
// picture below its words.
QByteArray pagesOfWords(int count)
{
    std::vector<QByteArray> contents;
    for (int i = 0; i < count; ++i)
        contents.push_back("BT /F1 14 Tf 72 700 Td (Page " + QByteArray::number(i + 1) + " Classified words) Tj ET\n");
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(count, &pages, nullptr, contents);
    const int image = b.addStream(QByteArray(32 * 8, char(0xB0)),
                                  "<< /Type /XObject /Subtype /Image /Width 32 /Height 8 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int content = b.addStream(contents[0] + "q 320 0 0 80 72 560 cm /Im1 Do Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                        + QByteArray::number(font) + " 0 R >> /XObject << /Im1 " + QByteArray::number(image)
                        + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>");
    return b.data();
}

struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    QString text() const
    {
        const RZPDFPage::EnginePage engine = page()->pdfPage();
        engine->prepareForSelection();
        return engine->pageString();
    }
    // The widget point of an engine page point.
    QPoint atEngine(const QPointF &enginePoint) const
    {
        const QPointF inPage = RZPDFViewGeometry::engineToPageTransform(*page()).map(enginePoint);
        return view->geometry().pageToWidget(inPage, view->viewRectForPageNo(0)).toPoint();
    }
    // The middle of a character's box, moved along it by a share of its width.
    QPoint charAt(int index, double dx = 0) const
    {
        const QRectF box = page()->pdfPage()->characterBounds(index);
        return atEngine(box.center() + QPointF(dx * box.width(), 0));
    }
    void drag(const QPoint &from, const QPoint &to) const
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 5; ++i) {
            const QPointF p = from + QPointF(to - from) * (i / 5.0);
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
    // Drags over the characters [from, from + length) of the page text.
    void selectChars(int from, int length) const { drag(charAt(from, -0.45), charAt(from + length - 1, 0.45)); }
    size_t objects() const { return page()->imprints().size(); }
    // The share of the picture's pixels that are black.
    double blackShare() const
    {
        const auto images = page()->pdfPage()->images();
        if (images.empty())
            return -1;
        const QImage pixels = images.front()->image().convertToFormat(QImage::Format_Grayscale8);
        int black = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                black += qGray(pixels.pixel(x, y)) < 30;
        return double(black) / std::max(1, pixels.width() * pixels.height());
    }
};

struct RedactScreenTest : windowtest::WithApplication {
    ~RedactScreenTest() override
    {
        // The test program's own answer: the first button.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    }
    Session openSession(const QByteArray &pdf = scanPage())
    {
        Session s;
        if (!s.openPdf(*this, pdf, QStringLiteral("Redact.pdf"), QRectF(60, 60, 480, 220)))
            return s;
        s.view->setFocus();
        return s;
    }
};

TEST_F(RedactScreenTest, MenuCommandsRedactAndCorrectWithUndoAndRedo)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(s.text().contains("Visible Secret words"));
    const size_t objects = s.objects();

    // A black box over "Secret", chosen from the menu after a drag over it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.selectChars(int(s.text().indexOf("Secret")), 6);
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    EXPECT_FALSE(s.text().contains("Secret")) << s.text().toStdString();
    EXPECT_TRUE(s.text().contains("Visible")) << s.text().toStdString();
    EXPECT_EQ(s.objects(), objects + 1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.text().contains("Visible Secret words")) << s.text().toStdString();
    EXPECT_EQ(s.objects(), objects);
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_FALSE(s.text().contains("Secret"));
    EXPECT_EQ(s.objects(), objects + 1);

    // A rectangle dragged over the invisible "Hidden": the word goes and the
    // scan's pixels under it turn black, undone and redone from the menu.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    const int hidden = int(s.text().indexOf("Hidden"));
    ASSERT_GE(hidden, 0);
    const QRectF word = s.page()->pdfPage()->characterBounds(hidden) | s.page()->pdfPage()->characterBounds(hidden + 5);
    s.drag(s.atEngine(word.topLeft() + QPointF(-1, -1)), s.atEngine(word.bottomRight() + QPointF(1, 1)));
    ASSERT_TRUE(s.view->selection().hasSelectionRect());
    EXPECT_EQ(s.blackShare(), 0);
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    EXPECT_FALSE(s.text().contains("Hidden")) << s.text().toStdString();
    EXPECT_TRUE(s.text().contains("Scanned")) << s.text().toStdString();
    const double painted = s.blackShare();
    EXPECT_GT(painted, 0.01);
    EXPECT_LT(painted, 0.5);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.text().contains("Hidden"));
    EXPECT_EQ(s.blackShare(), 0);
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_FALSE(s.text().contains("Hidden"));
    EXPECT_DOUBLE_EQ(s.blackShare(), painted);

    // Correcting "Visible": the line leaves the content and comes back as a
    // text object with the same text, the word selected for typing.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.selectChars(int(s.text().indexOf("Visible")), 7);
    const size_t before = s.objects();
    ASSERT_TRUE(choose(s.window, QStringLiteral("correctText:")));
    EXPECT_FALSE(s.text().contains("Visible"));
    ASSERT_EQ(s.objects(), before + 1);
    auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(s.page()->imprints().back());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->textStorage()->toPlainText().startsWith("Visible"))
        << box->textStorage()->toPlainText().toStdString();
    // While the box is being typed in, Undo is the box's own: a click beside
    // it ends the typing first.
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.atEngine(QPointF(520, 120)));
    QApplication::processEvents();
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.text().contains("Visible"));
    EXPECT_EQ(s.objects(), before);

    // What is saved: the redacted words nowhere, as other programs read it.
    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    QString report;
    const bool checked = Builder::qpdfCheck(*saved, {}, &available, &report);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(checked) << report.toStdString();
    const QString poppler = ledrintest::textWithPoppler(*saved, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_FALSE(poppler.contains("Secret")) << poppler.toStdString();
    EXPECT_FALSE(poppler.contains("Hidden")) << poppler.toStdString();
    EXPECT_TRUE(poppler.contains("Visible")) << poppler.toStdString();
}

// The first page of a long document lies far from the start of the laid-out
// pages: a rectangle drawn on it still redacts what it covers there, and a
// rectangle over nothing that can be removed says so and changes nothing.
TEST_F(RedactScreenTest, ARectangleRedactsWhatItCoversOrSaysItCoversNothing)
{
    Session s = openSession(pagesOfWords(12));
    ASSERT_TRUE(s.view);
    QStringList alerts;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.messageText;
        return 0;
    });
    const size_t objects = s.objects();
    const QRectF picture(72, 560, 320, 80);
    // The pages one under the other, as a long document is read.
    if (!s.view->layout().continuous) {
        ASSERT_TRUE(choose(s.window, QStringLiteral("continuousScrolling:")));
    }
    ASSERT_TRUE(s.view->layout().continuous);
    s.view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(60, 380, 480, 360), s.view->viewRectForPageNo(0)));
    QApplication::processEvents();

    // A blank stretch of the page.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag(s.atEngine({430, 450}), s.atEngine({540, 400}));
    ASSERT_TRUE(s.view->selection().hasSelectionRect());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), QStringLiteral("Nothing was redacted."));
    EXPECT_EQ(s.objects(), objects);
    EXPECT_FALSE(s.document->isDocumentEdited());
    EXPECT_FALSE(s.document->undoManager()->canUndo());

    // A word: it leaves the content, and the box stands over it.
    const int at = int(s.text().indexOf("Classified"));
    ASSERT_GE(at, 0);
    const QRectF word = s.page()->pdfPage()->characterBounds(at) | s.page()->pdfPage()->characterBounds(at + 9);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag(s.atEngine(word.topLeft() + QPointF(-1, -1)), s.atEngine(word.bottomRight() + QPointF(1, 1)));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    EXPECT_FALSE(s.text().contains("Classified")) << s.text().toStdString();
    EXPECT_TRUE(s.text().contains("Page 1")) << s.text().toStdString();
    ASSERT_EQ(s.objects(), objects + 1);
    const QRectF box = s.page()->imprints().back()->bounds();
    EXPECT_TRUE(box.contains(word.center())) << box.y() << " " << word.y();
    EXPECT_LT(box.width(), word.width() + 10);
    const QImage shown = s.view->grab().toImage();
    EXPECT_LT(qGray(shown.pixel(s.atEngine(word.center()))), 40);

    // Part of the picture alone: its pixels under the box turn black.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    EXPECT_EQ(s.blackShare(), 0);
    s.drag(s.atEngine(picture.center()), s.atEngine(picture.bottomRight() + QPointF(-10, 10)));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    EXPECT_EQ(s.objects(), objects + 2);
    EXPECT_GT(s.blackShare(), 0.05);
    EXPECT_LT(s.blackShare(), 0.5);
    EXPECT_EQ(alerts.size(), 1);

    // What is saved: the word gone from the first page only.
    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    QString report;
    EXPECT_TRUE(Builder::qpdfCheck(*saved, {}, &available, &report)) << report.toStdString();
    ASSERT_TRUE(available) << "qpdf is needed";
    const QString first = ledrintest::textWithPoppler(*saved, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_FALSE(first.contains("Classified")) << first.toStdString();
    EXPECT_TRUE(first.contains("Page 1")) << first.toStdString();
    EXPECT_TRUE(ledrintest::textWithPoppler(*saved, 2).contains("Classified"));
    // The box is drawn black where the word was, and nowhere beyond it.
    const QImage drawn = ledrintest::renderWithPoppler(*saved, 1);
    ASSERT_FALSE(drawn.isNull());
    const auto shade = [&](const QPointF &p) { return qGray(drawn.pixel(int(p.x()), int(792 - p.y()))); };
    EXPECT_LT(shade(word.center()), 40);
    EXPECT_LT(shade(box.topLeft() + QPointF(2, 2)), 40);
    EXPECT_GT(shade(box.topLeft() + QPointF(2, -6)), 200);
}

// A rectangle dragged over a word that another program's notes lie over: the
// notes leave with the word, the window shows no trace of them, the saved
// file holds the word nowhere, and Undo brings the notes back.
TEST_F(RedactScreenTest, ARectangleOverAFreeTextTakesTheNotesOverTheWordAway)
{
    bool made = false;
    const QByteArray pdf = ledrintest::wordUnderNotesMadeByMutool(QStringLiteral("Zebra"), false, &made);
    ASSERT_TRUE(made) << "mutool is needed";
    Session s = openSession(pdf);
    ASSERT_TRUE(s.view);
    const auto annotations = [&] {
        int n = 0;
        for (const RZPDFImprintPtr &imprint : s.page()->imprints())
            n += imprint->isAnnotation();
        return n;
    };
    // FreeText, Text, Square, and the Circle far from the word.
    ASSERT_EQ(annotations(), 4);
    const int at = int(s.text().indexOf("Zebra"));
    ASSERT_GE(at, 0);
    const QRectF word = s.page()->pdfPage()->characterBounds(at) | s.page()->pdfPage()->characterBounds(at + 4);
    // The red square's right side shows beside the word.
    const auto redBesideTheWord = [&] {
        QApplication::processEvents();
        const QImage shown = s.view->grab().toImage();
        const QRect area = QRect(s.atEngine({word.right() + 3, 712}), s.atEngine({164, 690})).normalized();
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 100 && c.blue() < 100;
            }
        return red;
    };
    ASSERT_GT(redBesideTheWord(), 0);

    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag(s.atEngine(word.topLeft() + QPointF(-1, -1)), s.atEngine(word.bottomRight() + QPointF(1, 1)));
    ASSERT_TRUE(s.view->selection().hasSelectionRect());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redactBlock:")));
    EXPECT_FALSE(s.text().contains("Zebra")) << s.text().toStdString();
    EXPECT_EQ(annotations(), 1);
    EXPECT_EQ(redBesideTheWord(), 0);

    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    const QString poppler = ledrintest::textWithPoppler(*saved, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_FALSE(poppler.contains("Zebra")) << poppler.toStdString();
    EXPECT_TRUE(poppler.contains("Plain")) << poppler.toStdString();
    const QByteArray notes = ledrintest::annotationsWithMutool(*saved, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_FALSE(notes.contains("Zebra")) << notes.toStdString();
    EXPECT_TRUE(notes.contains("Keep me")) << notes.toStdString();

    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.text().contains("Zebra"));
    EXPECT_EQ(annotations(), 4);
    EXPECT_GT(redBesideTheWord(), 0);
}

} // namespace
