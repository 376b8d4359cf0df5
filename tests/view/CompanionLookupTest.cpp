// The view's companions are found by class without scanning the view's
// children: a press, drag and release with every tool and a painted frame
// make no child lookup on the view. All are made with the view and go with
// it in one pass, the last made first, each finding those made before it.
#include "ViewTestSupport.h"

#include "editing/RZPDFDocDisplayPages.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayHand.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Child lookups whose parent is a document view, counted by the stand-in
// below while `counting` is on.
bool counting = false;
int viewLookups = 0;

using FindChild = QObject *(*)(const QObject *, const QString &, const QMetaObject &, Qt::FindChildOptions);

FindChild qtFindChild()
{
    static const FindChild real = reinterpret_cast<FindChild>(
        dlsym(RTLD_NEXT, "_Z20qt_qFindChild_helperPK7QObjectRK7QStringRK11QMetaObject6QFlagsIN2Qt15FindChildOptionEE"));
    return real;
}

} // namespace

// Every findChild of the program comes here first and goes on to Qt's own.
QObject *qt_qFindChild_helper(const QObject *parent, const QString &name, const QMetaObject &mo,
                              Qt::FindChildOptions options)
{
    if (counting && qobject_cast<const RZPDFDocDisplay *>(parent))
        ++viewLookups;
    return qtFindChild()(parent, name, mo, options);
}

namespace {

using Palette = RZPDFDocDisplayPalette;

// Closes whatever modal window a tool opens on release (a file or sound
// chooser), so the gesture ends.
class ModalCloser {
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            else if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

TEST(CompanionLookupTest, TheStandInSeesFindChild)
{
    ASSERT_NE(qtFindChild(), nullptr);
    viewtest::ViewWindow w(viewtest::numberedPages(1));
    counting = true;
    viewLookups = 0;
    EXPECT_EQ(w.view()->findChild<QWidget *>(QStringLiteral("no such child")), nullptr);
    counting = false;
    EXPECT_EQ(viewLookups, 1);
}

TEST(CompanionLookupTest, GesturesAndFramesWithEveryToolLookUpNoChild)
{
    viewtest::resetViewPreferences();
    ASSERT_NE(qtFindChild(), nullptr);
    const int tools[] = {Palette::SelectObjects, Palette::SelectTextAndFillForms, Palette::SelectRectangle,
                         Palette::HighlightText, Palette::Measure, Palette::Hand, Palette::FormTextField,
                         Palette::FormCheckBox, Palette::FormRadioButton, Palette::FormPopUp, Palette::FormList,
                         Palette::FormSignature, Palette::FormSubmit, Palette::TextBox, Palette::Note, Palette::Link,
                         Palette::Comment, Palette::Cloud, Palette::FileAttachment, Palette::Sound,
                         Palette::Polygon, Palette::Scribble, Palette::ShapeRectangle, Palette::ShapeOval,
                         Palette::ShapeLine, Palette::ShapeRoundedRectangle, Palette::SelectFine};
    ModalCloser closer;
    for (const int tool : tools) {
        viewtest::ViewWindow w(viewtest::numberedPages(2));
        RZPDFDocDisplay *view = w.view();
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        view->toolPalette().setPaletteState(tool);
        const QPoint from = viewtest::widgetPoint(view, QPointF(150, 500));
        const QPoint to = viewtest::widgetPoint(view, QPointF(260, 420));

        counting = true;
        viewLookups = 0;
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent drag(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drag);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        view->repaint();
        counting = false;
        EXPECT_EQ(viewLookups, 0) << "tool " << tool;
    }
}

// A companion of the test's own, made last with every view: as it goes it
// finds those made before it.
struct Witness : QObject {
    explicit Witness(RZPDFDocDisplay &view) : QObject(&view), m_view(view) {}
    ~Witness() override
    {
        foundEarlierOnes = m_view.companions().find<RZPDFDocDisplayHand>() == &RZPDFDocDisplayHand::of(m_view)
                        && m_view.companions().find<RZPDFDocDisplaySelection>() != nullptr;
    }
    static inline bool foundEarlierOnes = false;

private:
    RZPDFDocDisplay &m_view;
};

TEST(CompanionLookupTest, AViewWithEveryCompanionTearsDownInOnePassLastMadeFirst)
{
    static const bool added = [] {
        RZPDFDocDisplay::addCompanionMaker<Witness>(RZPDFDocDisplay::CompanionPlace::Panels);
        return true;
    }();
    ASSERT_TRUE(added);
    auto w = std::make_unique<viewtest::ViewWindow>(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w->view();
    const std::vector<platform::CompanionTable::Entry> made = view->companions().entries();
    ASSERT_NE(view->companions().find<RZPDFDocDisplayPages>(), nullptr) << "the editing tools' companions";
    ASSERT_NE(view->companions().find<Witness>(), nullptr);
    // Each companion that is a child object of the view says when it goes,
    // with its place in the table and how many the table holds then.
    std::vector<std::pair<std::size_t, std::size_t>> gone;
    std::size_t watched = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
        for (QObject *child : view->children()) {
            if (static_cast<void *>(child) != made[i].object)
                continue;
            ++watched;
            QObject::connect(child, &QObject::destroyed, [view, i, &gone] {
                gone.emplace_back(i, view->companions().entries().size());
            });
        }
    }
    EXPECT_GT(watched, made.size() / 2);
    Witness::foundEarlierOnes = false;
    w.reset();
    ASSERT_EQ(gone.size(), watched);
    for (std::size_t k = 0; k < gone.size(); ++k) {
        // Last made first; nothing made meanwhile, so the table holds
        // exactly the ones made up to this one.
        if (k > 0) {
            EXPECT_LT(gone[k].first, gone[k - 1].first);
        }
        EXPECT_EQ(gone[k].second, gone[k].first + 1);
    }
    EXPECT_TRUE(Witness::foundEarlierOnes);
}

} // namespace
