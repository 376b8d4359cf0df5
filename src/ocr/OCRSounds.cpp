/*
 * Turns a sound tag into a file and hands the file's path to the output installed by
 * KWSetSoundOutput(). Tag 0 is silence, tag 1 the application's own wav, and tags from
 * KWSystemSoundTag up count through the sorted entries of the system sounds folder. Both play
 * functions read their tag from the preferences and pass through KWOCRSoundURLForTag() to
 * KWPlaySoundURL(). The chosen folder and the output are state shared by the whole process.
 */
#include "ocr/OCRSounds.h"

#include "foundation/KWPreferencesManager.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString CompletedName = QStringLiteral("ocr_completed");
const QString FailedName = QStringLiteral("ocr_failed");

// A function-local static is built on first use, so it is ready even for a caller that runs while
// other globals are still being constructed.
QString &chosenFolder()
{
    static QString folder;
    return folder;
}

KWSoundOutput &output()
{
    static KWSoundOutput installed;
    return installed;
}

// The desktop's sound theme in the first system data folder that has one.
QString desktopSoundsFolder()
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The first match wins: with /opt/share:/usr/share the folder under /opt/share is taken if
        // it exists, and /usr/share is looked at otherwise.
        const QString folder = QDir(dir).filePath(QStringLiteral("sounds/freedesktop/stereo"));
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

QFileInfoList systemSoundEntries()
{
    const QString folder = KWSystemSoundsFolder();
    if (folder.isEmpty())
        return {};
    // Sorted by name: a position must name the same file tomorrow.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

void playTag(int tag, const QString &builtInName)
{
    KWPlaySoundURL(KWOCRSoundURLForTag(tag, builtInName));
}

} // namespace

KWSound KWSoundWithName(const QString &name, int tag)
{
    return {name, tag, platform::Bundle::mainBundle().pathForResource(name, QStringLiteral("wav"))};
}

KWSound KWOCRCompletedSound()
{
    return KWSoundWithName(CompletedName, KWOCRCompletedSoundTag);
}

KWSound KWOCRFailedSound()
{
    return KWSoundWithName(FailedName, KWOCRFailedSoundTag);
}

QString KWSystemSoundsFolder()
{
    return chosenFolder().isEmpty() ? desktopSoundsFolder() : chosenFolder();
}

void KWSetSystemSoundsFolder(const QString &folder)
{
    chosenFolder() = folder;
}

QList<KWSound> KWSystemSounds()
{
    QList<KWSound> sounds;
    const QFileInfoList entries = systemSoundEntries();
    for (qsizetype n = 0; n < entries.size(); ++n)
        sounds.append({entries[n].completeBaseName(), KWSystemSoundTag + int(n), entries[n].absoluteFilePath()});
    return sounds;
}

QString KWSystemSoundURLWithTag(int tag)
{
    if (tag < KWSystemSoundTag)
        return {};
    const QFileInfoList entries = systemSoundEntries();
    // KWSystemSounds() numbers the same sorted list, so KWSystemSoundTag + 2 is the third entry;
    // with three entries KWSystemSoundTag + 3 is past the end and gives an empty path.
    const qsizetype n = qsizetype(tag) - KWSystemSoundTag;
    return n < entries.size() ? entries[n].absoluteFilePath() : QString();
}

QString KWOCRSoundURLForTag(int tag, const QString &builtInName)
{
    if (tag == 0)
        return {};
    if (tag == 1)
        return KWSoundWithName(builtInName, tag).path;
    return KWSystemSoundURLWithTag(tag);
}

void KWPlaySoundURL(const QString &path)
{
    // An empty path stands for silence or for a tag that names no file.
    if (!path.isEmpty() && output())
        output()(path);
}

void KWSetSoundOutput(KWSoundOutput sound)
{
    output() = std::move(sound);
}

void KWPlayOCRCompletedSound()
{
    if (KWPreferencesManager *preferences = KWPreferencesManager::sharedManager())
        playTag(preferences->ocrCompletedSoundTag(), CompletedName);
}

void KWPlayOCRFailedSound()
{
    if (KWPreferencesManager *preferences = KWPreferencesManager::sharedManager())
        playTag(preferences->ocrFailedSoundTag(), FailedName);
}
