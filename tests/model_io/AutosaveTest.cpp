#include "ModelIOTestSupport.h"

#include "model/ModelTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTimeZone>

using modeliotest::ModelIOTest;
using platform::Error;

namespace {

class AutosaveTest : public ModelIOTest {
protected:
    void SetUp() override
    {
        ModelIOTest::SetUp();
        KWPreferencesManager::sharedManager()->setEnableAutosaves(true);
        RZPDFDocumentSaving::setClock([this] { return m_now; });
        m_file = write(QStringLiteral("auto.pdf"), modeliotest::pagesPdf(1));
        m_document.reset(open(m_file));
        ASSERT_TRUE(m_document);
        m_document->updateChangeCount(platform::Document::ChangeDone);
    }
    void TearDown() override
    {
        m_document.reset();
        ModelIOTest::TearDown();
    }

    // Runs an autosave; answers whether it wrote the file.
    bool autosave()
    {
        modeltest::NotificationRecorder recorder(m_document.get());
        bool called = false;
        m_document->autosaveWithImplicitCancellability(true, [&](const Error &error) {
            called = true;
            EXPECT_TRUE(error.isNull());
        });
        EXPECT_TRUE(called);
        if (recorder.count(RZPDFPostSaveNotification) == 0)
            return false;
        EXPECT_EQ(recorder.lastUserInfo(RZPDFPostSaveNotification).value(QStringLiteral("saveOperation")).toUInt(),
                  uint(platform::Document::AutosaveInPlaceOperation));
        return true;
    }

    void rescheduleAt(qint64 secondsAfterScript)
    {
        m_document->updateChangeCount(platform::Document::ChangeCleared);
        m_document->updateChangeCount(platform::Document::ChangeDone);
        m_now = m_scriptChange.addSecs(secondsAfterScript);
        m_document->scheduleAutosaving();
    }

