/*
 * Checks the sounds that end a recognition, the reader that decodes WAV data, the popover that
 * corrects recognised text, and the sheet that announces the verdict. The sound tests share a
 * fixture that points the system sounds at a temporary folder and replaces the output with a
 * recorder, so a stored tag can be followed to the file name it plays. WAV input is built byte by
 * byte in memory, which lets a case give a header that contradicts its samples. The sound folder,
 * the output, the stored tags and the sheet's feedback handlers outlive a single test, so whatever
 * changes them must put them back.
 */
#include "foundation/KWPreferencesManager.h"
#include "foundation/OCRWaveFile.h"
#include "ocr/OCRSounds.h"
#include "ocr/RZCorrectOCRTextViewController.h"
#include "ocr/RZOCRProgressSheet.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using ledrin::OCRWaveFile;

namespace {

// A WAV file of the given format around `pcm`, its header fields as given.
QByteArray wave(const QByteArray &pcm, int channels, int rate, int bits, quint16 format = 1, int blockAlign = -1)
{
    // A negative block size means the one that fits the format: 2 channels of 16 bits give 4. The
    // division drops fractions, so one channel of 12 bits gives 1. Any other value goes into the
    // header as it is.
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    // Writes the low byte first whatever the byte order of the machine, so 0xFFFE becomes FE FF.
    auto le16 = [](int v) {
        QByteArray b(2, 0);
        qToLittleEndian<quint16>(quint16(v), b.data());
        return b;
    };
    // Takes 64 bits so that the byte rate, a product, is computed before it is cut to 32 bits and
    // cannot overflow an int.
    auto le32 = [](qint64 v) {
        QByteArray b(4, 0);
        qToLittleEndian<quint32>(quint32(v), b.data());
        return b;
    };
    // These six fields make the 16 bytes of a plain format chunk: 2 + 2 + 4 + 4 + 2 + 2.
    QByteArray fmt = le16(format) + le16(channels) + le32(rate) + le32(qint64(rate) * blockAlign) + le16(blockAlign)
                     + le16(bits);
    // The extensible form adds 24 bytes, 40 in all. The 22 counts what follows it: valid bits (2),
    // channel mask (4) and a 16-byte subformat, whose leading 1 is the PCM code.
    if (format == 0xFFFE)
        fmt += le16(22) + le16(bits) + le32(0) + le16(1) + QByteArray(14, 0);
    // An odd-sized chunk before the data is padded and skipped.
    const QByteArray body = QByteArray("WAVE") + "fmt " + le32(fmt.size()) + fmt + "LIST" + le32(3) + "abc" + '\0'
                            + "data" + le32(pcm.size()) + pcm;
    // The RIFF size leaves out its own 8-byte header but includes the "WAVE" mark, which is why
    // that mark is part of the body.
    return "RIFF" + le32(body.size()) + body;
}

// Gives each test an empty sound folder and a record of what was played. The tags are read by the
// member initialisers, before a test can change them, and the destructor writes them back to the
// shared preferences.
struct SoundsTest : ::testing::Test {
    QTemporaryDir folder;
    QStringList played;
    int completedTag = KWPreferencesManager::sharedManager()->ocrCompletedSoundTag();
    int failedTag = KWPreferencesManager::sharedManager()->ocrFailedSoundTag();

    SoundsTest()
    {
        KWSetSystemSoundsFolder(folder.path());
        // Keeps only the file name, so built-in sounds and those in the temporary folder compare
        // alike.
        KWSetSoundOutput([this](const QString &path) { played << QFileInfo(path).fileName(); });
    }
    ~SoundsTest() override
    {
        KWSetSystemSoundsFolder({});
        // The recorder holds a pointer to this fixture, so it must be gone before the fixture is.
        KWSetSoundOutput({});
        KWPreferencesManager::sharedManager()->setOcrCompletedSoundTag(completedTag);
        KWPreferencesManager::sharedManager()->setOcrFailedSoundTag(failedTag);
    }
    // Writes two silent 16-bit frames whatever the extension says. A failed ASSERT leaves only
    // this function; the calling test goes on.
    void add(const QString &name)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wave(QByteArray(4, 0), 1, 8000, 16));
    }
};

