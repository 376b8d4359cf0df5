// Searching in a real document window as a user does: Find from the menu,
// typing in the query bar (hits appear page by page while the search runs,
// a new text supersedes the old at once), stepping through the hits with
// next and previous, the results list's page numbers and contexts, and
// highlighting every hit, accents written either way included.
#include <gtest/gtest.h>

#include "search/SearchFixtures.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/ProgressSheet.h"
#include <QAction>
#include "platform/NotificationCenter.h"
#include "decorations/RZPDFDocDisplayDecorations.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "window/RecordingPrompt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

using windowtest::choose;

struct SearchScreenTest : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZFindWindowController *find = nullptr;
    int beeps = 0;

    SearchScreenTest()
    {
        RZFindResultsViewController::setBeepHandler([this] { ++beeps; });
    }
    ~SearchScreenTest() override { RZFindResultsViewController::setBeepHandler({}); }

    // Opens the document and the find window from the Find menu item.
    // `restrictions`: qpdf's permission flags, for a document locked with
    // an owner password.
    bool openWithFind(const std::vector<searchtest::Page> &pages, const QStringList &restrictions = {})
    {
        QByteArray pdf = searchtest::searchPdf(pages);
        if (!restrictions.isEmpty())
            pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdf, {}, QStringLiteral("owner"), 256, true,
                                                                 restrictions);
        if (pdf.isEmpty())
            return false;
        document = open(windowtest::writeFile(pdf, QStringLiteral("Search.pdf")));
        if (!document)
            return false;
        view = placedView(document);
        window = windowOf(document);
        if (!view || !window || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs))
            return false;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs) || !choose(window, QStringLiteral("toggleFind:")))
            return false;
        find = window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly)->findWindowController();
        // The window manager may hand over the focus a moment after the window shows.
        return QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs)
            && ledrintest::waitUntil([this] { return find->searchField()->hasFocus(); });
    }
    RZPDFDocumentSearch *search() const { return find->searchController()->search(); }
    // Clicks a button that edits every hit; false when the edit did not end.
    bool clickAllAndWait(QPushButton *button) const
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return ledrintest::waitUntil([this] { return !search()->isRedactionInProgress(); });
    }
    RZFindResultsViewController *results() const { return find->findResultsViewController(); }
    RZFindQueryViewController *query() const { return find->findQueryViewController(); }
    QAbstractItemModel *rows() const { return results()->findResultsTable()->model(); }
    QString hitText(int row) const
    {
        const auto hit = search()->searchResultAtIndex(row);
        return hit ? hit->text->mid(hit->location, hit->length) : QString();
    }
    // The view's text selection as (page, first, last).
    std::tuple<int, int, int> viewSelection() const
    {
        return {view->selection().textRange().startPage, view->selection().textRange().startChar,
                view->selection().textRange().endChar};
    }
    // The view shows the hit of `row` selected (0.1 s after it was chosen).
    bool viewShowsRow(int row) const
    {
        const auto hit = search()->searchResultAtIndex(row);
        return hit && ledrintest::waitUntil([&] {
                   return viewSelection() == std::make_tuple(hit->page, hit->location, hit->location + hit->length - 1);
               });
    }
};

// Many pages of filler with a line holding the words searched for.
std::vector<searchtest::Page> longDocument(int count)
{
    std::vector<searchtest::Page> pages;
    for (int p = 0; p < count; ++p) {
        searchtest::Page page;
        page.lines << (p % 2 == 0 ? QStringLiteral("alpha needle beta") : QStringLiteral("alpha other beta"));
        if (p == 0)
            page.lines << QStringLiteral("the Needle again");
        for (int line = 0; line < 30; ++line)
            page.lines << QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing");
        pages.push_back(page);
    }
    return pages;
}

