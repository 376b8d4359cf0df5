/*
 * Puts dialogs through Sheet::begin with a responder, whose return value becomes the result
 * without the dialog being shown, and with none, where the dialog appears and begin returns before
 * it is finished. The responder is shared by the whole class, so each test saves the previous one
 * and puts it back.
 */
#include "platformwindow/Sheet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

using platform::Sheet;

TEST(Sheet, ResponderAnswersWithoutShowing)
{
    QWidget window;
    auto *dialog = new QDialog;
    auto *field = new QLineEdit(dialog);
    const Sheet::Responder previous = Sheet::responder();
    Sheet::setResponder([](QDialog *d) {
        d->findChild<QLineEdit *>()->setText(QStringLiteral("typed"));
        return int(QDialog::Accepted);
    });
    QPointer<QDialog> guard(dialog);
    int result = -1;
    QString text;
    Sheet::begin(dialog, &window, [&](int r) {
        result = r;
        text = field->text(); // still alive in the completion
    });
    Sheet::setResponder(previous);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(text, QStringLiteral("typed"));
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_FALSE(dialog->isVisible());
    // The dialog outlives its completion and goes by deferred delete, so it can still be examined
    // above. No event loop runs here, so the delete is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Sheet, ShownWindowModalOnItsWindow)
{
    const Sheet::Responder previous = Sheet::responder();
    Sheet::setResponder({});
    QWidget window;
    window.show();
    auto *dialog = new QDialog;
    QPointer<QDialog> guard(dialog);
    int result = -1;
    Sheet::begin(dialog, &window, [&](int r) { result = r; });
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(result, -1); // returns at once
    dialog->done(7);
    Sheet::setResponder(previous);
    EXPECT_EQ(result, 7);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
