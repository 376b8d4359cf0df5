// Copy, Cut and Paste in real document windows as a user gives them (keys
// and the Edit menu), the clipboard read by another process (this test
// program run again as that process), drops of files and text onto the view,
// and Insert Image through its file dialog.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "clipboard/ClipboardTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFOutline.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFImprintTransfer.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "sidebars/RZBookmarksOutlineModel.h"
#include "sidebars/RZBookmarksOutlineView.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "text/RtfReader.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using ledrin::RtfReader;

namespace {

using cliptest::near;
using cliptest::pngOf;
using cliptest::text;

using windowtest::choose;

// Set for the run of this program that plays the other process.
const char *const ChildOutEnv = "LEDRIN_CLIPBOARD_CHILD_OUT";
// Set for the run that copies text as another program would.
const char *const ChildCopyEnv = "LEDRIN_CLIPBOARD_CHILD_COPY";

// This test program again, as the other process: runs the one test `name`
// with `variable` set to `value`.
void startChild(QProcess &child, const char *variable, const QString &value, const char *name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClipboardWindowTest.") + QLatin1String(name)});
}

// A drag that enters the view, moves to the point and drops there; answers
// whether the drop was taken.
bool dragAndDrop(QWidget *view, const QPointF &point, QMimeData *data)
{
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
}

struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page(int i = 0) const { return document->pageAtIndex(i); }
    QPoint at(const QPointF &pagePoint) const
    {
        return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(view->startingPageInView())).toPoint();
    }
    void click(const QPointF &p, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mouseClick(view, Qt::LeftButton, keys, at(p));
        QApplication::processEvents();
    }
    // The key of the menu item sending `selector`, once the item is enabled
    // for this window (as the menus keep it while the user works).
    void key(Qt::Key k, Qt::KeyboardModifiers keys, const QString &selector) const
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        view->setFocus();
        QAction *item = windowtest::menuItem(window, selector);
        ASSERT_TRUE(item);
        EXPECT_TRUE(ledrintest::waitUntil([&] {
            platform::CommandDispatcher::instance().validate(item, window);
            return item->isEnabled();
        }));
        QTest::keyClick(view, k, keys);
        QApplication::processEvents();
    }
};

struct ClipboardWindowTest : windowtest::WithApplication {
    Session openSession(const QString &name, int pages)
    {
        Session s;
        if (!s.openPdf(*this, windowtest::numberedPages(pages, QSizeF(612, 792)), name, QRectF(50, 50, 500, 500)))
            return s;
        EXPECT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
        s.view->setFocus();
        return s;
    }
};

std::shared_ptr<RZPDFTextImprint> placeText(const Session &s, const QString &string, const QRectF &rect)
{
    QTextDocument storage;
    storage.setPlainText(string);
    auto box = RZPDFTextImprint::imprintWithTextStorage(&storage, s.page().get());
    box->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    RZPDFDocDisplayInsertion::of(*s.view).addItems({box});
    s.view->selection().selectNone();
    QApplication::processEvents();
    return box;
}

TEST_F(ClipboardWindowTest, KeysAndTheEditMenuCopyCutAndPasteBetweenWindows)
{
    Session a = openSession(QStringLiteral("Source.pdf"), 1);
    ASSERT_TRUE(a.view);
    const RZPDFImprintPtr picture = viewtest::placePicture(a.page().get(), Qt::red, QRectF(100, 100, 80, 60));
    ASSERT_TRUE(picture);
    picture->setColor(QColor(200, 10, 10));
    const auto box = placeText(a, QStringLiteral("Words to copy"), QRectF(250, 300, 150, 40));
    a.click({140, 130});
    a.click({320, 320}, Qt::ShiftModifier);
    ASSERT_EQ(a.view->selection().selection().size(), 2u);
    a.key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("copy:"));
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(RZPDFImprintTransfer::MimeType));
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("image/png")));

    Session b = openSession(QStringLiteral("Target.pdf"), 1);
    ASSERT_TRUE(b.view);
    b.key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("paste:"));
    RZPDFImprintList pasted = b.page()->imprints();
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->kind(), RZPDFImprint::Kind::Image);
    EXPECT_EQ(pasted[1]->kind(), RZPDFImprint::Kind::Text);
    EXPECT_TRUE(near(pasted[0]->bounds(), picture->bounds())) << text(pasted[0]->bounds());
    EXPECT_TRUE(near(pasted[1]->bounds(), box->bounds())) << text(pasted[1]->bounds());
    EXPECT_EQ(pasted[0]->color(), QColor(200, 10, 10));
    EXPECT_EQ(b.view->selection().selection().size(), 2u);
    EXPECT_EQ(b.document->undoManager()->undoActionName(), QStringLiteral("Paste"));

    // Cut from the Edit menu: gone in one step, back with one Undo.
    ASSERT_TRUE(choose(b.window, QStringLiteral("cut:")));
    EXPECT_TRUE(b.page()->imprints().empty());
    ASSERT_TRUE(choose(b.window, QStringLiteral("undo:")));
    EXPECT_EQ(b.page()->imprints().size(), 2u);
    // Pasting again on the same page moves the copies aside.
    ASSERT_TRUE(choose(b.window, QStringLiteral("paste:")));
    pasted = b.page()->imprints();
    ASSERT_EQ(pasted.size(), 4u);
    EXPECT_TRUE(near(pasted[2]->bounds(), picture->bounds().translated(8, -8))) << text(pasted[2]->bounds());
}

