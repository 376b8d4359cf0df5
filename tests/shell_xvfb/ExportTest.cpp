// File ▸ Export… writes the document as a TIFF image, plain text or rich
// text, chosen in its dialog; the document itself stays as it was.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "support/TestSupport.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace shelltest;

// Exports once in each form, into the current folder.
const RegisterScenario exportEach(QStringLiteral("export-each"), [] {
    // The scenario exports into the folder PWD names, and the test looks for the results in the
    // folder it gives to run as the last argument.
    const QString folder = qEnvironmentVariable("PWD");
    RZPDFDocumentWindow *window = waitForWindow<RZPDFDocumentWindow>();
    // Leaving early, here or further down, skips the Ctrl+Q at the end, so the application is
    // never asked to quit.
    if (!window)
        return;
    (void)QTest::qWaitFor([window] { return window->windowTitle().contains(QLatin1String("Page")); }, ledrintest::hangBoundMs);
    const struct {
        int tag; // of the format in the export dialog
        // The first two names carry no extension, yet the test reads pages.tiff and pages.txt, so
        // the export has to add it. The third brings its own and must come out as pages.rtf, not
        // with the extension doubled.
        const char *name;
    } forms[] = {{-1, "pages"}, {-104, "pages"}, {-105, "pages.rtf"}};
    for (const auto &form : forms) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
        // The same key is reported on every pass, so the test searches the whole output for
        // "chosen=0" instead of reading a single value.
        report(QStringLiteral("chosen"), chooseMenuItem(QStringLiteral("Export…")) ? QStringLiteral("1") : QStringLiteral("0"));
        // The export dialog: the format, then Export.
        QWidget *dialog = waitForWindowWhere([](QWidget *w) {
            // The dialog is recognised by the format list inside it, not by its type.
            return w->findChild<QComboBox *>(QStringLiteral("convertOptionsPopUp")) != nullptr;
        });
        if (!dialog)
            return;
        auto *formats = dialog->findChild<QComboBox *>(QStringLiteral("convertOptionsPopUp"));
        formats->setCurrentIndex(formats->findData(form.tag));
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is emitted by hand for whatever listens to it.
        emit formats->activated(formats->currentIndex());
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Export"))
                QTest::mouseClick(button, Qt::LeftButton);
        // The save panel of the result.
        auto *panel = waitForWindow<QFileDialog>();
        if (!panel)
            return;
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *open = panel->findChild<QCheckBox *>(QStringLiteral("openImmediatelyButton"));
        if (!name || !open)
            return;
        // Not opened in another program afterwards.
        open->setChecked(false);
        // Pasted rather than typed: the name completer's list would take
        // the Return.
        name->setFocus();
        // A full path replaces whatever name the panel suggested and does not depend on the folder
        // it opened in.
        name->setText(folder + QLatin1Char('/') + QString::fromLatin1(form.name));
        QTest::keyClick(name, Qt::Key_Return);
        (void)QTest::qWaitFor([panel] { return !panel->isVisible(); }, ledrintest::hangBoundMs);
        // A hidden panel does not prove that the file is written; the pause lets pending events
        // run before the next export or Quit.
        QTest::qWait(200);
    }
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

// A file that cannot be opened reads as empty, so a missing export fails the content checks below.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One run of the application makes all three exports; the files are judged only after it has
// ended.
TEST(ShellExport, ExportWritesTheChosenForm)
{
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(2, QSizeF(300, 300)),
                                               QStringLiteral("Report.pdf"), session.folder());
    const QByteArray before = contents(file);
    const QString out = ledrintest::makeTempDir(QStringLiteral("export"));
    const Outcome outcome = session.run(QStringLiteral("export-each"), {file}, ledrintest::hangBoundMs, out);
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.output);
    EXPECT_FALSE(outcome.output.contains(QStringLiteral("chosen=0"))) << qPrintable(outcome.output);

    const QByteArray tiff = contents(out + QStringLiteral("/pages.tiff"));
    // A TIFF starts with its byte order, II for little-endian or MM for big-endian, and either
    // will do.
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM\0*")) << qPrintable(QDir(out).entryList().join(u' '));
    const QByteArray text = contents(out + QStringLiteral("/pages.txt"));
    EXPECT_TRUE(text.contains("Page 1") && text.contains("Page 2")) << text.constData();
    const QByteArray rtf = contents(out + QStringLiteral("/pages.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).constData();
    EXPECT_TRUE(rtf.contains("Page 2"));
    // tiffinfo reads both pages.
    QProcess info;
    info.start(ledrintest::requiredTool(QStringLiteral("tiffinfo")), {out + QStringLiteral("/pages.tiff")});
    EXPECT_TRUE(info.waitForFinished(ledrintest::hangBoundMs) && info.exitCode() == 0);
    // tiffinfo describes each image in the file separately, so two pages give two "Image Width"
    // lines.
    EXPECT_EQ(QString::fromUtf8(info.readAllStandardOutput()).count(QStringLiteral("Image Width")), 2);
    EXPECT_EQ(contents(file), before);
}
