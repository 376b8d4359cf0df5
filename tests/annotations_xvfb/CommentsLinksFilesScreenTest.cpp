// Comments, links, attachments and sounds in a real document window, made
// and used as a user does: tools from the Tools menu, clicks, typing, the
// sheets' buttons; what is saved is read by other programs and reopened.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZSoundPlayer.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFSound.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "kwpdf/KWPDFPage.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <optional>

namespace {

using windowtest::choose;

// Plays nothing; remembers what it was asked.
struct FakeAudio : RZAudioDevice {
    // Both pointers are borrowed from the test's local variables. The tests that install this
    // device end with setShared(nullptr), so the shared device does not outlive what it writes to.
    QStringList *calls;
    QByteArray *played;
    FakeAudio(QStringList *c, QByteArray *p) : calls(c), played(p) {}
    // The format arguments are ignored. Each call replaces the bytes of the one before, so a test
    // reads the last samples handed to the device.
    bool play(const QByteArray &samples, double, int, int) override
    {
        *calls << QStringLiteral("play");
        *played = samples;
        return true;
    }
    void pause() override { *calls << QStringLiteral("pause"); }
    void resume() override { *calls << QStringLiteral("resume"); }
    void stop() override { *calls << QStringLiteral("stop"); }
    // Records a tone at the asked format.
    bool startRecording(double rate, int channels, int bits) override
    {
        *calls << QStringLiteral("record %1 %2 %3").arg(rate).arg(channels).arg(bits);
        return true;
    }
    // Makes 4410 samples of two bytes, 8820 bytes in all, which is a tenth of a second at 44100
    // samples a second in mono. The same bytes go to the test and to the caller, so the stored
    // sound can be compared with them exactly. Unlike the other calls, this one adds nothing to
    // the call list.
    QByteArray stopRecording() override
    {
        QByteArray samples;
        for (int i = 0; i < 4410; ++i) {
            const qint16 v = qint16(std::sin(i / 10.0) * 8000);
            // High byte first, the order in which PDF sound samples are stored: the value 8000,
            // hex 1F40, gives the bytes 1F and 40. The masks keep a negative value to its two
            // bytes, so -1 gives FF FF.
            samples.append(char((v >> 8) & 0xff)).append(char(v & 0xff));
        }
        *played = samples;
        return samples;
    }
    // A fixed peak, so that the recorder's level meter settles on one value: a quarter of -20 is
    // the -5 the recording test waits for.
    double peakPower() override { return -20; }
};

// The window's open sheet of the class named.
template <class T = QDialog>
T *sheet(QWidget *window, const char *name)
{
    // The name is compared with the widget's object name, while T filters by type. The result
    // stays null if no match becomes visible before the wait gives up, so callers have to check
    // it.
    T *found = nullptr;
    // Searched again on each try, because a sheet may open some time after the click that asks for
    // it. A widget that was closed but not yet deleted is still a child of the window, so hidden
    // matches are passed over. If several are visible, the last one found wins.
    ledrintest::waitUntil([&] {
        for (T *candidate : window->findChildren<T *>(QString::fromLatin1(name)))
            if (candidate->isVisible())
                found = candidate;
        return found != nullptr;
    });
    return found;
}

// Adds to an open document window the steps these tests repeat. Points are in page coordinates,
// with y growing upwards, and are turned into view positions before the mouse events are sent. The
// helpers that look at objects see the first page alone.
struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    void click(const QPointF &point) const
    {
        // The event goes straight to the view. Processing events afterwards lets reactions that
        // were queued by the click run before the test looks at their result.
        QTest::mouseClick(view, Qt::LeftButton, {}, at(point));
        QApplication::processEvents();
    }
    void drag(const QPointF &from, const QPointF &to) const { windowtest::dragOnPage(view, from, to); }
    // A double click as the desktop delivers it.
    void doubleClick(const QPointF &point) const { windowtest::doubleClick(view, at(point)); }
    template <class T>
    std::vector<std::shared_ptr<T>> objects() const
    {
        // Built afresh from the page on each call, in the page's own order, so a test sees objects
        // come and go. The shared pointers keep an object alive even after it has left the page.
        std::vector<std::shared_ptr<T>> found;
        for (const RZPDFImprintPtr &imprint : page()->imprints())
            if (auto object = std::dynamic_pointer_cast<T>(imprint))
                found.push_back(object);
        return found;
    }
    // Chooses the tool, clicks at the point and answers the sheet that opens.
    QDialog *newWithSheet(const char *selector, const QPointF &point, const char *sheetName) const
    {
        // Null means either that the tool could not be chosen or that no sheet appeared after the
        // click. In the first case nothing is clicked.
        if (!choose(window, QString::fromLatin1(selector)))
            return nullptr;
        click(point);
        return sheet(window, sheetName);
    }
    bool save() const
    {
        // The file's time is taken before the command, since the write may end only after the
        // command returns. The wait builds a new QFileInfo on each try, because one object caches
        // what it has read and would keep showing the old time.
        const QDateTime before = QFileInfo(path).lastModified();
        return choose(window, QStringLiteral("saveDocument:"))
            && ledrintest::waitUntil([&] { return QFileInfo(path).lastModified() != before; });
    }
    QByteArray savedBytes() const
    {
        // A file that cannot be opened gives empty bytes and not an error, so the checks made on
        // the content are what fail.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};


// Chooses a file (or folder) in the open file panel of `owner`, as typing
// its name and pressing the button does.
bool choosePath(QWidget *owner, const char *panelName, const QString &path)
{
    // The panel goes once it is done.
    const QPointer<QFileDialog> panel = sheet<QFileDialog>(owner, panelName);
    // This is the object name of the name field in Qt's own file dialog; a native panel has no
    // such child widget. The panel is held in a QPointer because accepting it may delete it, and
    // the pointer then turns null.
    auto *name = panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name)
        return false;
    // Selecting everything first makes the typed path replace whatever the panel put into the
    // field.
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, path);
    // The panel's completion, filled from a folder listing on another
    // thread, may pop up or complete late; Return then answers the list,
    // not the typed path.
    QApplication::processEvents();
    if (QCompleter *completer = name->completer())
        completer->popup()->hide();
    // If a completion has altered the typed text, the exact path is put back before Return is
    // pressed.
    if (name->text() != path)
        name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    // A deleted panel and a hidden one both count as done. A panel that stays open, for instance
    // because it does not accept the path, gives false when the wait ends.
    return ledrintest::waitUntil([panel] { return !panel || !panel->isVisible(); });
}