TEST_F(SearchScreenTest, TypingShowsHitsWhileTheSearchRunsAndANewTextSupersedesTheOld)
{
    ASSERT_TRUE(openWithFind(longDocument(2000)));
    // One worker, so the search surely outlasts its first progress report.
    search()->setWorkerCount(1);
    int duringSearch = 0, stale = 0, listMismatch = 0;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        RZSearchControllerResultsDidChangeNotification, search(), [&](const platform::Notification &) {
            const QString typed = find->searchField()->text();
            if (search()->lastSearchText() != typed)
                ++stale;
            for (int row = 0; row < search()->searchResultCount(); ++row)
                if (hitText(row).compare(typed, Qt::CaseInsensitive) != 0)
                    ++stale;
            if (rows()->rowCount() != search()->searchResultCount())
                ++listMismatch;
            if (search()->isSearchInProgress() && search()->searchResultCount() > 0)
                ++duringSearch;
        });
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_GT(duringSearch, 0);
    EXPECT_EQ(search()->searchResultCount(), 1001);
    EXPECT_EQ(rows()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("1001 hits"));
    EXPECT_TRUE(query()->progressIndicator()->isHidden());

    // A new text: the old hits go at once, only the new ones come.
    QTest::keyClick(find->searchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(find->searchField(), QStringLiteral("alpha"));
    EXPECT_TRUE(search()->isSearchInProgress());
    EXPECT_FALSE(query()->progressIndicator()->isHidden());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_EQ(search()->searchResultCount(), 2000);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(listMismatch, 0);

    // Clearing the field empties the list and its header.
    QTest::keyClick(find->searchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(find->searchField(), Qt::Key_Delete);
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_EQ(rows()->headerData(1, Qt::Horizontal).toString(), QString());
}

TEST_F(SearchScreenTest, NextAndPreviousStepThroughTheHitsAcrossPages)
{
    ASSERT_TRUE(openWithFind(longDocument(6)));
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 4);
    // The list chose the first hit, and the view shows it selected.
    EXPECT_EQ(results()->selectedRow(), 0);
    EXPECT_TRUE(viewShowsRow(0));

    // Page numbers on each page's first row, the hit in bold in its context.
    const auto cell = [&](int row, int column) { return rows()->data(rows()->index(row, column)).toString(); };
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_EQ(cell(2, 0), "3");
    EXPECT_EQ(cell(3, 0), "5");
    EXPECT_EQ(cell(0, 1), "<b>needle</b> beta");
    EXPECT_EQ(cell(1, 1), "the <b>Needle</b> again");

    for (int row : {1, 2, 3}) {
        QTest::mouseClick(query()->nextButton(), Qt::LeftButton);
        EXPECT_EQ(results()->selectedRow(), row);
        EXPECT_TRUE(viewShowsRow(row)) << row;
    }
    EXPECT_EQ(std::get<0>(viewSelection()), 4);
    // Past the last hit: a beep, and the selection stays.
    QTest::mouseClick(query()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(results()->selectedRow(), 3);
    // Find Previous's key in the find window, then the menu item from the
    // document window, go back page by page.
    QTest::keyClick(find->searchField(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(results()->selectedRow(), 2);
    EXPECT_TRUE(viewShowsRow(2));
    ASSERT_TRUE(choose(window, QStringLiteral("performAltFindPanelAction:"), 3));
    EXPECT_EQ(find->lastFindPanelAction(), 3);
    EXPECT_EQ(results()->selectedRow(), 1);
    QTest::mouseClick(query()->previousButton(), Qt::LeftButton);
    EXPECT_TRUE(viewShowsRow(0));
    QTest::mouseClick(query()->previousButton(), Qt::LeftButton);
    EXPECT_EQ(beeps, 2);

    // A click in the list shows that hit.
    const QRect third = results()->findResultsTable()->visualRect(rows()->index(2, 1));
    QTest::mouseClick(results()->findResultsTable()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(results()->selectedRow(), 2);
    EXPECT_TRUE(viewShowsRow(2));
}

TEST_F(SearchScreenTest, HighlightAllMarksExactlyTheMatchedCharactersInOneUndoStep)
{
    const QString precomposed = QStringLiteral("caf\u00e9"), decomposed = QStringLiteral("cafe\u0301");
    ASSERT_TRUE(openWithFind({{{precomposed + " and " + decomposed + " twice " + precomposed}, {}},
                              {{"no hit"}, {}},
                              {{"CAF\u00c9 last"}, {"caf\u00e9 in a note"}}}));
    // Typed as a keyboard with that letter sends it.
    for (QChar c : precomposed)
        QTest::sendKeyEvent(QTest::Click, find->searchField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 5);
    EXPECT_EQ(hitText(1), decomposed);
    // The decomposed hit is selected over its five characters.
    QTest::mouseClick(query()->nextButton(), Qt::LeftButton);
    EXPECT_TRUE(viewShowsRow(1));
    EXPECT_EQ(std::get<2>(viewSelection()) - std::get<1>(viewSelection()), 4);

    // Highlight mode from the mode pop-up, by keyboard: below Find,
    // Replace and Redact.
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::highlightMode);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Highlight"));
    ASSERT_TRUE(query()->highlightAllButton()->isVisible());
    ASSERT_TRUE(clickAllAndWait(query()->highlightAllButton()));

    // One markup per page-text hit, each over exactly its hit's text; the
    // note's hit cannot carry one and is reported.
    const auto markedTexts = [&](int page) {
        QStringList texts;
        for (const RZPDFImprintPtr &imprint : document->pageAtIndex(page)->imprints())
            if (imprint->kind() == RZPDFImprint::Kind::AnnotationMarkup)
                texts << imprint->displayStringRep().section(QLatin1Char('\n'), -1);
        texts.sort();
        return texts;
    };
    QStringList expected = {precomposed, precomposed, decomposed};
    expected.sort();
    EXPECT_EQ(markedTexts(0), expected);
    EXPECT_EQ(markedTexts(2), QStringList({QStringLiteral("CAF\u00c9")}));
    EXPECT_TRUE(query()->statusLabel()->isVisible());
    // One undo from the document window takes every highlight away.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_TRUE(markedTexts(0).isEmpty());
    EXPECT_TRUE(markedTexts(2).isEmpty());
}

TEST_F(SearchScreenTest, HighlightingHitsOfADocumentThatForbidsAnnotatingAsksForTheOwnerPassword)
{
    ASSERT_TRUE(openWithFind({{{"one needle here", "a needle there"}, {}}}, {QStringLiteral("--annotate=n")}));
    ASSERT_FALSE(document->canModifyAnnotations());
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 2);
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::highlightMode);

    const std::pair<const char *, QPushButton *> buttons[] = {{"Highlight", query()->highlightButton()},
                                                               {"Highlight All", query()->highlightAllButton()}};
    windowtest::RecordingPrompt prompt;
    for (const auto &[what, button] : buttons) {
        SCOPED_TRACE(what);
        const QRect first = results()->findResultsTable()->visualRect(rows()->index(0, 1));
        QTest::mouseClick(results()->findResultsTable()->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_EQ(results()->selectedRow(), 0);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // Refused: the owner password is asked for and nothing is marked.
        EXPECT_EQ(prompt.messages.size(), 1);
        prompt.messages.clear();
        for (const RZPDFImprintPtr &imprint : document->pageAtIndex(0)->imprints())
            EXPECT_NE(imprint->kind(), RZPDFImprint::Kind::AnnotationMarkup);
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

TEST_F(SearchScreenTest, HitsFollowTextTypedIntoATextBox)
{
    ASSERT_TRUE(openWithFind({{{"plain words only"}, {}}}));
    find->setWindowHidden(true);
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QPoint boxPixel = windowtest::pagePixel(view, QPointF(150, 150));
    ASSERT_TRUE(choose(window, QStringLiteral("toolText:")));
    windowtest::clicks(view, boxPixel, 1);
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(page->imprints().back());
    ASSERT_TRUE(box && box->isEditing());
    windowtest::typeKeys(window, QStringLiteral("needle box"));
    const auto endTyping = [&] {
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        windowtest::clicks(view, windowtest::pagePixel(view, QPointF(400, 40)), 1);
        ASSERT_FALSE(box->isEditing());
    };
    endTyping();

    ASSERT_TRUE(choose(window, QStringLiteral("toggleFind:")));
    ASSERT_TRUE(QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs));
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 1);
    ASSERT_TRUE(search()->searchResultAtIndex(0)->isObjectHit);

    // The box's word is typed over: its hit goes, without searching again
    // by hand; typed back, it returns.
    const std::pair<QString, int> edits[] = {{QStringLiteral("plain box"), 0}, {QStringLiteral("a needle again"), 1}};
    for (const auto &[typed, hits] : edits) {
        SCOPED_TRACE(typed.toStdString());
        window->activateWindow();
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
        windowtest::clicks(view, windowtest::pagePixel(view, box->bounds().center()), 2);
        ASSERT_TRUE(box->isEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        windowtest::typeKeys(window, typed);
        ASSERT_EQ(box->plainText(), typed);
        endTyping();
        EXPECT_TRUE(ledrintest::waitUntil([&] {
            return !search()->isSearchInProgress() && search()->searchResultCount() == hits && rows()->rowCount() == hits;
        })) << search()->searchResultCount();
    }
}

TEST_F(SearchScreenTest, UseSelectionForFindTakesTheFirstLineOfTheSelection)
{
    ASSERT_TRUE(openWithFind(longDocument(2)));
    find->setWindowHidden(true);
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    // "needle beta" and the start of the next line.
    view->selection().setTextRange({0, 6, 0, 21});
    ASSERT_TRUE(choose(window, QStringLiteral("performAltFindPanelAction:"), 7));
    EXPECT_FALSE(find->isWindowHidden());
    EXPECT_EQ(find->searchField()->text(), QStringLiteral("needle beta"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_EQ(search()->searchResultCount(), 1);
}

TEST_F(SearchScreenTest, IgnoreCaseModesTabOrderAndClosing)
{
    ASSERT_TRUE(openWithFind(longDocument(2)));
    QTest::keyClicks(find->searchField(), QStringLiteral("Needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_EQ(search()->searchResultCount(), 2);

    // Down the mode pop-up: the highlight mode, then the ignore-case switch,
    // which searches again at once and leaves the mode shown.
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(modes, Qt::Key_Down);
    EXPECT_EQ(query()->findAction(), RZFindQueryViewController::highlightMode);
    QTest::keyClick(modes, Qt::Key_Down);
    EXPECT_FALSE(query()->ignoreCase());
    EXPECT_EQ(query()->shownFindAction(), RZFindQueryViewController::highlightMode);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Highlight"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_EQ(search()->searchResultCount(), 1);
    EXPECT_EQ(search()->lastSearchOptions(), 0u);

    // Tab from the mode's last button: the results when shown, else back
    // to the mode pop-up.
    query()->highlightAllButton()->setFocus();
    QTest::keyClick(query()->highlightAllButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), results()->findResultsTable());
    QTest::mouseClick(query()->showResultsButton(), Qt::LeftButton);
    EXPECT_TRUE(find->isFindResultsCollapsed());
    query()->highlightAllButton()->setFocus();
    QTest::keyClick(query()->highlightAllButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), modes);
    QTest::mouseClick(query()->showResultsButton(), Qt::LeftButton);
    EXPECT_FALSE(find->isFindResultsCollapsed());

    // The close button hides the window and keeps the hits; Find shows it
    // again with the focus in the search field.
    find->close();
    EXPECT_TRUE(find->isWindowHidden());
    EXPECT_EQ(search()->searchResultCount(), 1);
    // (The Find command of the document window; the menu path itself is
    // how every test here opens the window.)
    ASSERT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("toggleFind:"), nullptr, window));
    EXPECT_FALSE(find->isWindowHidden());
    // (Where the focus goes once the window is active.)
    EXPECT_EQ(find->focusWidget(), find->searchField());
    EXPECT_EQ(rows()->rowCount(), 1);
}

// A Replace All refused on every page of a long document names each page
// and why, in a message that wraps: the find window stays on the screen,
// as wide as it was, its buttons on it.
TEST_F(SearchScreenTest, ALongRefusalWrapsInsideTheFindWindow)
{
    std::vector<searchtest::Page> pages;
    for (int i = 0; i < 30; ++i)
        pages.push_back({{"a needle in its line"}, {}});
    ASSERT_TRUE(openWithFind(pages));
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 30);
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::replaceMode);
    const int width = find->frameGeometry().width();
    query()->replacementTextField()->setText(
        QStringLiteral("a phrase far too long to take the place of one word on a line of this page ").repeated(4));
    ASSERT_TRUE(clickAllAndWait(query()->replaceAllButton()));
    QLabel *status = query()->statusLabel();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return status->isVisible(); }));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Not replaced on page 1: "))) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("page 30: "))) << status->text().toStdString();
    // The window takes its new layout.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QRect screen = find->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(find->frameGeometry())) << find->frameGeometry().width() << " on " << screen.width();
    EXPECT_LE(find->frameGeometry().width(), width);
    QPushButton *replaceAll = query()->replaceAllButton();
    EXPECT_TRUE(screen.contains(QRect(replaceAll->mapToGlobal(QPoint(0, 0)), replaceAll->size())));
    EXPECT_TRUE(find->rect().contains(QRect(status->mapTo(find, QPoint(0, 0)), status->size())));
}

