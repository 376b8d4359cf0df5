/*
 * Checks the conversion of Word and PostScript files to PDF by outside programs, LibreOffice and
 * Ghostscript. A conversion works in a private temporary folder, starts the program and answers
 * through a completion or by a waiting call on a worker thread, after which the folder has to be
 * gone. The first two tests run the real programs; the others put in missing programs or small
 * shell scripts to bring about errors, time limits and cancelling. The fixture points TMPDIR at a
 * folder of its own, so that whatever a conversion leaves behind can be found.
 */
#include "ImportFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZDocumentImport.h"
#include "model/RZDocumentTypes.h"
#include "model/RZExternalConverter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>

#include <csignal>
#include <optional>
#include <thread>

using ledrin::PostScriptType;

using namespace importtest;
using platform::Error;

namespace {

// What a completion delivered. `calls` tells no answer yet (0) from one answer (1), and shows a
// completion that ran twice.
struct Outcome {
    QByteArray pdf;
    Error error;
    int calls = 0;
};

// The returned function writes through a reference, so the outcome has to stay alive until the
// conversion has answered or its converter is gone.
RZExternalConverter::Completion recordInto(Outcome &outcome)
{
    return [&outcome](const QByteArray &pdf, const Error &error) {
        outcome.pdf = pdf;
        outcome.error = error;
        ++outcome.calls;
    };
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still counts as
    // existing, so this alone would not be enough.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A zombie waiting for its new parent to collect it has stopped too.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // In /proc the state letter follows the program name in parentheses, so a finished process
    // shows as ") Z ". If the process disappears before the file is opened the result is false,
    // and the callers, which ask repeatedly, get true the next time.
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

// Conversions make their private folders under a temporary folder of the
// test's own, so what they leave behind shows.
class ExternalConverter : public testing::Test
{
protected:
    // The old TMPDIR has to be read before it is replaced, and the new one has to be set before a
    // converter makes its folder.
    void SetUp() override
    {
        m_savedTmp = qgetenv("TMPDIR");
        m_tmp = ledrintest::makeTempDir(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
        m_dir = ledrintest::makeTempDir(QStringLiteral("convert"));
    }
    void TearDown() override
    {
        qputenv("TMPDIR", m_savedTmp);
        // Default programs are shared by the whole test process; the empty name takes back what a
        // test has set, so the next one does not run its script.
        RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::LibreOffice, {});
        RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::Ghostscript, {});
    }
    QStringList leftInTemp() const
    {
        return QDir(m_tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    bool waitFor(const Outcome &outcome)
    {
        return ledrintest::waitUntil([&] { return outcome.calls > 0; });
    }
    // A stand-in converter: a shell script with `body`.
    QString fakeProgram(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The last argument makes the script executable.
        EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + '\n', true));
        return path;
    }

    QByteArray m_savedTmp;
    QString m_tmp;
    QString m_dir;
};

TEST_F(ExternalConverter, WordDocumentBecomesPdfWithItsText)
{
    const QString docx = m_dir + QStringLiteral("/Letter.docx");
    ASSERT_TRUE(writeFile(docx, minimalDocx(QStringLiteral("Converted from Word"))));
    ASSERT_TRUE(RZDocumentTypes::isWordDocumentFile(docx));

    QObject document;
    Outcome outcome;
    // QPointer turns null when the converter is deleted, which the wait further down relies on; a
    // plain pointer would dangle.
    const QPointer<RZExternalConverter> converter =
        RZDocumentImport::makePDFDataFromWordDocumentFile(docx, &document, recordInto(outcome));
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->isRunning());
    EXPECT_EQ(outcome.calls, 0); // never answered from within the call
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.error.isNull()) << qPrintable(outcome.error.localizedDescription()) << "\n"
                                        << qPrintable(outcome.error.localizedFailureReason()) << "\n"
                                        << qPrintable(outcome.error.userInfo()
                                                          .value(RZExternalConverterOutputKey)
                                                          .toString());
    EXPECT_TRUE(pdfText(outcome.pdf).contains(QStringLiteral("Converted from Word")));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return converter.isNull(); })); // it cleans up after itself
    // The original is untouched.
    QFile original(docx);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), minimalDocx(QStringLiteral("Converted from Word")));
}