// A system sound's tag is 101 plus its place among the sorted names, so "complete", second of
// three, gets 102. Names come without their extension.
TEST_F(SoundsTest, SystemSoundsAreTaggedInNameOrderWhateverTheFolderLists)
{
    // Made in another order than their names'.
    for (const char *name : {"message.wav", "bell.wav", "complete.oga"})
        add(QString::fromLatin1(name));
    QStringList names;
    QList<int> tags;
    for (const KWSound &sound : KWSystemSounds()) {
        names << sound.name;
        tags << sound.tag;
        EXPECT_TRUE(QFileInfo::exists(sound.path)) << sound.path.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"bell", "complete", "message"}));
    EXPECT_EQ(tags, (QList<int>{101, 102, 103}));

    // A sound that sorts last leaves the earlier choices where they were.
    add(QStringLiteral("window-close.wav"));
    EXPECT_TRUE(KWSystemSoundURLWithTag(102).endsWith(QLatin1String("complete.oga")));
    EXPECT_TRUE(KWSystemSoundURLWithTag(104).endsWith(QLatin1String("window-close.wav")));

    // A folder that cannot be listed has no sounds.
    KWSetSystemSoundsFolder(folder.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(KWSystemSounds().isEmpty());
    EXPECT_TRUE(KWSystemSoundURLWithTag(101).isEmpty());
}

// Tag 0 is silence, 1 the built-in sound, and 101 upwards the system sounds. Both events get the
// same tag in each case, so only tag 1 plays different files for them.
TEST_F(SoundsTest, TheStoredTagChoosesTheFilePlayed)
{
    add(QStringLiteral("bell.wav"));
    add(QStringLiteral("message.wav"));
    ASSERT_TRUE(QFileInfo::exists(KWOCRCompletedSound().path)) << "the built-in sounds are resources";
    ASSERT_TRUE(QFileInfo::exists(KWOCRFailedSound().path));
    EXPECT_EQ(KWOCRCompletedSound().tag, 1);

    struct Case {
        int tag;
        QStringList completed, failed;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {"ocr_completed.wav"}, {"ocr_failed.wav"}},
        {101, {"bell.wav"}, {"bell.wav"}},
        {102, {"message.wav"}, {"message.wav"}},
        {103, {}, {}}, // no third sound
        {50, {}, {}},
        {-1, {}, {}},
    };
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    for (const Case &c : cases) {
        preferences->setOcrCompletedSoundTag(c.tag);
        preferences->setOcrFailedSoundTag(c.tag);
        played.clear();
        KWPlayOCRCompletedSound();
        EXPECT_EQ(played, c.completed) << c.tag;
        played.clear();
        KWPlayOCRFailedSound();
        EXPECT_EQ(played, c.failed) << c.tag;
    }
    // Without an output nothing is played, and nothing fails.
    KWSetSoundOutput({});
    // The last case left a tag that plays nothing; 1 makes a sound due again, so that the missing
    // output is really reached.
    preferences->setOcrCompletedSoundTag(1);
    KWPlayOCRCompletedSound();
}

// Little-endian input must come back with its bytes swapped, and 8-bit samples, stored with an
// offset of 128, as signed ones: 0 turns into -128, which is 0x80.
TEST(OCRWaveFile, SamplesComeBackBigEndianAndSigned)
{
    struct Case {
        const char *what;
        QByteArray file;
        QByteArray samples; // empty: not readable
        int channels = 0, bits = 0;
    };
    const QByteArray le16 = QByteArray::fromHex("0180ff7f");   // 0x8001, 0x7fff
    const QByteArray le24 = QByteArray::fromHex("030201");     // 0x010203
    const QByteArray u8 = QByteArray::fromHex("0080ff");       // -128, 0, 127
    // The shortened file still announces 4 data bytes but holds 3, so one 2-byte frame survives.
    // The disagreeing block size is 2 where two 16-bit channels need 4. Twenty bytes end just
    // before the first format field.
    const Case cases[] = {
        {"16-bit stereo", wave(le16, 2, 22050, 16), QByteArray::fromHex("8001" "7fff"), 2, 16},
        {"24-bit", wave(le24, 1, 8000, 24), QByteArray::fromHex("010203"), 1, 24},
        {"8-bit unsigned", wave(u8, 1, 8000, 8), QByteArray::fromHex("80007f"), 1, 8},
        {"extensible PCM", wave(le16, 1, 8000, 16, 0xFFFE), QByteArray::fromHex("8001" "7fff"), 1, 16},
        {"cut short keeps whole frames", wave(le16, 1, 8000, 16).chopped(1), QByteArray::fromHex("8001"), 1, 16},
        {"float samples", wave(QByteArray(8, 0), 1, 8000, 32, 3), {}},
        {"12 bits", wave(le16, 1, 8000, 12), {}},
        {"block size disagrees", wave(le16, 2, 8000, 16, 1, 2), {}},
        {"no channels", wave(le16, 0, 8000, 16), {}},
        {"not a WAV file", QByteArray("FORM\0\0\0\4AIFF", 12), {}},
        {"nothing", {}, {}},
        {"header only", wave({}, 1, 8000, 16).left(20), {}},
    };
    for (const Case &c : cases) {
        const OCRWaveFile read = OCRWaveFile::fromData(c.file);
        // Empty expected samples stand for a refusal, so a valid file without samples cannot be
        // described in this table.
        EXPECT_EQ(read.isValid(), !c.samples.isEmpty()) << c.what;
        if (!read.isValid())
            continue;
        EXPECT_EQ(read.samples.toHex(), c.samples.toHex()) << c.what;
        EXPECT_EQ(read.channels, c.channels) << c.what;
        EXPECT_EQ(read.bitsPerSample, c.bits) << c.what;
    }
    // The built-in sounds are readable.
    for (const KWSound &sound : {KWOCRCompletedSound(), KWOCRFailedSound()}) {
        const OCRWaveFile read = OCRWaveFile::fromFile(sound.path);
        EXPECT_TRUE(read.isValid() && !read.samples.isEmpty()) << sound.name.toStdString();
    }
}

