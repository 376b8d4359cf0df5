// The view's companions are found by class without scanning the view's
// children: a press, drag and release with every tool and a painted frame
// make no child lookup on the view, and a companion deleted on its own is
// made again when next asked for; one looked up while the view is being
// deleted is still there, or made again and deleted with the rest.
#include "ViewTestSupport.h"

#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayCompanionTable.h"
#include "view/RZPDFDocDisplayHand.h"
#include "view/RZPDFDocDisplayPalette.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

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

TEST(CompanionLookupTest, ACompanionDeletedOnItsOwnIsMadeAgain)
{
    viewtest::ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    QPointer<RZPDFDocDisplayHand> first = &RZPDFDocDisplayHand::of(*view);
    EXPECT_EQ(&RZPDFDocDisplayHand::of(*view), first.data());
    EXPECT_EQ(view->companions().find<RZPDFDocDisplayHand>(), first.data());
    delete first.data();
    EXPECT_EQ(view->companions().find<RZPDFDocDisplayHand>(), nullptr);
    RZPDFDocDisplayHand &again = RZPDFDocDisplayHand::of(*view);
    EXPECT_EQ(again.parent(), view);
}

// Two companions of a test's own, the first asking for the second as it
// goes, as a companion's clean-up may.
struct Counts {
    int madeSecond = 0;
    int goneSecond = 0;
    bool secondFoundByFirst = false;
};

class SecondCompanion : public QObject {
public:
    SecondCompanion(RZPDFDocDisplay &view, Counts &counts) : QObject(&view), m_counts(counts) { ++counts.madeSecond; }
    ~SecondCompanion() override { ++m_counts.goneSecond; }
    static SecondCompanion &of(RZPDFDocDisplay &view, Counts &counts)
    {
        return view.companions().of<SecondCompanion>([&] { return new SecondCompanion(view, counts); });
    }

private:
    Counts &m_counts;
};

class FirstCompanion : public QObject {
public:
    FirstCompanion(RZPDFDocDisplay &view, Counts &counts) : QObject(&view), m_view(view), m_counts(counts) {}
    ~FirstCompanion() override
    {
        const int made = m_counts.madeSecond;
        SecondCompanion::of(m_view, m_counts);
        m_counts.secondFoundByFirst = m_counts.madeSecond == made;
    }
    static FirstCompanion &of(RZPDFDocDisplay &view, Counts &counts)
    {
        return view.companions().of<FirstCompanion>([&] { return new FirstCompanion(view, counts); });
    }

private:
    RZPDFDocDisplay &m_view;
    Counts &m_counts;
};

TEST(CompanionLookupTest, ACompanionLookingAnotherUpAsTheViewGoesFindsOrRemakesIt)
{
    {
        // Made first, deleted first: the second is still there.
        Counts counts;
        {
            viewtest::ViewWindow w(viewtest::numberedPages(1));
            FirstCompanion::of(*w.view(), counts);
            SecondCompanion::of(*w.view(), counts);
        }
        EXPECT_TRUE(counts.secondFoundByFirst);
        EXPECT_EQ(counts.madeSecond, 1);
        EXPECT_EQ(counts.goneSecond, 1);
    }
    {
        // The second deleted first: made again for the first, and deleted too.
        Counts counts;
        {
            viewtest::ViewWindow w(viewtest::numberedPages(1));
            SecondCompanion::of(*w.view(), counts);
            FirstCompanion::of(*w.view(), counts);
        }
        EXPECT_FALSE(counts.secondFoundByFirst);
        EXPECT_EQ(counts.madeSecond, 2);
        EXPECT_EQ(counts.goneSecond, 2);
    }
}

} // namespace
