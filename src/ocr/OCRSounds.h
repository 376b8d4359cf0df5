#pragma once

#include <QList>
#include <QString>

#include <functional>

// The sounds the user can choose for the end of a recognition, stored as
// tags under "ocrCompletedSound" and "ocrFailedSound": 0 no sound, 1 the
// built-in sound, KWSystemSoundTag + n the n-th file of the system sounds
// folder in name order (a listing's own order changes as files come and go).
struct KWSound {
    QString name;
    int tag = 0;
    QString path; // empty when the file is missing
};

constexpr int KWSystemSoundTag = 101;

// The built-in resource `name` (a WAV file) with the given tag.
KWSound KWSoundWithName(const QString &name, int tag);
KWSound KWOCRCompletedSound();
KWSound KWOCRFailedSound();

// The desktop's sound folder (the freedesktop theme's in the first system
// data folder holding one); tests point it elsewhere. Empty: the desktop's.
QString KWSystemSoundsFolder();
void KWSetSystemSoundsFolder(const QString &folder);
// The folder's entries sorted by name, tags from KWSystemSoundTag; empty
// when the folder cannot be listed.
QList<KWSound> KWSystemSounds();
// The file of the system sound with that tag, empty when there is none.
QString KWSystemSoundURLWithTag(int tag);
// The file a stored tag plays (`builtInName` for tag 1); empty for none.
QString KWOCRSoundURLForTag(int tag, const QString &builtInName);

// Plays a sound file through the installed output and returns at once; an
// empty path, or no output, plays nothing.
void KWPlaySoundURL(const QString &path);
using KWSoundOutput = std::function<void(const QString &path)>;
void KWSetSoundOutput(KWSoundOutput output);

// The sound chosen in the preferences for a finished, or a failed or
// cancelled, recognition.
void KWPlayOCRCompletedSound();
void KWPlayOCRFailedSound();