TEST_F(SearchScreenTest, ReplaceAllAndRedactAllChangeExactlyTheHitsInOneUndoStepEach)
{
    const QString precomposed = QStringLiteral("caf\u00e9"), decomposed = QStringLiteral("cafe\u0301");
    ASSERT_TRUE(openWithFind({{{"alpha Needle and needle beta", precomposed + " then " + decomposed + " end"}, {}},
                              {{"last needle here"}, {}}}));
    const auto saved = [&] { return document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray()); };
    const auto readText = [&](const QByteArray &pdf) {
        bool available = false;
        const QString text = ledrintest::textWithPoppler(pdf, 1, &available)
            + ledrintest::textWithPoppler(pdf, 2, &available);
        return available ? text.simplified() : QString();
    };
    const QByteArray original = saved();
    if (readText(original).isEmpty())
        FAIL() << "pdftotext is missing";

    // Replace mode, the first item below Find in the mode pop-up.
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 3);
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::replaceMode);
    ASSERT_TRUE(query()->replaceAllButton()->isVisible());
    QTest::keyClicks(query()->replacementTextField(), QStringLiteral("pin"));
    ASSERT_TRUE(clickAllAndWait(query()->replaceAllButton()));

    // Both hits of the first line, whatever their case, and the one on the
    // next page; the file reads so in another reader and a new search finds
    // none.
    QByteArray pdf = saved();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    QString text = readText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("alpha pin and pin beta"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("last pin here"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("eedle"), Qt::CaseInsensitive)) << text.toStdString();
    // Scripts read the replaced line where it stands, and each page on its
    // own lines.
    const QString scripted = RZPDFDocumentScripting(*document).plainText();
    EXPECT_TRUE(scripted.startsWith(QStringLiteral("alpha pin and pin beta\n"))) << qPrintable(scripted);
    EXPECT_TRUE(scripted.endsWith(QStringLiteral("\nlast pin here\n"))) << qPrintable(scripted);
    EXPECT_FALSE(scripted.contains(QStringLiteral("eedle"), Qt::CaseInsensitive)) << qPrintable(scripted);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    EXPECT_EQ(search()->searchResultCount(), 0);

    // One undo from the document window puts every hit back.
    const auto undoInDocumentWindow = [&] {
        window->activateWindow();
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
        ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    };
    undoInDocumentWindow();
    EXPECT_EQ(readText(saved()), readText(original));

    // Replace takes the selected row's hit only; the row then shows the hit
    // that followed it.
    find->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return search()->searchResultCount() == 3 && !search()->isSearchInProgress(); }));
    results()->setSelectedRow(1);
    QTest::mouseClick(query()->replaceButton(), Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return search()->searchResultCount() == 2 && !search()->isSearchInProgress(); }));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return results()->selectedRow() == 1; }));
    ASSERT_TRUE(search()->searchResultAtIndex(1));
    EXPECT_EQ(search()->searchResultAtIndex(1)->page, 1);
    EXPECT_EQ(hitText(1), QStringLiteral("needle"));
    EXPECT_TRUE(readText(saved()).contains(QStringLiteral("alpha Needle and pin beta")));
    undoInDocumentWindow();
    EXPECT_EQ(readText(saved()), readText(original));

    // Redact mode: an accent written either way is one word; every copy
    // goes from the file, the rest of the line stays.
    find->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs));
    find->searchField()->clear();
    for (QChar c : precomposed)
        QTest::sendKeyEvent(QTest::Click, find->searchField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 2);
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::redactMode);
    ASSERT_TRUE(clickAllAndWait(query()->redactAllButton()));
    pdf = saved();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    text = readText(pdf);
    EXPECT_FALSE(text.contains(QStringLiteral("caf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("then"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("alpha Needle and needle beta"))) << text.toStdString();
    undoInDocumentWindow();
    EXPECT_EQ(readText(saved()), readText(original));
}

// Every hit of a word that occurs on every line, redacted with black boxes
// and saved from the menu: the boxes are one form drawn at each box's place,
// and the file stays near its size.
TEST_F(SearchScreenTest, RedactAllBoxesShareOneAppearanceInTheSavedFile)
{
    std::vector<searchtest::Page> pages;
    for (int p = 0; p < 6; ++p) {
        searchtest::Page page;
        for (int line = 0; line < 25; ++line)
            page.lines << QStringLiteral("memo %1 names the secret budget and the secret plan").arg(line);
        pages.push_back(page);
    }
    ASSERT_TRUE(openWithFind(pages));
    const QString path = document->filePath();
    const qint64 original = QFileInfo(path).size();
    QTest::keyClicks(find->searchField(), QStringLiteral("secret"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    const int boxes = search()->searchResultCount();
    ASSERT_EQ(boxes, 300);
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::redactMode);
    ASSERT_TRUE(clickAllAndWait(query()->redactAllButton()));
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    ASSERT_TRUE(choose(window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    bool available = false;
    QString report;
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available, &report)) << report.toStdString();
    ASSERT_TRUE(available) << "qpdf is needed";
    for (int page = 1; page <= 6; ++page) {
        const QString text = ledrintest::textWithPoppler(pdf, page, &available);
        ASSERT_TRUE(available) << "pdftotext is needed";
        EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << page;
        EXPECT_EQ(text.count(QStringLiteral("budget")), 25) << page;
    }
    const QString objects = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-g"), QStringLiteral("{}"), QStringLiteral("grep")},
        pdf, &available));
    ASSERT_TRUE(available) << "mutool is needed";
    // Boxes of one style are one form drawn at each box's place, not a form
    // each.
    const int forms = int(objects.count(QRegularExpression(QStringLiteral("/Subtype\\s*/Form\\b"))));
    EXPECT_GE(forms, 1);
    EXPECT_LE(forms, 3);
    EXPECT_LT(pdf.size(), 2 * original);
}

// Redact All of many hits runs while the windows stay live: the find bar
// shows how far it is and its button reads Stop; stopping leaves the
// document as it was, with nothing to undo. Run to its end, it is one step
// that one undo takes back.
TEST_F(SearchScreenTest, RedactAllShowsProgressAndStopPutsEverythingBack)
{
    std::vector<searchtest::Page> pages;
    for (int p = 0; p < 40; ++p) {
        searchtest::Page page;
        for (int line = 0; line < 25; ++line)
            page.lines << QStringLiteral("memo %1 names the secret budget").arg(line);
        pages.push_back(page);
    }
    ASSERT_TRUE(openWithFind(pages));
    const auto text = [&](int page) {
        bool available = false;
        const QString read = ledrintest::textWithPoppler(
            document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray()), page, &available);
        EXPECT_TRUE(available) << "pdftotext is needed";
        return read.simplified();
    };
    // Every page's text at once: whichever pages a stop part way reached.
    const auto allText = [&] {
        return QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("pdftotext"), {QStringLiteral("{}"), QStringLiteral("-")},
            document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray())));
    };
    const QString first = text(1), last = text(40), all = allText();
    ASSERT_TRUE(first.contains(QStringLiteral("secret")));
    ASSERT_EQ(all.count(QStringLiteral("secret")), 1000);
    QTest::keyClicks(find->searchField(), QStringLiteral("secret"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 1000);
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::redactMode);
    platform::UndoManager *undo = document->undoManager();
    const bool couldUndo = undo->canUndo();

    // Stopped once a few pages are done, with the sheet's Cancel.
    std::vector<qint64> progress;
    bool stopped = false;
    qint64 total = 0;
    platform::Progress &allHits = search()->allHitsProgress();
    QMetaObject::Connection watching = QObject::connect(&allHits, &platform::Progress::changed, [&] {
        const qint64 done = allHits.count();
        progress.push_back(done);
        // Each of the 40 pages is changed, then read again for what stays,
        // besides the document's other places.
        total = allHits.total();
        EXPECT_GE(total, 80);
        EXPECT_TRUE(search()->isRedactionInProgress());
        if (stopped || done < 2 || done >= allHits.total())
            return;
        stopped = true;
        platform::ProgressSheet *sheet = query()->allHitsSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_EQ(sheet->textLabel()->text(), QStringLiteral("Redact All"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(clickAllAndWait(query()->redactAllButton()));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(search()->isRedactionInProgress());
    EXPECT_FALSE(query()->allHitsSheet() && query()->allHitsSheet()->isVisible());
    EXPECT_EQ(undo->canUndo(), couldUndo);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(allText(), all);

    // To its end: every hit gone; one undo puts them all back.
    progress.clear();
    stopped = true;
    ASSERT_TRUE(ledrintest::waitUntil([&] { return search()->searchResultCount() == 1000 && !search()->isSearchInProgress(); }));
    ASSERT_TRUE(clickAllAndWait(query()->redactAllButton()));
    QObject::disconnect(watching);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), total);
    EXPECT_FALSE(text(1).contains(QStringLiteral("secret")));
    EXPECT_FALSE(text(40).contains(QStringLiteral("secret")));
    EXPECT_TRUE(text(40).contains(QStringLiteral("budget")));
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    // The Edit menu names the step, also once the new search has run.
    QAction *undoItem = windowtest::menuItem(window, QStringLiteral("undo:"));
    ASSERT_TRUE(undoItem);
    platform::CommandDispatcher::instance().validate(undoItem, window);
    EXPECT_EQ(undoItem->text(), QStringLiteral("Undo Redact All"));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(text(1), first);
    EXPECT_EQ(text(40), last);
    QAction *redoItem = windowtest::menuItem(window, QStringLiteral("redo:"));
    ASSERT_TRUE(redoItem);
    platform::CommandDispatcher::instance().validate(redoItem, window);
    EXPECT_EQ(redoItem->text(), QStringLiteral("Redo Redact All"));
}

// Each kind of long work on the document stopped part way with its
// progress sheet's Cancel: the document is left as it was.
TEST_F(SearchScreenTest, CancelInTheProgressSheetLeavesTheDocumentAsItWas)
{
    ASSERT_TRUE(openWithFind(longDocument(12)));
    // One page or object a slice: the work is surely part way at a slice's end.
    search()->setAllHitsSliceMs(0);
    QTest::keyClicks(find->searchField(), QStringLiteral("needle"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    const int hits = search()->searchResultCount();
    ASSERT_GT(hits, 2);
    // Every page, so that whichever pages the stop part way reached count.
    const auto pageTexts = [&] {
        const QByteArray data = document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
        return QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("pdftotext"), {QStringLiteral("{}"), QStringLiteral("-")}, data));
    };
    const auto objectCount = [&] {
        size_t count = 0;
        for (const auto &page : document->pages())
            count += page->imprints().size();
        return count;
    };
    const QString texts = pageTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("needle")));
    const size_t objects = objectCount();
    platform::UndoManager *undo = document->undoManager();
    ASSERT_FALSE(undo->canUndo());
    const auto clickAll = [&](int mode, QPushButton *button) {
        query()->selectFindAction(mode);
        // Laid out once its row shows, and the hits all found again.
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            return button->isVisible() && !button->size().isEmpty() && !search()->isSearchInProgress()
                && search()->searchResultCount() == hits;
        }));
        ASSERT_TRUE(clickAllAndWait(button));
    };
    const QVariantMap footers =
        RZHeaderFooterSettings::fromScriptProperties({{QStringLiteral("PageNumberingSettings"), QVariantMap()}}, false,
                                                     document->pageCount())
            ->dictionary();
    const struct {
        const char *name;
        std::function<void()> start;
    } kinds[] = {
        {"Redact All", [&] { clickAll(RZFindQueryViewController::redactMode, query()->redactAllButton()); }},
        {"Highlight All", [&] { clickAll(RZFindQueryViewController::highlightMode, query()->highlightAllButton()); }},
        {"Replace All",
         [&] {
             query()->replacementTextField()->setText(QStringLiteral("pin"));
             clickAll(RZFindQueryViewController::replaceMode, query()->replaceAllButton());
         }},
        {"Insert Footers",
         [&] {
             RZPDFDocDisplayDecorations &decorations = RZPDFDocDisplayDecorations::of(*view);
             ASSERT_TRUE(decorations.addHeaderOrFooterWithSettings(footers));
             ASSERT_TRUE(ledrintest::waitUntil([&] { return !decorations.isStamping(); }));
         }},
    };
    for (const auto &kind : kinds) {
        // Cancel is clicked as soon as the sheet shows some but not all done.
        QPointer<platform::ProgressSheet> sheet;
        bool clicked = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *shown = qobject_cast<platform::ProgressSheet *>(top);
                const platform::Progress *progress = shown ? shown->progress() : nullptr;
                if (clicked || !progress || !shown->isVisible() || progress->count() == 0
                    || progress->count() >= progress->total())
                    continue;
                sheet = shown;
                clicked = true;
                QTest::mouseClick(shown->cancelButton(), Qt::LeftButton);
            }
        });
        watch.start();
        kind.start();
        watch.stop();
        EXPECT_TRUE(clicked) << kind.name;
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !sheet || !sheet->isVisible(); })) << kind.name;
        EXPECT_FALSE(undo->canUndo()) << kind.name;
        EXPECT_FALSE(document->isDocumentEdited()) << kind.name;
        EXPECT_EQ(objectCount(), objects) << kind.name;
        EXPECT_EQ(pageTexts(), texts) << kind.name;
        ASSERT_TRUE(ledrintest::waitUntil(
            [&] { return !search()->isSearchInProgress() && search()->searchResultCount() == hits; }))
            << kind.name;
    }
}