// The other process: reads what the first one copied through the X
// clipboard, as other programs do, and pastes it into a window of its own.
TEST_F(ClipboardWindowTest, ChildReadsTheClipboard)
{
    const QString out = qEnvironmentVariable(ChildOutEnv);
    if (out.isEmpty())
        GTEST_SKIP() << "run by AnotherProcessReadsAndPastesTheCopy";
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    ledrintest::writeFile(out + QStringLiteral("/plain.txt"), mime->text().toUtf8());
    ledrintest::writeFile(out + QStringLiteral("/rich.rtf"), mime->data(QStringLiteral("text/rtf")));
    ledrintest::writeFile(out + QStringLiteral("/picture.png"), mime->data(QStringLiteral("image/png")));
    ledrintest::writeFile(out + QStringLiteral("/objects.pdf"), mime->data(QStringLiteral("application/pdf")));
    Session s = openSession(QStringLiteral("Child.pdf"), 1);
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("paste:")));
    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    ledrintest::writeFile(out + QStringLiteral("/pasted.pdf"), *saved);
}

TEST_F(ClipboardWindowTest, AnotherProcessReadsAndPastesTheCopy)
{
    Session a = openSession(QStringLiteral("Copied.pdf"), 1);
    ASSERT_TRUE(a.view);
    const auto box = placeText(a, QStringLiteral("Across processes"), QRectF(120, 400, 180, 40));
    box->setColor(QColor(0, 0, 255));
    a.click(box->bounds().center());
    ASSERT_EQ(a.view->selection().selection().size(), 1u);
    a.key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("copy:"));

    const QString out = ledrintest::makeTempDir();
    QProcess child;
    startChild(child, ChildOutEnv, out, "ChildReadsTheClipboard");
    ASSERT_TRUE(child.waitForStarted(ledrintest::hangBoundMs));
    // This process answers the child's requests for the clipboard meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, ledrintest::hangBoundMs));
    ASSERT_EQ(child.exitCode(), 0);

    const auto read = [&](const char *name) {
        QFile file(out + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Plain text and RTF for a text editor, PNG for an image editor, PDF for others.
    EXPECT_EQ(QString::fromUtf8(read("plain.txt")), QStringLiteral("Across processes"));
    const std::unique_ptr<QTextDocument> rich = RtfReader::read(read("rich.rtf"));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("Across processes"));
    EXPECT_FALSE(QImage::fromData(read("picture.png"), "PNG").isNull());
    bool available = false;
    const QString shown = ledrintest::textWithMutool(read("objects.pdf"), 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(shown.contains(QStringLiteral("Across processes"))) << shown.toStdString();

    // The child's pasted box: same kind, place, colour and text; a sound file.
    const QByteArray pasted = read("pasted.pdf");
    QString output;
    if (ledrintest::PdfFixtureBuilder::qpdfCheck(pasted, {}, &available, &output); available) {
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pasted, {}, nullptr, &output)) << output.toStdString();
    }
    auto reopened = viewtest::openDocument(pasted);
    ASSERT_TRUE(reopened);
    const RZPDFImprintList list = reopened->pageAtIndex(0)->imprints();
    ASSERT_EQ(list.size(), 1u);
    const auto copy = std::dynamic_pointer_cast<RZPDFTextImprint>(list[0]);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(near(copy->bounds(), box->bounds())) << text(copy->bounds());
    EXPECT_EQ(copy->textStorage()->toPlainText(), QStringLiteral("Across processes"));
    EXPECT_EQ(copy->storedDictionary().value(RZPDFTextImprint::TextDataKey).isValid(), true);
}

