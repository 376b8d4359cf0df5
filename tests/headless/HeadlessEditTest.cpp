// The document floor edits, undoes and saves with no widget in the program:
// no Qt Widgets library loaded, no window, no window services.
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "platform/Alert.h"
#include "platform/Error.h"
#include "platform/UndoManager.h"
#include "platform/WindowServices.h"
#include "support/RawPdfBuilder.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using ledrin::RedactStyle;

namespace {

// The page is looked up again on every call, so one helper can read the text before the redaction,
// after it, after undo and after redo. prepareForSelection runs before pageString is asked for the
// text.
QString pageText(RZPDFDocument &document)
{
    const auto engine = document.pageAtIndex(0)->pdfPage();
    engine->prepareForSelection();
    return engine->pageString();
}

// Exit code and standard output of a tool; -1 when it cannot run.
int runTool(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that is not installed, one that takes longer than 120 seconds and one that crashes
    // all end here, so -1 stays apart from a tool's own exit code.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    // The output is handed over even when the exit code is not 0, so a failed check can still
    // print the tool's report.
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode();
}

} // namespace

TEST(Headless, NoWidgetLibraryIsLoaded)
{
    // QApplication derives from QGuiApplication, so this cast alone would also pass in a widget
    // program. The next check asks by class name, which needs no Widgets header here.
    ASSERT_TRUE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
    EXPECT_EQ(platform::WindowServices::installed(), nullptr);
    QFile maps(QStringLiteral("/proc/self/maps"));
    // This has to be an ASSERT: an unopened file reads as empty, and the search below would then
    // pass without having looked at anything.
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6Widgets"));
}

TEST(Headless, RedactUndoRedoAndSaveAFileOtherReadersAccept)
{
    std::vector<int> pages;
    const QByteArray pdf = ledrintest::RawPdfBuilder::withPages(
        1, &pages, nullptr, {"BT /F1 18 Tf 72 700 Td (Hello secret world) Tj ET"}).data();
    RZPDFDocument document;
    platform::Error error;
    ASSERT_TRUE(document.readFromData(pdf, QStringLiteral("application/pdf"), &error));
    const QString original = pageText(document);
    const int at = int(original.indexOf(QStringLiteral("secret")));
    ASSERT_GE(at, 0) << original.toStdString();

    // The range is a start and a length: 6 for the letters of "secret". The start is searched for
    // in the extracted text, not assumed.
    ASSERT_TRUE(RZPDFPageTextEdit(document).redact(document.pageAtIndex(0), {{at, 6}}, RedactStyle::BlackBox));
    EXPECT_FALSE(pageText(document).contains(QStringLiteral("secret")));
    EXPECT_TRUE(document.isDocumentEdited());

    platform::UndoManager *undo = document.undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(pageText(document), original);
    // Undoing the only edit must also take back the edited mark, not just the text.
    EXPECT_FALSE(document.isDocumentEdited());
    ASSERT_TRUE(undo->canRedo());
    // The redo has to come before the save, because the file read back below is expected to lack
    // the word.
    undo->redo();
    EXPECT_FALSE(pageText(document).contains(QStringLiteral("secret")));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("redacted.pdf"));
    ASSERT_TRUE(document.saveToUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"),
                                   platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(document.isDocumentEdited());

    QByteArray checked;
    // qpdf exits with 0 only when it has neither errors nor warnings, so a file it merely warns
    // about fails as well.
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &checked), 0) << checked.constData();
    QByteArray text;
    // The "-" sends the text to standard output, where runTool collects it.
    ASSERT_EQ(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &text), 0);
    // Finding "Hello" shows that text was extracted at all; without it an empty output would pass
    // the check for "secret".
    EXPECT_TRUE(text.contains("Hello")) << text.constData();
    EXPECT_FALSE(text.contains("secret")) << text.constData();
}

// Without windows a save that needs a place to be chosen saves nothing and
// says so at once, and an alert takes its default button.
TEST(Headless, PanelsAndAlertsAnswerWithoutWindows)
{
    std::vector<int> pages;
    RZPDFDocument document;
    ASSERT_TRUE(document.readFromData(ledrintest::RawPdfBuilder::withPages(1, &pages).data(),
                                      QStringLiteral("application/pdf"), nullptr));
    int answers = 0;
    // Starts as true so that the false expected below can only come from the callback. The counter
    // shows that it ran exactly once, before any event loop could turn.
    bool saved = true;
    document.saveDocumentAs([&](bool ok) {
        ++answers;
        saved = ok;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(document.windows().isEmpty());

    platform::Alert alert;
    alert.buttons = {QStringLiteral("First"), QStringLiteral("Second")};
    EXPECT_EQ(alert.runModal(), 0);
    // -1 is no button index, so the 0 expected below proves that the callback ran within the call
    // and named "First".
    int pressed = -1;
    alert.beginSheet(document.windowForSheet(), [&](int button) { pressed = button; });
    EXPECT_EQ(pressed, 0);
}
