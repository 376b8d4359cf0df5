// The one progress value of long work and the sheet that shows it,
// driven without a person (offscreen).
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using platform::Progress;
using platform::ProgressSheet;

TEST(ProgressSheet, DisplayTexts)
{
    Progress progress;
    progress.setTotal(1000);
    // Percents are rounded to the nearest whole: 125 of 1000 is 12.5 and shows 13%, while 994 is
    // 99.4 and stays at 99%.
    const std::pair<qint64, QString> percents[] = {{125, "13%"}, {994, "99%"}, {1000, "100%"}, {0, "0%"}};
    for (const auto &[done, text] : percents) {
        progress.setCount(done);
        EXPECT_EQ(ProgressSheet::displayText(ProgressSheet::Percents, progress), text) << done;
    }
    Progress units;
    units.setCountOfTotal(3, 10);
    EXPECT_EQ(ProgressSheet::displayText(ProgressSheet::UnitsOfTotal, units), QStringLiteral("3/10"));
    EXPECT_EQ(ProgressSheet::displayText(ProgressSheet::None, units), QString());
    // Nothing to divide by yet.
    EXPECT_EQ(Progress().fraction(), 0.0);
}

TEST(ProgressSheet, FollowsChangesFromAnyThreadUntilFinished)
{
    QWidget window;
    window.show();
    Progress progress;
    progress.setTotal(3);
    // The sheet deletes itself some time after finish, so it is made with new and watched through
    // a QPointer, which turns null when the sheet is gone.
    QPointer<ProgressSheet> sheet = new ProgressSheet(&progress, &window, QStringLiteral("Cancel"));
    sheet->setTitle(QStringLiteral("Inserting Footers"));
    sheet->setDisplay(ProgressSheet::UnitsOfTotal);
    sheet->present();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->titleLabel()->isVisibleTo(sheet));
    // No text has been set and the work is not cancellable, so the label and the button stay
    // hidden. Only the title and the count have something to show.
    EXPECT_FALSE(sheet->textLabel()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->cancelButton()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->progressDisplay()->isVisibleTo(sheet));
    QThread *worker = QThread::create([&progress] {
        progress.setText(QStringLiteral("Page 2"));
        progress.setCount(2);
    });
    worker->start();
    // The main thread is blocked here, so the sheet cannot have followed the worker's changes yet;
    // it catches up when waitUntil turns the event loop.
    ASSERT_TRUE(worker->wait(ledrintest::hangBoundMs));
    delete worker;
    ASSERT_TRUE(ledrintest::waitUntil([&] { return sheet->progressDisplay()->text() == QStringLiteral("2/3"); }));
    EXPECT_EQ(sheet->textLabel()->text(), QStringLiteral("Page 2"));
    EXPECT_TRUE(sheet->textLabel()->isVisibleTo(sheet));
    // Two of three units fill two thirds of the bar, whatever its maximum is; the tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(sheet->progressIndicator()->value(), sheet->progressIndicator()->maximum() * 2 / 3, 1);
    // The sheet stays at the total until its work says it is over.
    progress.setCount(3);
    EXPECT_TRUE(sheet->isVisible());
    sheet->finish();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(progress.isCancelled());
    // finish hides the sheet at once but leaves its deletion to the event loop. Deferred deletions
    // have to be asked for by type here, as a plain sendPostedEvents may leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST(ProgressSheet, CancelAndEscapeAskCancellableWorkToStop)
{
    QWidget window;
    window.show();
    for (bool byEscape : {false, true}) {
        Progress progress;
        progress.setTotal(3);
        progress.setCancellable(true);
        ProgressSheet sheet(&progress, &window, QStringLiteral("Cancel"));
        sheet.present();
        ASSERT_TRUE(sheet.cancelButton()->isVisibleTo(&sheet));
        // No display was chosen for this sheet, so it shows no count even though the progress has
        // a total.
        EXPECT_FALSE(sheet.progressDisplay()->isVisibleTo(&sheet));
        if (byEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.cancelButton()->click();
        EXPECT_TRUE(progress.isCancelled()) << byEscape;
        // The work puts things back before the sheet goes.
        EXPECT_TRUE(sheet.isVisible()) << byEscape;
        // The request has been made and cannot be repeated; the disabled button shows that while
        // the sheet waits for the work to end.
        EXPECT_FALSE(sheet.cancelButton()->isEnabled()) << byEscape;
    }
    // Work that cannot stop ignores Escape.
    Progress fixed;
    // Unlike in the loop above, setCancellable is not called, so Escape must neither cancel the
    // progress nor close the sheet.
    ProgressSheet sheet(&fixed, &window, QStringLiteral("Cancel"));
    sheet.present();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(fixed.isCancelled());
    EXPECT_TRUE(sheet.isVisible());
}

TEST(ProgressSheet, HangsFromTheTopOfItsWindowAndMovesWithIt)
{
    QWidget window;
    window.setGeometry(100, 120, 600, 400);
    window.show();
    Progress progress;
    QPointer<ProgressSheet> sheet = new ProgressSheet(&progress, &window, QStringLiteral("Cancel"));
    sheet->present();
    ASSERT_TRUE(sheet->isVisible());
    // Measured from the window's contents, not its frame, so a y of 0 means the sheet touches the
    // lower edge of the title bar.
    const auto offset = [&] { return sheet->frameGeometry().topLeft() - window.geometry().topLeft(); };
    const QPoint first = offset();
    EXPECT_EQ(first.y(), 0);
    // Centred: the left gap taken twice plus the sheet's width gives the window's width. A sheet
    // 200 wide in this window of 600 would start at 200. An odd remainder may cost one pixel.
    EXPECT_NEAR(first.x() * 2 + sheet->frameGeometry().width(), window.width(), 1);
    window.move(300, 200);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return offset() == first; }))
        << offset().x() << "," << offset().y();
    window.resize(800, 400);
    // Widening the window from 600 to 800 moves its centre by 100, and the sheet has to follow by
    // as much.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return offset().x() == first.x() + 100; }));
    sheet->finish();
}