// Returns nothing because the ASSERT macros need a void function. A failed check leaves this
// function but not the calling test, which goes on to its next line.
void press(QWidget *sheet, const char *button)
{
    auto *target = sheet->findChild<QAbstractButton *>(QString::fromLatin1(button));
    ASSERT_TRUE(target) << button;
    // Qt drops mouse clicks on a disabled widget, so without this check the test would fail later
    // and far from the cause.
    ASSERT_TRUE(target->isEnabled()) << button;
    QTest::mouseClick(target, Qt::LeftButton);
    QApplication::processEvents();
}

// A one-page file with one link of the given entries, as other programs
// write it; qpdf writes the cross-reference table the hand-written file
// lacks (no PDF at all without qpdf).
QByteArray pageWithLink(const QByteArray &entries)
{
    // The link is object 4 and the page, object 3, lists it in its annotations. The given entries
    // go into the link's dictionary unchanged, so they have to be valid PDF syntax and include the
    // rectangle.
    const QByteArray p = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >> endobj\n"
                         "4 0 obj << /Type /Annot /Subtype /Link "
        + entries + " >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    // The braces stand where qpdf expects its input file, and the dash makes it write the result
    // to standard output. Callers look for "%PDF" at the start of the result to notice that the
    // tool is not there.
    return ledrintest::PdfFixtureBuilder::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("{}"), QStringLiteral("-")},
                                                     p);
}

// Each test runs on a fresh fixture and so gets a folder of its own, removed with its contents at
// the end. The session's PDF is written there beside the test's other files, which is what lets a
// relative link find its target.
struct CommentsLinksFilesScreenTest : windowtest::WithApplication {
    QTemporaryDir folder;

    Session openSession(const QByteArray &pdf, const QString &name = QStringLiteral("Notes.pdf"))
    {
        Session s;
        s.openPdf(*this, pdf, name, QRectF(50, 300, 500, 450), folder.path());
        return s;
    }
};