TEST_F(ExternalConverter, EpsBecomesPdfOfItsBoundingBox)
{
    const QByteArray eps = epsWithText(QStringLiteral("Encapsulated words"), 200, 100);
    const QString path = m_dir + QStringLiteral("/figure.eps");
    ASSERT_TRUE(writeFile(path, eps));

    Outcome outcome;
    RZDocumentImport::makePDFDataFromPostScriptFile(path, nullptr, recordInto(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.error.isNull()) << qPrintable(outcome.error.localizedDescription());
    const KWPDFDocument::Ptr document = KWPDFDocument::initWithData(outcome.pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    // The page takes the 200 x 100 of the EPS bounding box rather than a paper size; a difference
    // of one point either way is accepted.
    EXPECT_NEAR(document->pageAtIndex(0)->mediaBox().width(), 200, 1);
    EXPECT_NEAR(document->pageAtIndex(0)->mediaBox().height(), 100, 1);
    EXPECT_TRUE(pdfText(outcome.pdf).contains(QStringLiteral("Encapsulated words")));

    // The waiting form on a worker thread, from data: a PostScript-based
    // Illustrator file.
    QByteArray fromData;
    Error error;
    std::thread worker([&] {
        fromData = RZDocumentImport::makePDFDataFromPostScriptData(eps, IllustratorType, &error);
    });
    // Joining first makes it certain that the worker has finished writing `fromData` and `error`
    // before they are read.
    worker.join();
    ASSERT_TRUE(error.isNull()) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(pdfText(fromData).contains(QStringLiteral("Encapsulated words")));
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
}

TEST_F(ExternalConverter, MissingProgramIsReportedClearly)
{
    const QString docx = m_dir + QStringLiteral("/Letter.docx");
    ASSERT_TRUE(writeFile(docx, minimalDocx(QStringLiteral("x"))));
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::LibreOffice,
                                           m_dir + QStringLiteral("/no-such-dir/soffice"));
    Outcome outcome;
    RZDocumentImport::makePDFDataFromWordDocumentFile(docx, nullptr, recordInto(outcome));
    // Even a program that cannot be found is reported later, not from within the call, so callers
    // meet one order of events for success and failure.
    EXPECT_EQ(outcome.calls, 0);
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome.pdf.isEmpty());
    EXPECT_EQ(outcome.error.domain(), RZExternalConverterErrorDomain);
    EXPECT_EQ(outcome.error.code(), RZExternalConverter::ProgramMissing);
    EXPECT_TRUE(outcome.error.localizedDescription().startsWith(QStringLiteral("LibreOffice is not installed")))
        << qPrintable(outcome.error.localizedDescription());
    EXPECT_TRUE(outcome.error.localizedDescription().contains(QStringLiteral("Letter.docx")));
    EXPECT_FALSE(outcome.error.localizedRecoverySuggestion().isEmpty());

    // A name found nowhere on the search path; and a file that is there but
    // cannot be run.
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::Ghostscript,
                                           QStringLiteral("ledrin-no-such-ghostscript"));
    Error error;
    std::thread([&] { RZDocumentImport::makePDFDataFromPostScriptData("%!PS\n", PostScriptType, &error); }).join();
    EXPECT_EQ(error.code(), RZExternalConverter::ProgramMissing);
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Ghostscript is not installed")));

    const QString notRunnable = m_dir + QStringLiteral("/gs");
    // Written without the executable flag: a file that exists but cannot be run is reported with
    // the same code as one that is missing.
    ASSERT_TRUE(writeFile(notRunnable, "#!/bin/sh\n", false));
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::Ghostscript, notRunnable);
    std::thread([&] { RZDocumentImport::makePDFDataFromPostScriptData("%!PS\n", PostScriptType, &error); }).join();
    EXPECT_EQ(error.code(), RZExternalConverter::ProgramMissing);
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(ExternalConverter, OutcomesOfTheProgram)
{
    // The scripts show what a program is given: it runs in the work folder, finds its input there
    // as input.eps and has to leave out/input.pdf. Ending with status 0 is not enough; the result
    // must exist and be a PDF.
    const struct {
        const char *name;
        QByteArray script;
        std::optional<qint64> code; // none: success
    } cases[] = {
        {"fails", "echo 'Error: source file could not be loaded'\nexit 3", RZExternalConverter::ConversionFailed},
        {"crashes", "kill -SEGV $$", RZExternalConverter::ConversionFailed},
        {"makes-nothing", "exit 0", RZExternalConverter::NoPDFProduced},
        {"makes-no-pdf", "echo 'not a PDF' > out/input.pdf", RZExternalConverter::NoPDFProduced},
        {"works", "test -f input.eps && printf '%%PDF-1.4\\n%%%%EOF\\n' > out/input.pdf", std::nullopt},
    };
    const QString input = m_dir + QStringLiteral("/figure.eps");
    ASSERT_TRUE(writeFile(input, epsWithText(QStringLiteral("x"), 10, 10)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RZExternalConverter converter(RZExternalConverter::Kind::Ghostscript);
        converter.setProgram(fakeProgram(QString::fromLatin1(c.name), c.script));
        Outcome outcome;
        converter.convertFile(input, recordInto(outcome));
        ASSERT_TRUE(waitFor(outcome));
        if (c.code) {
            EXPECT_EQ(outcome.error.domain(), RZExternalConverterErrorDomain);
            EXPECT_EQ(outcome.error.code(), *c.code);
            // The message names the user's file, figure.eps, although the program itself finds its
            // input under the name input.eps.
            EXPECT_TRUE(outcome.error.localizedDescription().contains(QStringLiteral("figure.eps")));
            EXPECT_TRUE(outcome.pdf.isEmpty());
        } else {
            EXPECT_TRUE(outcome.error.isNull()) << qPrintable(outcome.error.localizedFailureReason());
            EXPECT_TRUE(outcome.pdf.startsWith("%PDF-1.4"));
        }
        EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
    }
    // What the program printed travels with the error, for the log.
    RZExternalConverter converter(RZExternalConverter::Kind::LibreOffice);
    converter.setProgram(fakeProgram(QStringLiteral("talks"), "echo 'Error: source file could not be loaded'"));
    Outcome outcome;
    converter.convertFile(input, recordInto(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.error.code(), RZExternalConverter::NoPDFProduced);
    EXPECT_TRUE(outcome.error.userInfo().value(RZExternalConverterOutputKey).toString().contains(
        QStringLiteral("could not be loaded")));
}

TEST_F(ExternalConverter, TimeLimitAndCancelStopTheProgramAndItsHelpers)
{
    const QString input = m_dir + QStringLiteral("/slow.docx");
    ASSERT_TRUE(writeFile(input, minimalDocx(QStringLiteral("x"))));
    const QString pidFile = m_dir + QStringLiteral("/helper.pid");
    // The stand-in starts a helper of its own and waits for it, as LibreOffice's
    // launcher does.
    const QString program =
        fakeProgram(QStringLiteral("slow"), "sleep 60 &\necho $! > '" + pidFile.toLocal8Bit() + "'\nwait");

    // Both ways of stopping run the same script. The limit of 300 runs out long before the
    // helper's sleep ends, while 60000 leaves room for the cancel to come first.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "time limit");
        QFile::remove(pidFile);
        RZExternalConverter converter(RZExternalConverter::Kind::LibreOffice);
        converter.setProgram(program);
        converter.setTimeLimit(cancel ? 60000 : 300);
        Outcome outcome;
        converter.convertFile(input, recordInto(outcome));
        const QString folder = converter.workFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(m_tmp));
        // Neither the group nor others may read the folder in which the conversion of the user's
        // document takes place.
        EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // On a slow machine the time limit may end the program before it
        // started its helper; then there is no helper to look for.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QFile(pidFile).size() > 0 || outcome.calls > 0; }));
        QFile pid(pidFile);
        // 0 stands for no helper. That is accepted for the time limit, but when cancelling the
        // helper must have started, or the check that it was stopped would prove nothing.
        const qint64 helper = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
        ASSERT_TRUE(helper > 0 || !cancel);
        if (cancel)
            converter.cancel();
        ASSERT_TRUE(waitFor(outcome));
        if (cancel) {
            EXPECT_EQ(outcome.error.domain(), Error::CocoaDomain);
            EXPECT_EQ(outcome.error.code(), Error::UserCancelled);
        } else {
            EXPECT_EQ(outcome.error.domain(), RZExternalConverterErrorDomain);
            EXPECT_EQ(outcome.error.code(), RZExternalConverter::TimedOut);
        }
        EXPECT_FALSE(converter.isRunning());
        EXPECT_FALSE(QDir(folder).exists());
        EXPECT_TRUE(helper <= 0 || ledrintest::waitUntil([&] { return processGone(helper); })) << helper;
        // A condition that is never true makes this a plain pause, in which a second, unwanted
        // answer would show up in the count.
        ledrintest::waitUntil([] { return false; }, 50);
        EXPECT_EQ(outcome.calls, 1);
    }
    EXPECT_TRUE(leftInTemp().isEmpty());

    // The waiting form on a worker thread, cancelled from the main thread.
    QFile::remove(pidFile);
    RZExternalConverter converter(RZExternalConverter::Kind::LibreOffice);
    converter.setProgram(program);
    Error error;
    std::thread worker([&] { converter.convertFileAndWait(input, &error); });
    // The result is kept and checked only after the join. A failed ASSERT here would leave the
    // test with the thread still joinable, and destroying such a thread ends the whole process;
    // the cancel and the join therefore come first.
    const bool started = ledrintest::waitUntil([&] { return QFile(pidFile).size() > 0; });
    converter.cancel();
    worker.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(error.code(), Error::UserCancelled);
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 helper = pid.readAll().trimmed().toLongLong();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return processGone(helper); })) << helper;
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(ExternalConverter, ClosingTheOwnerStopsTheConversion)
{
    const QString input = m_dir + QStringLiteral("/slow.eps");
    ASSERT_TRUE(writeFile(input, epsWithText(QStringLiteral("x"), 10, 10)));
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::Ghostscript,
                                           fakeProgram(QStringLiteral("slow"), "exec sleep 60"));
    Outcome outcome;
    QString folder;
    {
        QObject document;
        const QPointer<RZExternalConverter> converter =
            RZDocumentImport::makePDFDataFromPostScriptFile(input, &document, recordInto(outcome));
        ASSERT_TRUE(converter);
        // Copied while the converter exists; it goes away with its owner at the end of this block.
        folder = converter->workFolder();
        ASSERT_TRUE(QDir(folder).exists());
    }
    // Checked without waiting: the folder has to be removed by the time the owner's destructor has
    // returned.
    EXPECT_FALSE(QDir(folder).exists());
    ledrintest::waitUntil([] { return false; }, 100);
    // A conversion dropped along with its owner gives no answer, not even one that reports
    // cancelling.
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_TRUE(leftInTemp().isEmpty());
}

} // namespace
