/*
 * Checks how a command selector finds the object that performs it, and how the same search sets
 * the state of menu items. The fixture builds a chain running from the focused view through the
 * window controller, document and document controller to the application delegate, and the test
 * responders write what they perform to one shared log. Moving the focus changes the chain, so
 * several tests set it before they ask. The dispatcher is a single shared instance, which is why
 * each test registers its objects and takes them out again.
 */
#include "platformwindow/CommandDispatcher.h"

#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/Responder.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using platform::ActionState;
using platform::CommandDispatcher;
using platform::Responder;

namespace {

// A responder that logs what it performs, answering the given selectors.
struct Answering : Responder {
    Answering(QString name, QStringList selectors, QStringList *log) : name(std::move(name))
    {
        // The stored functions hold this object's address, so an Answering must stay where it was
        // built. The second one reads the enabled flag at each validation, so a test can switch
        // the commands off after construction.
        for (const QString &s : selectors)
            addCommand(s, {[this, log, s](QAction *) { *log << this->name + QLatin1Char(' ') + s; },
                           [this](ActionState &st) { st.enabled = enabled; }});
    }
    QString name;
    bool enabled = true;
};

class View : public QWidget, public Responder {
public:
    View(QWidget *parent, QStringList *log) : QWidget(parent), m_log(log)
    {
        // Without a focus policy the view is a plain widget that takes no focus by click or Tab;
        // the tests rely on its having the focus.
        setFocusPolicy(Qt::StrongFocus);
        addCommands({
            {QStringLiteral("zoomIn:"), command(&View::zoomIn)},
            {QStringLiteral("toggleGrid:"), command(&View::toggleGrid, &View::validateGrid)},
        });
    }
    void zoomIn(QAction *) { *m_log << QStringLiteral("view zoomIn:"); }
    // A mixed state counts as not checked, so toggling PartiallyChecked gives Checked, and
    // toggling again gives Unchecked.
    void toggleGrid(QAction *) { grid = grid == Qt::Checked ? Qt::Unchecked : Qt::Checked; }
    void validateGrid(ActionState &s)
    {
        s.checked = grid;
        // The title is set in both cases, so an item that once read "Grid (some pages)" goes back
        // to "Grid" when the state is no longer mixed.
        s.title = grid == Qt::PartiallyChecked ? QStringLiteral("Grid (some pages)") : QStringLiteral("Grid");
        s.hidden = hideGrid;
    }
    Qt::CheckState grid = Qt::Unchecked;
    bool hideGrid = false;

private:
    QStringList *m_log;
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        panel = new QWidget(&window);
        view = new View(panel, &log);
        field = new QLineEdit(&window);
        layout->addWidget(panel);
        layout->addWidget(field);
        window.show();
        // The focus decides where the chain starts, so the view must have it before a test asks
        // for the chain.
        view->setFocus();
        doc = new platform::Document;
        doc->addWindow(&window);
        controller.addDocument(doc);
        dispatcher.setWindowController(&window, &windowController);
        dispatcher.setApplicationDelegate(&delegate);
    }
    void TearDown() override
    {
        // The dispatcher outlives the fixture, while the window controller and delegate are
        // fixture members. Left registered, their addresses would dangle in the next test.
        dispatcher.setWindowController(&window, nullptr);
        dispatcher.setApplicationDelegate(nullptr);
    }

    // Declared before the responders that keep its address, so it is destroyed after them.
    QStringList log;
    CommandDispatcher &dispatcher = CommandDispatcher::instance();
    platform::DocumentController controller;
    QWidget window;
    QWidget *panel = nullptr;
    View *view = nullptr;
    QLineEdit *field = nullptr;
    platform::Document *doc = nullptr;
    Answering windowController{QStringLiteral("windowController"),
                               {QStringLiteral("zoomIn:"), QStringLiteral("showSidebar:")}, &log};
    Answering delegate{QStringLiteral("delegate"),
                       {QStringLiteral("showSidebar:"), QStringLiteral("showLibrary:")}, &log};
};

TEST_F(DispatchTest, ChainOrderAndFirstAnswerWins)
{
    // No call here hands the controller to the dispatcher, yet the chain below must hold it right
    // after the document.
    ASSERT_EQ(&controller, platform::DocumentController::sharedDocumentController());
    const QList<Responder *> chain = dispatcher.responderChain(&window);
    ASSERT_GE(chain.size(), 5);
    EXPECT_EQ(chain.at(0), static_cast<Responder *>(view));
    // A missing entry has index -1, and -1 + 1 = 0 is the view's place, so these comparisons
    // cannot pass by accident when a responder is absent from the chain.
    EXPECT_EQ(chain.indexOf(&windowController) + 1, chain.indexOf(doc));
    EXPECT_EQ(chain.indexOf(doc) + 1, chain.indexOf(&controller));
    EXPECT_EQ(chain.last(), &delegate);

    // The window controller also has zoomIn: and the delegate also has showSidebar:, so the log
    // shows that the earlier responder in the chain wins and the later one is not called as well.
    EXPECT_TRUE(dispatcher.perform(QStringLiteral("zoomIn:"), nullptr, &window));
    EXPECT_TRUE(dispatcher.perform(QStringLiteral("showSidebar:"), nullptr, &window));
    EXPECT_TRUE(dispatcher.perform(QStringLiteral("showLibrary:"), nullptr, &window));
    EXPECT_FALSE(dispatcher.perform(QStringLiteral("noSuchCommand:"), nullptr, &window));
    EXPECT_EQ(log, (QStringList{QStringLiteral("view zoomIn:"), QStringLiteral("windowController showSidebar:"),
                                QStringLiteral("delegate showLibrary:")}));

    // With the focus elsewhere the view is no longer in the chain.
    field->setFocus();
    log.clear();
    dispatcher.perform(QStringLiteral("zoomIn:"), nullptr, &window);
    EXPECT_EQ(log, QStringList{QStringLiteral("windowController zoomIn:")});

    // A disabled command is not performed.
    windowController.enabled = false;
    log.clear();
    EXPECT_FALSE(dispatcher.perform(QStringLiteral("zoomIn:"), nullptr, &window));
    EXPECT_TRUE(log.isEmpty());
    windowController.enabled = true;
}