// Follows one comment from the drag that makes it, through typing, colour, undo and a new width,
// to the saved file. That file is then checked three ways: by other readers' text, by their
// drawing, and by opening it here again.
TEST_F(CommentsLinksFilesScreenTest, ACommentIsTypedStyledResizedSavedAndDrawnByOtherReaders)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolComment:")));
    // The box runs from x 100 to 320 and from y 640 to 700, close to the top of a page 792 points
    // high.
    s.drag({100, 700}, {320, 640});
    const auto comments = s.objects<RZPDFAnnotationFreeText>();
    ASSERT_EQ(comments.size(), 1u);
    const auto comment = comments.front();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return comment->isEditing(); }));
    // The keys go to whichever widget has the focus, so the wait for editing above has to come
    // first; before that the text would land somewhere else.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Budget meeting"));
    QApplication::processEvents();
    // Another click ends the typing.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    // This point lies well outside the box, so the click ends the editing and does not place the
    // cursor in the text.
    s.click({400, 400});
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !comment->isEditing(); }));
    EXPECT_EQ(comment->pdfAnnotation()->contents(), QStringLiteral("Budget meeting"));
    // Format ▸ Show Colors gives the selected comment a red border, undoably.
    s.view->selection().select({comment});
    // Arranged before the command is chosen, because the colour dialog is modal and the test could
    // not go on to answer it afterwards. The answer returns true once it has found the dialog.
    ledrintest::answerWhenShown([] {
        auto *colors = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (colors) {
            colors->setCurrentColor(Qt::red);
            colors->accept();
        }
        return colors != nullptr;
    });
    ASSERT_TRUE(choose(s.window, QStringLiteral("orderFrontColorPanel:")));
    EXPECT_EQ(comment->color(), QColor(Qt::red));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(comment->color(), QColor(Qt::black));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(comment->color(), QColor(Qt::red));
    comment->setStrokeWidthF(2);
    // The width grows from 220 to 260, so the box now ends near x 360. The pixel scan further down
    // reaches to 370 for that reason.
    comment->setWidth(260);
    ASSERT_TRUE(s.save());
    const QByteArray saved = s.savedBytes();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    bool mutool = false, poppler = false;
    const QString text = ledrintest::textWithMutool(saved, 1, &mutool);
    const QImage drawn = ledrintest::renderWithPoppler(saved, 1, &poppler);
    EXPECT_TRUE(mutool) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(text.contains(QStringLiteral("Budget meeting"))) << text.toStdString();
    EXPECT_TRUE(poppler) << "another reader is needed (tools/packages.txt)";
    // Poppler draws the appearance: red border and dark text inside the box.
    int red = 0, dark = 0;
    // Image rows count down from the top while page heights count up, so a height y is looked for
    // at row height minus y, with one pixel taken for one point. On a page of 792 the scan covers
    // rows 80 to 171; the box, 700 down to 640, falls on rows 92 to 152.
    for (int y = drawn.height() - 712; y < drawn.height() - 620; ++y)
        for (int x = 90; x < 370; ++x) {
            // The two counts do not overlap: pure red has a lightness of 127 in Qt, above the
            // limit of 80 for dark, so the border cannot pass for text.
            const QColor c = drawn.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            dark += c.lightness() < 80;
        }
    // Lower limits and not exact counts, since smoothing and the choice of font change how many
    // pixels reach the full colour.
    EXPECT_GT(red, 100);
    EXPECT_GT(dark, 30);
    // The comment names its page by reference, not by a copy of the page.
    const ledrintest::AnnotationPageLinks links = ledrintest::annotationPageLinksWithMutool(saved, &mutool);
    ASSERT_TRUE(mutool) << "mutool is needed";
    EXPECT_GE(links.annotations, 1);
    EXPECT_EQ(links.toPagesOfTheTree, links.annotations);
    // The document is closed and its pending deletions are carried out first, so that the file is
    // read anew. After this the session's path is the one member still used; its window and view
    // may be gone.
    s.document->close();
    windowtest::flushDeletes();
    RZPDFDocument *again = open(s.path);
    ASSERT_TRUE(again);
    // Without this flag a file that lost its comment would pass, as the checks inside the loop
    // would simply not run.
    bool found = false;
    for (const RZPDFImprintPtr &imprint : again->pageAtIndex(0)->imprints())
        if (const auto back = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(imprint)) {
            found = true;
            EXPECT_EQ(back->plainText(), QStringLiteral("Budget meeting"));
            EXPECT_EQ(back->color(), QColor(Qt::red));
        }
    EXPECT_TRUE(found);
}