// A phrase that wraps at a line end: the find window lists it as one hit,
// and Redact All takes both of its words out of the saved file.
TEST_F(SearchScreenTest, APhraseWrappedAtALineEndIsFoundAndRedactedWhole)
{
    ASSERT_TRUE(openWithFind({{{"the plan names alpha", "beta as the budget"}, {}}}));
    QTest::keyClicks(find->searchField(), QStringLiteral("alpha beta"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search()->isSearchInProgress(); }));
    ASSERT_EQ(search()->searchResultCount(), 1);
    EXPECT_EQ(hitText(0).simplified(), QStringLiteral("alpha beta"));
    EXPECT_TRUE(viewShowsRow(0));
    const auto savedText = [&] {
        bool available = false;
        const QString text = ledrintest::textWithPoppler(
            document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray()), 1, &available);
        EXPECT_TRUE(available) << "pdftotext is needed";
        return text;
    };

    // Replaced, both words go and the new text stands in their place.
    QComboBox *modes = query()->findActionPopup();
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::replaceMode);
    QTest::keyClicks(query()->replacementTextField(), QStringLiteral("gamma"));
    ASSERT_TRUE(clickAllAndWait(query()->replaceAllButton()));
    QString text = savedText();
    EXPECT_FALSE(text.contains(QStringLiteral("beta"))) << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("the plan names gamma as the budget"))) << text.toStdString();
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    find->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil(
        [&] { return search()->searchResultCount() == 1 && !search()->isSearchInProgress(); }));

    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(query()->shownFindAction(), RZFindQueryViewController::redactMode);
    ASSERT_TRUE(clickAllAndWait(query()->redactAllButton()));
    text = savedText();
    EXPECT_FALSE(text.contains(QStringLiteral("alpha"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("beta"))) << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("the plan names"))) << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("as the budget"))) << text.toStdString();
}

} // namespace
