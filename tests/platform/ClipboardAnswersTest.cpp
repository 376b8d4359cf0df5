/*
 * Checks that a yes-or-no question about the clipboard is worked out once and its answer kept
 * under its key until the clipboard changes. Counters inside the question functions show whether
 * one ran or a kept answer was used. The steps build on each other, so the expected counts depend
 * on their order, and the test overwrites the clipboard of the session it runs in.
 */
#include "platform/ClipboardAnswers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using platform::ClipboardAnswers;

TEST(ClipboardAnswers, AsksOncePerChangeOfTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("first"));
    int asked = 0;
    const auto hasText = [&asked](const QMimeData *mime) {
        // Counts runs of the function, not calls to answer: two calls on an unchanged clipboard
        // leave it at 1.
        ++asked;
        return mime && mime->hasText();
    };
    EXPECT_TRUE(ClipboardAnswers::answer(QStringLiteral("hasText"), hasText));
    EXPECT_TRUE(ClipboardAnswers::answer(QStringLiteral("hasText"), hasText));
    EXPECT_EQ(asked, 1);

    // Each question has its own answer.
    int other = 0;
    EXPECT_FALSE(ClipboardAnswers::answer(QStringLiteral("hasHtml"), [&other](const QMimeData *mime) {
        ++other;
        return mime && mime->hasHtml();
    }));
    EXPECT_EQ(other, 1);

    // A change of the clipboard, ours or another program's, is asked about again.
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<b>x</b>"));
    // The clipboard takes ownership of the data, so the test must not delete it.
    clipboard->setMimeData(html);
    EXPECT_FALSE(ClipboardAnswers::answer(QStringLiteral("hasText"), hasText));
    EXPECT_EQ(asked, 2);
    clipboard->clear();
    EXPECT_FALSE(ClipboardAnswers::answer(QStringLiteral("hasText"), hasText));
    EXPECT_EQ(asked, 3);
    clipboard->setText(QStringLiteral("again"));
    EXPECT_TRUE(ClipboardAnswers::answer(QStringLiteral("hasText"), hasText));
    EXPECT_EQ(asked, 4);

    // The question sees the clipboard's data, not only its formats.
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    clipboard->setMimeData(files);
    EXPECT_TRUE(ClipboardAnswers::answer(QStringLiteral("localFile"), [](const QMimeData *mime) {
        return mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile();
    }));
}