// One link is given three targets in turn, and each is followed with the select-text tool. The
// edit tool has to be chosen again before each change in the sheet, because there a double click
// opens the sheet and with the other tool a click follows the link.
TEST_F(CommentsLinksFilesScreenTest, LinksSetInTheSheetLeadToAPageAWebAddressAndAnotherPDF)
{
    // xdg-open of this test records its arguments.
    const QString record = folder.filePath(QStringLiteral("opened.txt"));
    const QString stub = folder.filePath(QStringLiteral("xdg-open"));
    {
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script appends each argument on a line of its own. An address split into several
        // arguments would therefore show as several lines.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + record.toUtf8() + "\"; done\n");
    }
    // Without the owner's execute permission the stub could not be started from the search path.
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The test's folder comes first in the search path, so the stub is found before an installed
    // xdg-open. The old value is kept, since the path holds for the whole process and is put back
    // at the end.
    qputenv("PATH", folder.path().toUtf8() + ":" + oldPath);

    windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Other.pdf"), folder.path());
    Session s = openSession(windowtest::numberedPages(2, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);

    // A link made with the tool asks for its target at once.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolURLLink:")));
    s.drag({100, 700}, {250, 670});
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    const auto link = s.objects<RZPDFAnnotationLink>().front();
    // Tab 0 holds the page number and tab 1 the web address. A failed check inside leaves this
    // lambda alone, not the test around it.
    const auto answerSheet = [&](int tab, const char *field, const QString &value) {
        QDialog *linkSheet = sheet(s.window, "RZSetLinkViewController");
        ASSERT_TRUE(linkSheet);
        linkSheet->findChild<QTabWidget *>(QStringLiteral("linkTabs"))->setCurrentIndex(tab);
        auto *edit = linkSheet->findChild<QLineEdit *>(QString::fromLatin1(field));
        edit->selectAll();
        QTest::keyClicks(edit, value);
        press(linkSheet, "okButton");
    };
    // The ampersand and "$(id)" are characters a shell would act on. They have to arrive unchanged
    // in the link here and in the stub's record later.
    answerSheet(1, "urlTextField", QStringLiteral("https://example.com/report?a=1&b=$(id)"));
    EXPECT_EQ(link->pdfDestination()->URL(), QStringLiteral("https://example.com/report?a=1&b=$(id)"));
    // Saved, the link's action holds the address for other readers.
    {
        // Asks the document for its PDF bytes directly, so the file on disk plays no part in this
        // check.
        const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        bool mutool = false;
        const QString objects = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("grep")}, *saved,
            &mutool));
        ASSERT_TRUE(mutool) << "mutool is needed";
        EXPECT_TRUE(objects.contains(QRegularExpression(QStringLiteral("/URI\\s*\\(https://example\\.com/report"))))
            << objects.toStdString();
    }
    // With the selection tool a double click on the link opens its sheet.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    const auto setTarget = [&](int tab, const char *field, const QString &value) {
        s.doubleClick({170, 685});
        answerSheet(tab, field, value);
    };

    // Followed with the select-text tool, even when released outside.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    // Pressed inside the link, which spans x 100 to 250 and y 670 to 700, and released far outside
    // it. The place of the press decides.
    s.drag({170, 685}, {400, 500});
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo::exists(record); }));
    QFile opened(record);
    // The stub runs as another process, and its file can exist before the line is written. The
    // file is opened again on each try until the address has arrived.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        opened.open(QIODevice::ReadOnly);
        const bool whole = opened.readAll().contains("report");
        opened.close();
        return whole;
    }));
    opened.open(QIODevice::ReadOnly);
    // One argument, as given: no shell took it apart.
    EXPECT_EQ(opened.readAll(), QByteArray("https://example.com/report?a=1&b=$(id)\n"));
    opened.close();

    // To page 2 of this document.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    // The sheet takes page numbers as people count them, while the view counts from zero: typing 2
    // leads to page index 1.
    setTarget(0, "pageNumberTextField", QStringLiteral("2"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.click({170, 685});
    EXPECT_TRUE(ledrintest::waitUntil([&] { return s.view->startingPageInView() == 1; }));

    // To page 3 of the PDF beside this one: it opens here.
    s.view->setStartingPageInView(0);
    // The link is on the first page, so the view goes back there, and is given time to do so,
    // before the next click.
    QApplication::processEvents();
    const auto destination = link->pdfDestination();
    // Set on the destination itself and not through the sheet. The page counts from zero here, so
    // 2 is the third and last page of Other.pdf.
    destination->setFileURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Other.pdf"))).toString(),
                            QStringLiteral("Other.pdf"), 2);
    s.click({170, 685});
    EXPECT_TRUE(ledrintest::waitUntil([&] {
        for (platform::Document *d : controller.documents())
            if (QFileInfo(d->filePath()).fileName() == QLatin1String("Other.pdf"))
                return true;
        return false;
    }));
    qputenv("PATH", oldPath);
}