// The other process of ACopyInAnotherProgramEnablesPaste: takes the
// clipboard with text, says so, and serves it until told to end.
TEST_F(ClipboardWindowTest, ChildCopiesText)
{
    const QString folder = qEnvironmentVariable(ChildCopyEnv);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ACopyInAnotherProgramEnablesPaste";
    QApplication::clipboard()->setText(QStringLiteral("Copied elsewhere"));
    ASSERT_TRUE(ledrintest::writeFile(folder + QStringLiteral("/copied"), "1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/done")); }, ledrintest::hangBoundMs));
}

// Paste is judged from what the clipboard held when it last changed; a copy
// made in another program after that must reach Paste and its key.
TEST_F(ClipboardWindowTest, ACopyInAnotherProgramEnablesPaste)
{
    Session s = openSession(QStringLiteral("Later.pdf"), 1);
    ASSERT_TRUE(s.view);
    QApplication::clipboard()->clear();
    QAction *paste = windowtest::menuItem(s.window, QStringLiteral("paste:"));
    ASSERT_TRUE(paste);
    EXPECT_TRUE(ledrintest::waitUntil([&] {
        platform::CommandDispatcher::instance().validate(paste, s.window);
        return !paste->isEnabled();
    }));

    const QString folder = ledrintest::makeTempDir();
    QProcess child;
    startChild(child, ChildCopyEnv, folder, "ChildCopiesText");
    ASSERT_TRUE(child.waitForStarted(ledrintest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/copied")); }, ledrintest::hangBoundMs));

    s.key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("paste:"));
    const RZPDFImprintList pasted = s.page()->imprints();
    ASSERT_EQ(pasted.size(), 1u);
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(pasted[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("Copied elsewhere"));

    ledrintest::writeFile(folder + QStringLiteral("/done"), "1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, ledrintest::hangBoundMs));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(ClipboardWindowTest, DropsAndInsertImageAddObjectsAndPages)
{
    Session s = openSession(QStringLiteral("Drops.pdf"), 2);
    ASSERT_TRUE(s.view);
    const QString folder = ledrintest::makeTempDir();
    const QString first = folder + QStringLiteral("/shot 2.png"), second = folder + QStringLiteral("/shot 10.png");
    ASSERT_TRUE(ledrintest::writeFile(first, pngOf({100, 80}, Qt::red)));
    ASSERT_TRUE(ledrintest::writeFile(second, pngOf({50, 40}, Qt::blue)));

    // Two files dropped on the first page: the first file (in name order) an
    // object there, the second a new page after it; one Undo.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
    EXPECT_TRUE(dragAndDrop(s.view, s.at({300, 400}), &files));
    ASSERT_EQ(s.document->pageCount(), 3);
    ASSERT_EQ(s.page(0)->imprints().size(), 1u);
    EXPECT_EQ(s.page(0)->imprints()[0]->drawnBounds().size(), QSizeF(100, 80));
    EXPECT_EQ(s.page(1)->imprints().size(), 1u);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.document->pageCount(), 2);
    EXPECT_TRUE(s.page(0)->imprints().empty());

    // Text dropped on the page becomes a text box centred on the pointer.
    QMimeData words;
    words.setText(QStringLiteral("Dropped words"));
    EXPECT_TRUE(dragAndDrop(s.view, s.at({200, 600}), &words));
    const RZPDFImprintList dropped = s.view->editingPage()->imprints();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]->kind(), RZPDFImprint::Kind::Text);
    EXPECT_NEAR(dropped[0]->drawnBounds().center().x(), 200, 1);
    EXPECT_NEAR(dropped[0]->drawnBounds().center().y(), 600, 1);

    // Insert Image: the file dialog opens where the last one was left.
    KWPreferencesManager::sharedManager()->setLocalDocumentsPath(folder);
    const RZPDFPagePtr target = s.view->editingPage();
    ASSERT_TRUE(choose(s.window, QStringLiteral("insertImage:")));
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }, ledrintest::hangBoundMs));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // The panel lists the folder from a thread of its own and keeps Open
    // disabled while a typed name is not listed yet: Return pressed before
    // that is lost, as a person's would be.
    auto *listing = dialog->findChild<QFileSystemModel *>();
    ASSERT_TRUE(listing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->index(first).isValid() && listing->index(second).isValid(); },
                                ledrintest::hangBoundMs));
    QTest::keyClicks(name, QStringLiteral("\"shot 10.png\" \"shot 2.png\""));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    ASSERT_TRUE(open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }, ledrintest::hangBoundMs));
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.document->pageCount() == 3; }, ledrintest::hangBoundMs));
    ASSERT_EQ(target->imprints().size(), 2u);
    EXPECT_EQ(target->imprints().back()->pdfImprint()->fileName(), first);
}