    const QDateTime m_scriptChange{QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()};
    QDateTime m_now = m_scriptChange;
    QString m_file;
    std::unique_ptr<RZPDFDocument> m_document;
};

TEST_F(AutosaveTest, InPlaceWhenForcedOrPreferred)
{
    EXPECT_TRUE(m_document->autosavesInPlace());
    EXPECT_TRUE(m_document->isAutosaveScheduled());
    KWPreferencesManager::sharedManager()->setEnableAutosaves(false);
    EXPECT_FALSE(RZPDFDocumentSaving::prefersAutosaveInPlace());
    RZPDFDocumentSaving::beginForcingAutosaveInPlace();
    RZPDFDocumentSaving::beginForcingAutosaveInPlace();
    RZPDFDocumentSaving::endForcingAutosaveInPlace();
    EXPECT_TRUE(RZPDFDocumentSaving::prefersAutosaveInPlace());
    RZPDFDocumentSaving::endForcingAutosaveInPlace();
    EXPECT_FALSE(RZPDFDocumentSaving::prefersAutosaveInPlace());
}

TEST_F(AutosaveTest, ScriptedPageChangesPostponeAutosavingForAMinute)
{
    m_document->setTimeOfLastAppleScriptPagesChange(m_scriptChange);
    rescheduleAt(60);
    EXPECT_FALSE(m_document->isAutosaveScheduled());
    EXPECT_TRUE(m_document->timeOfLastAppleScriptPagesChange().isValid());
    rescheduleAt(61);
    EXPECT_TRUE(m_document->isAutosaveScheduled());
    EXPECT_FALSE(m_document->timeOfLastAppleScriptPagesChange().isValid()); // forgotten once scheduled

    const QByteArray before = read(m_file);
    m_document->setTimeOfLastAppleScriptPagesChange(m_scriptChange);
    m_now = m_scriptChange.addSecs(59);
    EXPECT_FALSE(autosave());
    EXPECT_EQ(read(m_file), before);
    EXPECT_TRUE(m_document->isDocumentEdited());
    m_now = m_scriptChange.addSecs(60);
    EXPECT_TRUE(autosave());
    EXPECT_FALSE(m_document->isDocumentEdited());
}

// Autosaving was postponed after a scripted page change and never asked
// for again: the change (and those after it) waited for the next change
// made after the quiet minute. Once postponed, and again when an autosave
// due meanwhile is skipped, it is asked for when the minute is over.
TEST_F(AutosaveTest, AutosavingIsAskedForAgainOnceTheScriptsAreQuiet)
{
    m_document.reset(open(write(QStringLiteral("two.pdf"), modeliotest::pagesPdf(2))));
    ASSERT_TRUE(m_document);
    EXPECT_EQ(m_document->saving().scriptingQuietWaitMs(), -1);
    platform::Error error;
    ASSERT_TRUE(RZPDFDocumentScripting(*m_document).removeFromPagesAtIndex(1, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(m_document->timeOfLastAppleScriptPagesChange(), m_now);
    EXPECT_FALSE(m_document->isAutosaveScheduled());
    EXPECT_EQ(m_document->saving().scriptingQuietWaitMs(), 60001);

    // An autosave due while the scripts are not yet quiet is put off too.
    m_now = m_scriptChange.addSecs(40);
    EXPECT_FALSE(autosave());
    EXPECT_EQ(m_document->saving().scriptingQuietWaitMs(), 20001);
}

TEST_F(AutosaveTest, RecognitionPrintingAndExportsPostpone)
{
    m_document->setPerformingOCR(true);
    rescheduleAt(0);
    EXPECT_FALSE(m_document->isAutosaveScheduled());
    EXPECT_FALSE(autosave());
    m_document->setPerformingOCR(false);

    for (const bool printing : {true, false}) {
        m_document->setPrinting(printing);
        m_document->setPerformingExport(!printing);
        rescheduleAt(0);
        EXPECT_FALSE(m_document->isAutosaveScheduled());
    }
    m_document->setPerformingExport(false);
    rescheduleAt(0);
    EXPECT_TRUE(m_document->isAutosaveScheduled());
    // Scheduling waits for them; a save already due does not.
    m_document->setPrinting(true);
    EXPECT_TRUE(autosave());
}

// A valid signature covers the file as it is. Save refused to write over it,
// but autosave (and any save in place that did not come from the window)
// wrote over it a few seconds after a change. Every save in place is
// refused, and said so; the changes stay. Another file gets the signed
// bytes as they are, and no changes, which would break the signature there.
TEST_F(AutosaveTest, ASignedFileIsNeverWrittenInPlace)
{
    const QByteArray signedBytes = read(m_file);
    m_document->setHasValidDigitalSignatures(true);

    // The autosave the timer starts shows why it did not save.
    Error autosaveError;
    bool called = false;
    m_document->autosaveWithImplicitCancellability(true, [&](const Error &error) {
        called = true;
        autosaveError = error;
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(autosaveError.localizedDescription().contains(QStringLiteral("signed document cannot be saved in place")))
        << autosaveError.localizedDescription().toStdString();
    EXPECT_TRUE(m_document->isDocumentEdited());
    EXPECT_TRUE(m_document->hasUnautosavedChanges());

    // Saving in place, the command and the bare write, and through a link.
    bool saved = true;
    m_document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_FALSE(m_alerts.isEmpty());
    EXPECT_TRUE(m_alerts.last().contains(QStringLiteral("signed document cannot be saved in place")))
        << m_alerts.last().toStdString();
    const QString link = path(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(m_file, link));
    for (const QString &target : {m_file, link}) {
        Error e;
        EXPECT_FALSE(m_document->saveToUrl(QUrl::fromLocalFile(target), m_document->fileType(),
                                           platform::Document::SaveAsOperation, &e));
        EXPECT_FALSE(e.isNull());
    }
    EXPECT_EQ(read(m_file), signedBytes);
    EXPECT_TRUE(m_document->isDocumentEdited());

    // Another file is written only without the changes.
    const QString copy = path(QStringLiteral("copy.pdf"));
    Error e;
    EXPECT_FALSE(m_document->saveToUrl(QUrl::fromLocalFile(copy), m_document->fileType(),
                                       platform::Document::SaveToOperation, &e));
    EXPECT_TRUE(e.localizedDescription().contains(QStringLiteral("signed document cannot be saved with changes")))
        << e.localizedDescription().toStdString();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(m_document->isDocumentEdited());
    m_document->updateChangeCount(platform::Document::ChangeCleared);
    EXPECT_TRUE(m_document->saveToUrl(QUrl::fromLocalFile(copy), m_document->fileType(),
                                      platform::Document::SaveToOperation, &e))
        << e.localizedDescription().toStdString();
    EXPECT_EQ(read(copy), signedBytes);
    EXPECT_EQ(read(m_file), signedBytes);
}

} // namespace