TEST_F(CommentsLinksFilesScreenTest, AddLinkFromSelectionCoversTheSelectedTextAndOpensTheSheet)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    const QString text = s.page()->pdfPage()->pageString();
    ASSERT_GE(text.size(), 2);
    s.view->selection().setTextRange({0, 0, 0, 1});
    // The outline of the selected characters, taken before the command runs because the command
    // changes the selection to the new link.
    const QRectF area = RZPDFDocDisplayTextSelection::of(*s.view).pathForCharSelectionInPage(0).boundingRect();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("addLinkFromSelection:")));
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    const auto link = s.objects<RZPDFAnnotationLink>().front();
    // Over the selected characters, selected, with links shown.
    EXPECT_LT((link->bounds().normalized().center() - area.center()).manhattanLength(), 1.0);
    EXPECT_TRUE(s.view->drawing().highlightLinks());
    EXPECT_EQ(s.view->selection().selection(), RZPDFImprintList{link});
    QDialog *linkSheet = sheet(s.window, "RZSetLinkViewController");
    ASSERT_TRUE(linkSheet);
    linkSheet->findChild<QTabWidget *>(QStringLiteral("linkTabs"))->setCurrentIndex(1);
    auto *edit = linkSheet->findChild<QLineEdit *>(QStringLiteral("urlTextField"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("https://example.com/"));
    press(linkSheet, "okButton");
    EXPECT_EQ(link->pdfDestination()->URL(), QStringLiteral("https://example.com/"));
    // One undo takes it away.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Making the link and giving it an address in the sheet count as one step, so a single undo
    // leaves no link behind.
    EXPECT_TRUE(s.objects<RZPDFAnnotationLink>().empty());
}

// Cancelling the sheet of a new link takes the link away and leaves nothing
// to undo; cancelling the sheet of an existing one leaves it as it was.
TEST_F(CommentsLinksFilesScreenTest, ACancelledNewLinkGoesAndACancelledEditKeepsTheLink)
{
    // Goes through three cases in one document: a new link cancelled after the tool, one cancelled
    // after the selection command, and a confirmed link whose later edit is cancelled. The undo
    // stack has to be empty after the first two, or the count of steps in the third would be
    // wrong.
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    platform::UndoManager *undo = s.document->undoManager();
    const auto cancelSheet = [&] {
        QDialog *linkSheet = sheet(s.window, "RZSetLinkViewController");
        ASSERT_TRUE(linkSheet);
        press(linkSheet, "cancelButton");
    };

    // Made with the tool, and over selected text.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolURLLink:")));
    s.drag({100, 700}, {250, 670});
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    cancelSheet();
    EXPECT_TRUE(s.objects<RZPDFAnnotationLink>().empty());
    // If this fails, the name of the step left on the stack is printed.
    EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    ASSERT_GE(s.page()->pdfPage()->pageString().size(), 2);
    s.view->selection().setTextRange({0, 0, 0, 1});
    ASSERT_TRUE(choose(s.window, QStringLiteral("addLinkFromSelection:")));
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    cancelSheet();
    EXPECT_TRUE(s.objects<RZPDFAnnotationLink>().empty());
    EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(s.document->isDocumentEdited());
    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    // Objects in a saved PDF may sit in compressed streams, where a plain search would miss them.
    // Only uncompressed can the absence of "/Link" mean anything.
    const QByteArray objects = ledrintest::uncompressedWithQpdf(*saved, &available);
    ASSERT_TRUE(available) << "qpdf is needed";
    EXPECT_FALSE(objects.contains("/Link")) << objects.toStdString();

    // Confirmed, then edited and cancelled: kept with its address, and
    // still the one undo step of its making.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolURLLink:")));
    s.drag({100, 700}, {250, 670});
    QDialog *linkSheet = sheet(s.window, "RZSetLinkViewController");
    ASSERT_TRUE(linkSheet);
    linkSheet->findChild<QTabWidget *>(QStringLiteral("linkTabs"))->setCurrentIndex(1);
    QTest::keyClicks(linkSheet->findChild<QLineEdit *>(QStringLiteral("urlTextField")),
                     QStringLiteral("https://example.com/"));
    press(linkSheet, "okButton");
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    const auto link = s.objects<RZPDFAnnotationLink>().front();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    s.doubleClick({170, 685});
    cancelSheet();
    // Compares pointers, so the link has to be the very same object and not an equal one made in
    // its place.
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>(), (std::vector<std::shared_ptr<RZPDFAnnotationLink>>{link}));
    EXPECT_EQ(link->pdfDestination()->URL(), QStringLiteral("https://example.com/"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.objects<RZPDFAnnotationLink>().empty());
    // Nothing lies below the making of the link, which shows that the cancelled edit and the two
    // cancelled links left no steps.
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
}

