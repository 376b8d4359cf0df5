#include "ModelIOTestSupport.h"

#include "model/ModelTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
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

} // namespace

TEST_F(AutosaveTest, InPlaceWhenForcedOrPreferred)
{
    EXPECT_TRUE(m_document->autosavesInPlace());
    EXPECT_TRUE(m_document->isAutosaveScheduled());
    KWPreferencesManager::sharedManager()->setEnableAutosaves(false);
    EXPECT_FALSE(RZPDFDocumentSaving::autosavesInPlace());
    RZPDFDocumentSaving::beginForcingAutosaveInPlace();
    RZPDFDocumentSaving::beginForcingAutosaveInPlace();
    RZPDFDocumentSaving::endForcingAutosaveInPlace();
    EXPECT_TRUE(RZPDFDocumentSaving::autosavesInPlace());
    RZPDFDocumentSaving::endForcingAutosaveInPlace();
    EXPECT_FALSE(RZPDFDocumentSaving::autosavesInPlace());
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