TEST_F(ClipboardWindowTest, InsertedPDFFilesShowInTheOutlineSidebarUnderTheirNames)
{
    Session s = openSession(QStringLiteral("Outlined.pdf"), 3);
    ASSERT_TRUE(s.view);
    const QString folder = ledrintest::makeTempDir();
    const QString notes = windowtest::writeFile(windowtest::numberedPages(2, QSizeF(612, 792)),
                                                QStringLiteral("Notes.pdf"), folder);
    const QString appendix = windowtest::writeFile(windowtest::numberedPages(2, QSizeF(612, 792)),
                                                   QStringLiteral("Appendix.pdf"), folder);

    // One file dropped on the first page of the view, its pages go in after it...
    QMimeData first;
    first.setUrls({QUrl::fromLocalFile(notes)});
    EXPECT_TRUE(dragAndDrop(s.view, s.at({300, 400}), &first));
    ASSERT_EQ(s.document->pageCount(), 5);

    // ...another dropped on the thumbnails after the last page.
    ASSERT_TRUE(choose(s.window, QStringLiteral("viewSidebarAction:"), RZSidebarViewController::ThumbnailsTab));
    auto *thumbs = s.window->findChild<RZPDFThumbDisplay *>();
    ASSERT_TRUE(thumbs);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return thumbs->isVisible() && !thumbs->rectForPage(4).isNull(); }));
    thumbs->scrollPageToVisible(4);
    QApplication::processEvents();
    const QRectF last = thumbs->rectForPage(4);
    QMimeData second;
    second.setUrls({QUrl::fromLocalFile(appendix)});
    EXPECT_TRUE(dragAndDrop(thumbs, QPointF(last.right() + 8, last.center().y()), &second));
    ASSERT_EQ(s.document->pageCount(), 7);

    // The outline sidebar lists both files; a click shows each one's first page.
    ASSERT_TRUE(choose(s.window, QStringLiteral("viewSidebarAction:"), RZSidebarViewController::BookmarksTab));
    auto *toc = s.window->findChild<RZBookmarksViewController *>();
    ASSERT_TRUE(toc);
    RZBookmarksOutlineView *list = toc->outlineView();
    RZBookmarksOutlineModel *model = toc->outlineModel();
    const auto row = [&](const QString &title) {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->entry(model->index(i, 0))->title() == title)
                return model->index(i, 0);
        return QModelIndex();
    };
    const auto clickRow = [&](const QModelIndex &index) {
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QApplication::processEvents();
    };
    ASSERT_TRUE(ledrintest::waitUntil([&] { return row(QStringLiteral("Appendix")).isValid(); }));
    ASSERT_TRUE(row(QStringLiteral("Notes")).isValid());
    EXPECT_EQ(row(QStringLiteral("Notes")).row(), 0);
    clickRow(row(QStringLiteral("Appendix")));
    EXPECT_EQ(s.view->startingPageInView(), 5);
    clickRow(row(QStringLiteral("Notes")));
    EXPECT_EQ(s.view->startingPageInView(), 1);

    // Undo takes the last file's pages and its entry away, Redo brings both back.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.document->pageCount(), 5);
    EXPECT_FALSE(row(QStringLiteral("Appendix")).isValid());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(s.document->pageCount(), 7);
    ASSERT_TRUE(row(QStringLiteral("Appendix")).isValid());
    clickRow(row(QStringLiteral("Appendix")));
    EXPECT_EQ(s.view->startingPageInView(), 5);
}

} // namespace