TEST_F(CommentsLinksFilesScreenTest, AnOtherProgramsLinkToAFileBesideItOpensHere)
{
    // Written before the link is followed and into the same folder as Linking.pdf, as the link
    // names its target by file name alone.
    windowtest::writeFile(windowtest::numberedPages(2), QStringLiteral("Target.pdf"), folder.path());
    // A link as other programs write it: a relative file and a page there.
    const QByteArray pdf = pageWithLink("/Rect [100 600 300 700] /Border [0 0 0] "
                                        "/A << /S /GoToR /F (Target.pdf) /D [1 /Fit] >>");
    if (!pdf.startsWith("%PDF"))
        FAIL() << "qpdf is missing";
    Session s = openSession(pdf, QStringLiteral("Linking.pdf"));
    ASSERT_TRUE(s.view);
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    // The middle of the link's rectangle, 100 to 300 across and 600 to 700 up.
    s.click({200, 650});
    EXPECT_TRUE(ledrintest::waitUntil([&] {
        for (platform::Document *d : controller.documents())
            if (QFileInfo(d->filePath()).fileName() == QLatin1String("Target.pdf"))
                return true;
        return false;
    }));
}

// Looking at a link's target is not a change: its sheet opened by a double
// click and cancelled leaves the document unedited and its file alone; a new
// target confirmed is a change.
TEST_F(CommentsLinksFilesScreenTest, ACancelledLinkSheetLeavesTheDocumentUnchanged)
{
    // The rectangle's corners are given in reverse order, which PDF allows. It still covers x 100
    // to 300 and y 600 to 700, so the double click at (200, 650) hits it, and putting the corners
    // in order must not count as a change.
    const QByteArray pdf = pageWithLink("/Rect [300 700 100 600] /A << /S /URI /URI (https://example.com/) >>");
    if (!pdf.startsWith("%PDF"))
        FAIL() << "qpdf is missing";
    Session s = openSession(pdf, QStringLiteral("Looked at.pdf"));
    ASSERT_TRUE(s.view);
    ASSERT_EQ(s.objects<RZPDFAnnotationLink>().size(), 1u);
    const auto link = s.objects<RZPDFAnnotationLink>().front();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));

    s.doubleClick({200, 650});
    QDialog *linkSheet = sheet(s.window, "RZSetLinkViewController");
    ASSERT_TRUE(linkSheet);
    press(linkSheet, "cancelButton");
    QApplication::processEvents();
    EXPECT_EQ(link->pdfDestination()->URL(), QStringLiteral("https://example.com/"));
    EXPECT_FALSE(s.document->isDocumentEdited());
    EXPECT_FALSE(s.document->undoManager()->canUndo()) << s.document->undoManager()->undoActionName().toStdString();
    bool autosaved = false;
    s.document->autosaveWithImplicitCancellability(false, [&](const platform::Error &) { autosaved = true; });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return autosaved; }));
    // Compared byte for byte, so even a rewrite with the same meaning would fail here. The wait
    // above makes sure the autosave has finished first.
    EXPECT_EQ(s.savedBytes(), pdf);

    s.doubleClick({200, 650});
    linkSheet = sheet(s.window, "RZSetLinkViewController");
    ASSERT_TRUE(linkSheet);
    linkSheet->findChild<QTabWidget *>(QStringLiteral("linkTabs"))->setCurrentIndex(1);
    auto *address = linkSheet->findChild<QLineEdit *>(QStringLiteral("urlTextField"));
    // The field already holds the old address, and typing without selecting it would add to it.
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("https://example.org/"));
    press(linkSheet, "okButton");
    EXPECT_EQ(link->pdfDestination()->URL(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(s.document->isDocumentEdited());
}

TEST_F(CommentsLinksFilesScreenTest, AnAttachedFileRoundTripsAndExtractsIntoTheChosenFolderOnly)
{
    QByteArray bytes;
    // Since 31 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes
    // included. Data cut at a zero or converted as text would not come back equal.
    for (int i = 0; i < 5000; ++i)
        bytes.append(char((i * 31) & 0xff));
    const QString original = windowtest::writeFile(bytes, QStringLiteral("data.bin"), folder.path());
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);

    // Cancel of a new one removes it; one made at the page's right edge is moved inside.
    QDialog *attach = s.newWithSheet("toolFileAttachment:", {300, 600}, "RZAttachFileViewController");
    ASSERT_TRUE(attach);
    press(attach, "cancelButton");
    EXPECT_TRUE(s.objects<RZPDFAnnotationFileAttachment>().empty());

    // Brings the page's right edge into view, from x 500 to 612; a click at x 600 could otherwise
    // fall outside the visible part.
    s.view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(500, 550, 112, 100), s.view->viewRectForPageNo(0)));
    QApplication::processEvents();
    attach = s.newWithSheet("toolFileAttachment:", {600, 600}, "RZAttachFileViewController");
    ASSERT_TRUE(attach);
    press(attach, "selectButton");
    ASSERT_TRUE(choosePath(attach, "attachFilePanel", original));
    press(attach, "okButton");
    const auto attachments = s.objects<RZPDFAnnotationFileAttachment>();
    ASSERT_EQ(attachments.size(), 1u);
    ASSERT_TRUE(attachments.front()->file());
    EXPECT_EQ(attachments.front()->file()->name(), QStringLiteral("data.bin"));
    EXPECT_NEAR(attachments.front()->width(), 24, 0.5);
    // The icon is 24 wide and the click was at x 600 on a page of 612, so it has to move left to
    // fit. Half a point is allowed for rounding.
    EXPECT_LE(attachments.front()->bounds().normalized().right(), 612.5);

    ASSERT_TRUE(s.save());
    const QByteArray saved = s.savedBytes();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    QProcess detach;
    detach.start(ledrintest::requiredTool(QStringLiteral("pdfdetach")), {QStringLiteral("-list"), s.path});
    ASSERT_TRUE(detach.waitForFinished(ledrintest::hangBoundMs));
    EXPECT_TRUE(detach.readAllStandardOutput().contains("data.bin"));

    // Extracted with the command on the selected attachment; the file
    // already there is kept unless replacing is confirmed.
    QDir(folder.path()).mkdir(QStringLiteral("out"));
    const QString out = folder.filePath(QStringLiteral("out"));
    s.view->selection().select({attachments.front()});
    ASSERT_TRUE(choose(s.window, QStringLiteral("saveAttachmentAs:")));
    // This panel belongs to the document window and asks for a folder, unlike the one above, which
    // belongs to the attachment sheet and asks for a file.
    ASSERT_TRUE(choosePath(s.window, "extractPanel", out));
    QFile extracted(out + QStringLiteral("/data.bin"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return extracted.exists(); }));
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll(), bytes);
    extracted.close();
    // Counts the files directly in the folder and not those in "out", so a copy extracted into the
    // wrong place would make three.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2); // the original and the PDF

    // Return on the one selected attachment opens its sheet; Cancel keeps it.
    s.view->selection().select({attachments.front()});
    // The key is handled by the view, so the view gets the focus back first.
    s.view->setFocus();
    QTest::keyClick(s.view, Qt::Key_Return);
    attach = sheet(s.window, "RZAttachFileViewController");
    ASSERT_TRUE(attach);
    press(attach, "cancelButton");
    // Cancel removes an attachment just being made, as at the start of this test, but leaves one
    // that was already there.
    EXPECT_EQ(s.objects<RZPDFAnnotationFileAttachment>().size(), 1u);
}

