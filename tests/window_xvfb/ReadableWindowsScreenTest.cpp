// What a person reads as windows open: all columns of a file panel, the
// titles of small windows, a menu title with an ampersand in the dialog it
// leads to, and a copy of a handed-over file named as a copy (and saved
// beside it).
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/RecordingPrompt.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

namespace {

struct ReadableWindows : windowtest::WithApplication {
    platform::Sheet::Responder sheets = platform::Sheet::responder();
    QString folder = ledrintest::makeTempDir(QStringLiteral("readable"));
    QStringList alerts;

    ReadableWindows()
    {
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
            return 0;
        });
    }
    ~ReadableWindows() override
    {
        platform::Sheet::setResponder(sheets);
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        RZPDFDocumentReading::setHandedOverFolders({});
    }

    // The file opened as the Open command does, its window shown and in front.
    RZPDFDocumentWindow *openShown(const QByteArray &pdf, const QString &name)
    {
        RZPDFDocument *document = open(windowtest::writeFile(pdf, name, folder));
        RZPDFDocumentWindow *window = windowOf(document);
        if (!window || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs))
            return nullptr;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs) && placedView(document) ? window : nullptr;
    }
    static RZPDFDocumentWindowController *controllerOf(RZPDFDocumentWindow *window)
    {
        return window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // The visible dialog of the class that `match` accepts, once it shows.
    template <class T>
    static T *shown(const std::function<bool(T *)> &match = [](T *) { return true; })
    {
        T *found = nullptr;
        ledrintest::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible() && match(d))
                    found = d;
            return found != nullptr;
        });
        return found;
    }
};

// At least what a title bar needs to show `title` whole: the title in bold
// and a little for the bar's close button.
int titleWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 40;
}

} // namespace

TEST_F(ReadableWindows, TheSavePanelShowsEveryColumnWhole)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1), QStringLiteral("Columns.pdf"));
    ASSERT_TRUE(window);
    platform::Sheet::setResponder({});
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocumentAs:")));
    QFileDialog *panel = shown<QFileDialog>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    ledrintest::keepScreenShot(ledrintest::grabScreen(panel), QStringLiteral("save-panel.png"));
    auto *list = panel->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_TRUE(list);
    QHeaderView *header = list->header();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        SCOPED_TRACE(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        // Its heading fits, and the column ends inside the list.
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), list->viewport()->width());
        ++columns;
    }
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(panel->width(), titleWidth(panel->windowTitle()));
    panel->reject();
}

TEST_F(ReadableWindows, TheConvertToWatermarkSheetIsWideEnoughForItsTitle)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("Mark.pdf"));
    ASSERT_TRUE(window);
    RZPDFDocument *document = qobject_cast<RZPDFDocument *>(controller.documents().first());
    RZPDFDocDisplay *view = placedView(document);
    const auto picture = viewtest::placePicture(document->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 100, 100));
    view->selection().select({picture});
    platform::Sheet::setResponder({});
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("convertToWatermark:")));
    QDialog *sheet =
        shown<QDialog>([](QDialog *d) { return d->objectName() == QLatin1String("RZPageRangeViewController"); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Convert to Watermark"));
    EXPECT_GE(sheet->width(), titleWidth(sheet->windowTitle()));
    EXPECT_GT(sheet->maximumWidth(), sheet->width());
    sheet->reject();
}

// The Library panel opens as wide as its title needs, and the user may
// widen it.
TEST_F(ReadableWindows, TheLibraryPanelIsWideEnoughForItsTitleAndCanBeWidened)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("Lib.pdf"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doLibrary:")));
    QWidget *panel = delegate.libraryPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Library"));
    EXPECT_GE(panel->width(), titleWidth(panel->windowTitle()));
    EXPECT_GT(panel->maximumWidth(), panel->width());
    const int opened = panel->width();
    panel->resize(opened + 60, panel->height());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel->width() == opened + 60; }));
    panel->hide();
}

TEST_F(ReadableWindows, AMenuTitleWithAnAmpersandShowsOneInTheDialogItLeadsTo)
{
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(1, QSizeF(612, 792)), QString(), QStringLiteral("owner"), 256, true,
        {QStringLiteral("--modify=none")});
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    RZPDFDocumentWindow *window = openShown(restricted, QStringLiteral("Locked.pdf"));
    ASSERT_TRUE(window);
    windowtest::RecordingPrompt prompt;
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("insertPageNumbers:")));
    ASSERT_EQ(prompt.titles.size(), 1);
    EXPECT_EQ(prompt.titles.front(), QStringLiteral("Header & Footer…"));
    EXPECT_EQ(platform::shownTitle(QStringLiteral("&Save && Quit&")), QStringLiteral("Save & Quit"));
}

TEST_F(ReadableWindows, AHandedOverFileOpensAsACopyThatSavesBesideIt)
{
    RZPDFDocumentReading::setHandedOverFolders({folder});
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(2), QStringLiteral("attachment.pdf"));
    ASSERT_TRUE(window);
    RZPDFDocument *document = qobject_cast<RZPDFDocument *>(controller.documents().first());
    ASSERT_TRUE(document->fileUrl().isEmpty());
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("attachment.pdf (copy) (Page 1 of 2)"));

    QString startedIn;
    platform::Sheet::setResponder([&](QDialog *dialog) {
        if (auto *panel = qobject_cast<QFileDialog *>(dialog))
            startedIn = panel->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocument:")));
    EXPECT_EQ(startedIn, QDir(folder).absolutePath());

    // Saved to a file of its own, it is that file's document.
    const QString kept = QDir(ledrintest::makeTempDir(QStringLiteral("kept"))).filePath(QStringLiteral("kept.pdf"));
    platform::Error error;
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(kept), QStringLiteral("application/pdf"),
                                    platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("kept.pdf (Page 1 of 2)"));
}
