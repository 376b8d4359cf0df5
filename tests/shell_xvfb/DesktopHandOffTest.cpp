// What the application hands to the desktop (a document to mail, mail to
// support, the scripts folder) with the desktop's helpers standing in: when
// no program takes it, an alert says so and the mailed copy goes at once;
// when the mail program takes the copy, it stays until Quit, then goes.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace {

using namespace shelltest;

// The PDF copies in `folder` (the temporary folder).
int copiesIn(const QString &folder)
{
    int count = 0;
    for (QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++count;
    return count;
}

const RegisterScenario nothingTakesIt(QStringLiteral("hand-off-refused"), [] {
    RZPDFDocumentWindow *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    int n = 0;
    for (const char *command : {"mailDocument:", "mailFlattenedDocument:", "doEmailSupport:", "Open Scripts Folder"}) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
        const QString key = QStringLiteral("alert%1").arg(n++);
        if (!QTest::qWaitFor([command] { return chooseMenuItem(QString::fromUtf8(command)); },
                             ledrintest::hangBoundMs)) {
            report(key, QStringLiteral("no such command"));
            continue;
        }
        auto *alert = qobject_cast<QMessageBox *>(waitForWindowWhere([](QWidget *w) {
            return qobject_cast<QMessageBox *>(w) != nullptr;
        }));
        if (!alert) {
            report(key, QStringLiteral("none"));
            continue;
        }
        report(key, alert->text() + QLatin1Char('|') + alert->informativeText());
        const QPointer<QMessageBox> shown(alert);
        QTest::keyClick(alert, Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, ledrintest::hangBoundMs);
    }
    report(QStringLiteral("copies"), QString::number(copiesIn(QDir::tempPath())));
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

const RegisterScenario mailTakesIt(QStringLiteral("hand-off-taken"), [] {
    RZPDFDocumentWindow *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    // Once the document's pages are read, the command is on.
    const bool chosen =
        QTest::qWaitFor([] { return chooseMenuItem(QStringLiteral("mailDocument:")); }, ledrintest::hangBoundMs);
    report(QStringLiteral("chosen"), chosen ? QStringLiteral("1") : QStringLiteral("0"));
    // The helper has ended by the time its record is written.
    (void)QTest::qWaitFor([] { return QFile::exists(qEnvironmentVariable("LEDRIN_FAKE_LOG")); },
                          ledrintest::hangBoundMs);
    QTest::qWait(300);
    report(QStringLiteral("alerts"), waitForWindowWhere([](QWidget *w) { return qobject_cast<QMessageBox *>(w); }, 0)
                                         ? QStringLiteral("1")
                                         : QStringLiteral("0"));
    report(QStringLiteral("copies"), QString::number(copiesIn(QDir::tempPath())));
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

// A folder standing first on the search path with xdg-open and xdg-email
// that note their arguments and end with `status`.
QString fakeHelpers(const QString &log, int status)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("helpers"));
    for (const char *name : {"xdg-open", "xdg-email"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        const QByteArray script = "#!/bin/sh\necho \"$0 $*\" >> '" + log.toUtf8() + "'\nexit "
            + QByteArray::number(status) + "\n";
        if (!ledrintest::writeFile(path, script))
            return {};
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    return folder;
}

// A document to hand off, a temporary folder of its own and a record of the
// helpers' calls; the environment it changes is put back when it goes.
struct HandOff {
    QByteArray path = qgetenv("PATH"), savedTemporary = qgetenv("TMPDIR");
    QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/Report.pdf");
    QString temporary = ledrintest::makeTempDir(QStringLiteral("tmp"));
    QString log = ledrintest::makeTempDir(QStringLiteral("log")) + QStringLiteral("/helpers.log");

    ~HandOff()
    {
        qputenv("PATH", path);
        savedTemporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemporary);
        qunsetenv("LEDRIN_FAKE_LOG");
    }
    // Writes the document, puts the helpers ending with `status` first on
    // the search path and the temporary folder in TMPDIR; false when the
    // files could not be written.
    bool prepare(int status)
    {
        const QString helpers = fakeHelpers(log, status);
        if (helpers.isEmpty()
            || !ledrintest::writeFile(file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).data()))
            return false;
        qputenv("PATH", (helpers + QLatin1Char(':')).toUtf8() + path);
        qputenv("TMPDIR", temporary.toUtf8());
        return true;
    }
};

QString helperRecord(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ShellDesktopHandOff, WithNothingToTakeItAnAlertSaysSoAndTheCopyGoes)
{
    HandOff handOff;
    // xdg-utils' status when no program for the kind is installed.
    ASSERT_TRUE(handOff.prepare(3));
    const Session session;
    const Outcome outcome = session.run(QStringLiteral("hand-off-refused"), {handOff.file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    const QString mailNotOpened = QStringLiteral("The mail program could not be opened.|");
    EXPECT_TRUE(outcome.value(QStringLiteral("alert0")).startsWith(mailNotOpened)) << qPrintable(outcome.output);
    EXPECT_TRUE(outcome.value(QStringLiteral("alert1")).startsWith(mailNotOpened)) << qPrintable(outcome.output);
    EXPECT_TRUE(outcome.value(QStringLiteral("alert2")).startsWith(mailNotOpened)) << qPrintable(outcome.output);
    EXPECT_TRUE(outcome.value(QStringLiteral("alert3")).startsWith(QStringLiteral("The folder could not be shown.|")))
        << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("copies")), QStringLiteral("0"));
    const QString called = helperRecord(handOff.log);
    EXPECT_EQ(called.count(QStringLiteral("xdg-email --attach ")), 2) << qPrintable(called);
    EXPECT_EQ(called.count(QStringLiteral("xdg-email mailto:")), 1) << qPrintable(called);
    EXPECT_EQ(called.count(QStringLiteral("xdg-open /")), 1) << qPrintable(called);
}

TEST(ShellDesktopHandOff, ACopyTheMailProgramTookGoesAtQuit)
{
    HandOff handOff;
    ASSERT_TRUE(handOff.prepare(0));
    qputenv("LEDRIN_FAKE_LOG", handOff.log.toUtf8());
    const Session session;
    const Outcome outcome = session.run(QStringLiteral("hand-off-taken"), {handOff.file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("chosen")), QStringLiteral("1"));
    EXPECT_EQ(outcome.value(QStringLiteral("alerts")), QStringLiteral("0"));
    EXPECT_EQ(outcome.value(QStringLiteral("copies")), QStringLiteral("1"));
    const QString called = helperRecord(handOff.log);
    EXPECT_TRUE(called.contains(QStringLiteral("xdg-email --attach ") + handOff.temporary)) << qPrintable(called);
    EXPECT_EQ(copiesIn(handOff.temporary), 0);
}