TEST_F(DispatchTest, ValidationSetsTheItemsState)
{
    QMenu menu;
    QAction *grid = dispatcher.makeAction(QStringLiteral("Grid"), QStringLiteral("toggleGrid:"), &menu, 4);
    QAction *orphan = dispatcher.makeAction(QStringLiteral("Nobody"), QStringLiteral("noSuchCommand:"), &menu);
    QAction *plain = menu.addAction(QStringLiteral("No selector"));
    menu.addAction(grid);
    menu.addAction(orphan);
    EXPECT_EQ(platform::actionTag(grid), 4);

    // Neither attachToMenu nor the menu's signal is given a window, so this one is made active for
    // the chain to be found.
    QApplication::setActiveWindow(&window);
    dispatcher.attachToMenu(&menu);
    view->grid = Qt::PartiallyChecked;
    // Emitting the signal by hand runs the validation without opening the menu.
    emit menu.aboutToShow();
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_TRUE(grid->isChecked());
    // QAction knows only checked and unchecked, so the mixed state shows as checked there and has
    // to be read through actionCheckState.
    EXPECT_EQ(platform::actionCheckState(grid), Qt::PartiallyChecked);
    EXPECT_EQ(grid->text(), QStringLiteral("Grid (some pages)"));
    EXPECT_FALSE(orphan->isEnabled());
    // An action without a selector is left alone, unlike one whose selector finds no responder,
    // which is disabled.
    EXPECT_TRUE(plain->isEnabled());

    view->grid = Qt::Unchecked;
    view->hideGrid = true;
    emit menu.aboutToShow();
    EXPECT_FALSE(grid->isChecked());
    EXPECT_EQ(grid->text(), QStringLiteral("Grid"));
    EXPECT_FALSE(grid->isVisible());

    // Triggering goes through the chain too.
    view->hideGrid = false;
    grid->trigger();
    // The view's own state is compared, because a checkable QAction flips its own mark when
    // triggered whether or not the command arrived.
    EXPECT_EQ(view->grid, Qt::Checked);
}

TEST_F(DispatchTest, TextFieldsAnswerEditingCommandsAndUndoFallsThrough)
{
    field->setFocus();
    field->setText(QStringLiteral("hello"));
    field->selectAll();
    QAction copy;
    platform::setActionSelector(&copy, QStringLiteral("copy:"));
    EXPECT_TRUE(dispatcher.validate(&copy, &window));
    // The text stays but the selection goes, which alone must turn copy: off.
    field->deselect();
    EXPECT_FALSE(dispatcher.validate(&copy, &window));

    // The field has nothing to undo (text set by program): the document's
    // undo manager answers, titled with its action name.
    QObject target;
    doc->undoManager()->registerUndo(&target, [] {});
    doc->undoManager()->setActionName(QStringLiteral("Typing"));
    // Delivers what the undo manager may have posted, as the end of an event loop turn would,
    // before it is asked for its state.
    QCoreApplication::sendPostedEvents();
    QAction undo(QStringLiteral("Undo"));
    platform::setActionSelector(&undo, QStringLiteral("undo:"));
    EXPECT_EQ(dispatcher.targetForSelector(QStringLiteral("undo:"), &window), static_cast<Responder *>(doc));
    EXPECT_TRUE(dispatcher.validate(&undo, &window));
    // Validation changes the action's text, but the plain title must not be lost: the same action
    // reads "Undo" again below, once the field answers.
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Typing"));

    // After typing, the field's own undo comes first.
    field->setFocus();
    // Moves the cursor to the end without selecting, so the insertion makes "hello!" instead of
    // replacing text, and one undo gives "hello" back.
    field->end(false);
    field->insert(QStringLiteral("!"));
    EXPECT_NE(dispatcher.targetForSelector(QStringLiteral("undo:"), &window), static_cast<Responder *>(doc));
    EXPECT_TRUE(dispatcher.validate(&undo, &window));
    EXPECT_EQ(undo.text(), QStringLiteral("Undo"));
    dispatcher.perform(QStringLiteral("undo:"), &undo, &window);
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    // The field's undo must not also use up the document's registered step.
    EXPECT_TRUE(doc->undoManager()->canUndo());
}

} // namespace