TEST_F(CommentsLinksFilesScreenTest, ASoundFromAFileIsPlayedPausedResumedAndSaved)
{
    const QString aiff = folder.filePath(QStringLiteral("tone.aiff"));
    // A quarter of a second of a 440 Hz tone in mono, 16 bits at 8000 samples a second: 2000
    // samples, or 4000 bytes.
    const int made = QProcess::execute(QStringLiteral("sox"),
                                       {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                        QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                                        QStringLiteral("1"), aiff, QStringLiteral("synth"), QStringLiteral("0.25"),
                                        QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_EQ(made, 0) << "sox could not make the sound (is it installed?)";
    // The samples are read here with the program's own loader and serve as the measure for what is
    // played and for what comes back from the saved file.
    const auto expected = KWPDFSound::soundFromURL(aiff);
    ASSERT_TRUE(expected);
    QStringList calls;
    QByteArray played;
    // Installed before the window opens, so that the real sound device is not used. The strings it
    // writes to are declared above the session and so outlive it.
    RZAudioDevice::setShared(std::make_unique<FakeAudio>(&calls, &played));

    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    QDialog *recorder = s.newWithSheet("toolSound:", {200, 600}, "RZSoundRecorderViewController");
    ASSERT_TRUE(recorder);
    press(recorder, "selectButton");
    ASSERT_TRUE(choosePath(recorder, "soundFilePanel", aiff));
    press(recorder, "playButton");
    EXPECT_EQ(played, expected->samples());
    press(recorder, "okButton");
    ASSERT_EQ(s.objects<RZPDFAnnotationSound>().size(), 1u);
    const auto sound = s.objects<RZPDFAnnotationSound>().front();
    ASSERT_TRUE(sound->sound());

    // Playing in the recorder has already been noted; clearing the list leaves just the calls of
    // the small player that opens next.
    calls.clear();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    s.click(sound->bounds().center());
    // The player is a plain widget below the view and not a dialog of the window, hence the other
    // type and the other parent.
    auto *player = sheet<QWidget>(s.view, "RZAudioPlayerViewController");
    ASSERT_TRUE(player);
    press(player, "playPauseButton");
    press(player, "playPauseButton");
    press(player, "playPauseButton");
    // One button does all three: the first press plays, the second pauses, and the third goes on
    // from there without starting again.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("resume")}));
    player->close();
    QApplication::processEvents();

    ASSERT_TRUE(s.save());
    const QByteArray saved = s.savedBytes();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    s.document->close();
    windowtest::flushDeletes();
    RZPDFDocument *again = open(s.path);
    ASSERT_TRUE(again);
    bool found = false;
    for (const RZPDFImprintPtr &imprint : again->pageAtIndex(0)->imprints())
        if (const auto back = std::dynamic_pointer_cast<RZPDFAnnotationSound>(imprint)) {
            found = back->sound() && back->sound()->samples() == expected->samples();
        }
    EXPECT_TRUE(found);
    RZAudioDevice::setShared(nullptr);
}

TEST_F(CommentsLinksFilesScreenTest, ARecordingBecomesTheSoundAndCancelRemovesANewSoundUndoably)
{
    QStringList calls;
    QByteArray recorded;
    RZAudioDevice::setShared(std::make_unique<FakeAudio>(&calls, &recorded));
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);

    QDialog *recorder = s.newWithSheet("toolSound:", {200, 600}, "RZSoundRecorderViewController");
    ASSERT_TRUE(recorder);
    press(recorder, "cancelButton");
    EXPECT_TRUE(s.objects<RZPDFAnnotationSound>().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Cancelling a new sound can be undone, unlike cancelling a new link, which leaves nothing on
    // the undo stack.
    EXPECT_EQ(s.objects<RZPDFAnnotationSound>().size(), 1u);
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_TRUE(s.objects<RZPDFAnnotationSound>().empty());

    recorder = s.newWithSheet("toolSound:", {300, 600}, "RZSoundRecorderViewController");
    ASSERT_TRUE(recorder);
    press(recorder, "recordButton");
    // The meter shows a quarter of the peak's decibels.
    auto *level = recorder->findChild<QProgressBar *>(QStringLiteral("levelIndicator"));
    ASSERT_TRUE(level);
    // The value is waited for, as the meter may be brought up to date some time after recording
    // starts.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return level->value() == -5; }));
    // The same button that started the recording stops it, and that is when the fake device hands
    // over its samples.
    press(recorder, "recordButton");
    press(recorder, "okButton");
    // Sample rate, channels and bits, in the order the fake device notes them.
    EXPECT_TRUE(calls.contains(QStringLiteral("record 44100 1 16"))) << calls.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(s.objects<RZPDFAnnotationSound>().size(), 1u);
    const auto sound = s.objects<RZPDFAnnotationSound>().front()->sound();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples(), recorded);
    EXPECT_DOUBLE_EQ(sound->sampleRate(), 44100);
    // The fake device points to this test's local variables, so it is taken out before they go.
    RZAudioDevice::setShared(nullptr);
}

} // namespace