// Each showing yields one answer, whether it ends by a button, a key or plain hiding. The handler
// itself hides the popover, so hiding after an answer must not add a second, negative one.
TEST(CorrectOCRTextPopover, AnswersOncePerShowing)
{
    RZCorrectOCRTextViewController popover;
    QList<QPair<bool, QString>> answers;
    // Without a handler nothing is answered, and the popover stays unanswered.
    popover.apply();
    EXPECT_FALSE(popover.didClose());
    popover.setCompletionHandler([&](bool apply, const QString &text) {
        answers.append({apply, text});
        popover.hide(); // the owner closes it, as the view does
    });

    struct Case {
        const char *what;
        std::function<void()> act;
        QList<QPair<bool, QString>> expected;
    };
    const Case cases[] = {
        {"apply", [&] { popover.apply(); }, {{true, QStringLiteral("Recognised")}}},
        {"Return in the field", [&] { QTest::keyClick(popover.correctTextField(), Qt::Key_Return); },
         {{true, QStringLiteral("Recognised")}}},
        {"cancel button", [&] { popover.cancelButton()->click(); }, {{false, QString()}}},
        {"Escape", [&] { QTest::keyClick(&popover, Qt::Key_Escape); }, {{false, QString()}}},
        {"closed without an answer", [&] { popover.hide(); }, {{false, QString()}}},
        {"answered, then closed again", [&] {
             // The handler has already hidden the popover when apply returns; showing it again
             // opens a new round, and hiding that one unanswered gives the second entry.
             popover.apply();
             popover.show();
             popover.hide();
         },
         {{true, QStringLiteral("Recognised")}, {false, QString()}}},
    };
    for (const Case &c : cases) {
        answers.clear();
        popover.correctTextField()->setText(QStringLiteral("Recognised"));
        popover.show();
        // Showing must also clear the closed state left by the case before.
        EXPECT_FALSE(popover.didClose()) << c.what;
        c.act();
        EXPECT_EQ(answers, c.expected) << c.what;
        EXPECT_FALSE(popover.isVisible()) << c.what;
    }
    popover.setWidthConstraint(200);
    EXPECT_EQ(popover.width(), 200);
}

// Cancelling outweighs success: the failure sound plays and no notice is sent. Turning the failure
// sound off silences the sound alone; the notice still comes.
TEST_F(SoundsTest, TheVerdictPlaysTheChosenSoundsWhenNoOneElseDoes)
{
    RZOCRProgressSheet sheet(nullptr);
    int notices = 0;
    // Only the third handler is set, to count notices; with the first two empty, the sounds reach
    // the fixture's recorder.
    RZOCRProgressSheet::feedback() = {{}, {}, [&](const QString &, const QString &) { ++notices; }};
    struct Case {
        const char *what;
        bool success, cancelled;
        int failedTag;
        QStringList played;
        int notices;
    };
    const Case cases[] = {
        {"success", true, false, 1, {"ocr_completed.wav"}, 1},
        {"success after Cancel", true, true, 1, {"ocr_failed.wav"}, 0},
        {"failure without a window for the alert", false, false, 1, {"ocr_failed.wav"}, 1},
        {"failure, no sound chosen", false, false, 0, {}, 1},
    };
    for (const Case &c : cases) {
        KWPreferencesManager::sharedManager()->setOcrCompletedSoundTag(1);
        KWPreferencesManager::sharedManager()->setOcrFailedSoundTag(c.failedTag);
        played.clear();
        notices = 0;
        sheet.finishedDocument(QStringLiteral("Scan.pdf"), c.success, 2, c.cancelled, QString());
        EXPECT_EQ(played, c.played) << c.what;
        EXPECT_EQ(notices, c.notices) << c.what;
    }
    // The handlers are static and the counter is a local of this test, so they must be dropped
    // before it returns.
    RZOCRProgressSheet::feedback() = {};
}

} // namespace
