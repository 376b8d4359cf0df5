/*
 * Records, previews and plays sounds through one audio device shared by the whole process. The
 * recorder dialog turns captured samples into a sound file in a temporary directory, or takes a
 * file the user picks; both end in setAudioURL, which holds the current choice. The popover player
 * runs a small state machine over the same device for the sound of an annotation. The device may
 * be missing, so it is fetched anew for each action and tested for null. In the recorder, playing
 * and recording exclude each other.
 */
#include "editing/RZSoundPlayer.h"

#include "editing/RZAttachFileViewController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFSound.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "platform/UserDefaults.h"
#include "widgets/RZPopoverPlacement.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
// It holds null until setShared fills it, and is returned by reference so that setShared can
// replace it.
std::unique_ptr<RZAudioDevice> &device()
{
    static std::unique_ptr<RZAudioDevice> shared;
    return shared;
}

// False when there is no device or when the device refuses the format; callers then leave their
// state as it was.
bool playSound(const KWPDFSound &sound)
{
    RZAudioDevice *output = RZAudioDevice::shared();
    return output && output->play(sound.samples(), sound.sampleRate(), sound.channels(), sound.bitsPerSample());
}

} // namespace

// The pointer is borrowed and may be null. It stays valid only until the next setShared, so fetch
// it when needed and do not store it.
RZAudioDevice *RZAudioDevice::shared()
{
    return device().get();
}

// Takes ownership and destroys the device held before, which invalidates pointers from earlier
// shared() calls. A null argument leaves the process without a device.
void RZAudioDevice::setShared(std::unique_ptr<RZAudioDevice> given)
{
    device() = std::move(given);
}

// --- The sheet of a new sound -----------------------------------------------------------------------------

RZSoundRecorderViewController::RZSoundRecorderViewController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZSoundRecorderViewController"));
    auto *layout = new QVBoxLayout(this);
    QPushButton *select = RZAttachFileViewController::addFileRow(this, layout, &m_fileName);
    m_play = new QPushButton(RZLocalizedString(QStringLiteral("Play")), this);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setEnabled(false);
    m_record = new QPushButton(RZLocalizedString(QStringLiteral("Record")), this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("levelIndicator"));
    // levelFor divides decibels by four, so the bar's range of -40 to 0 covers peaks from -160 dB
    // to full scale.
    m_level->setRange(-40, 0);
    m_level->setTextVisible(false);
    m_level->setValue(-40);
    auto *row = new QHBoxLayout;
    row->addWidget(m_record);
    row->addWidget(m_play);
    layout->addLayout(row);
    layout->addWidget(m_level);
    m_timer = new QTimer(this);
    // One reading every 30 ms, about 33 a second, and only while recording.
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, &RZSoundRecorderViewController::updateLevel);
    connect(m_record, &QPushButton::clicked, this, &RZSoundRecorderViewController::recordStopButtonPressed);
    RZAttachFileViewController::addOKCancel(this, layout);
    connect(select, &QPushButton::clicked, this, &RZSoundRecorderViewController::selectFilePressed);
    connect(m_play, &QPushButton::clicked, this, &RZSoundRecorderViewController::playStopPressed);
    // Covers OK and Cancel alike. Stopping a recording here also writes its file, so OK pressed
    // while recording still yields the sound. Being connected in the constructor, this runs before
    // slots that others connect to finished later, and those find recordedAudioURL already set.
    connect(this, &QDialog::finished, this, [this] {
        if (m_playing)
            playStopPressed();
        if (m_recording)
            recordStopButtonPressed();
    });
}

// Defined here because QTemporaryDir is only forward-declared in the header and unique_ptr needs
// the full type to delete it. Deleting it removes the directory and the recordings in it.
RZSoundRecorderViewController::~RZSoundRecorderViewController() = default;

RZSoundRecorderViewController::Settings RZSoundRecorderViewController::recordingSettings()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("SoundRecorderStereo"), false},
                               {QStringLiteral("SoundRecorderBitsPerChannel"), 16},
                               {QStringLiteral("SoundRecorderSamplingRate"), 44100}});
    Settings settings;
    // Stored values outside the accepted set fall back one by one: a rate of 500 becomes 44100 and
    // a depth of 12 becomes 16, while the other settings stay as stored.
    settings.sampleRate = defaults.integerForKey(QStringLiteral("SoundRecorderSamplingRate"));
    settings.channels = defaults.boolForKey(QStringLiteral("SoundRecorderStereo")) ? 2 : 1;
    settings.bps = defaults.integerForKey(QStringLiteral("SoundRecorderBitsPerChannel"));
    // Only what the sound can carry.
    if (settings.sampleRate < 1000 || settings.sampleRate > 192000)
        settings.sampleRate = 44100;
    if (settings.bps != 8 && settings.bps != 16 && settings.bps != 24 && settings.bps != 32)
        settings.bps = 16;
    return settings;
}

// One button for both directions. The first half stops, wraps the samples as a sound and saves
// them; the second half starts, and is refused during playback. If the device cannot start, no
// flag or button has changed yet and an earlier choice stays.
void RZSoundRecorderViewController::recordStopButtonPressed()
{
    RZAudioDevice *device = RZAudioDevice::shared();
    if (m_recording) {
        m_recording = false;
        m_timer->stop();
        m_level->setValue(m_level->minimum());
        m_record->setText(RZLocalizedString(QStringLiteral("Record")));
        m_play->setEnabled(true);
        // A missing device or an empty recording leaves the samples empty; the sound is then null
        // and the current choice is cleared below. The format comes from m_settings, fixed at the
        // start, so changing the defaults during a recording cannot mislabel its samples.
        const QByteArray samples = device ? device->stopRecording() : QByteArray();
        const auto sound = samples.isEmpty() ? nullptr
                                             : KWPDFSound::soundWithSamples(samples, double(m_settings.sampleRate),
                                                                            int(m_settings.channels),
                                                                            int(m_settings.bps));
        if (!sound || !m_recordings || !m_recordings->isValid()) {
            setAudioURL(QString());
            return;
        }
        // Recording again replaces the file.
        QFile file(m_recordings->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        if (!file.open(QIODevice::WriteOnly) || file.write(sound->audioData()) <= 0) {
            setAudioURL(QString());
            return;
        }
        file.close();
        // The old file goes only after the new one is written. The path test limits this to files
        // in the temporary directory, so a file the user picked elsewhere is not deleted.
        if (!m_audioURL.isEmpty() && m_audioURL.startsWith(m_recordings->path()))
            QFile::remove(m_audioURL);
        setAudioURL(file.fileName());
        // Must follow setAudioURL, which has just put the generated file name in the label; that
        // name means nothing to the user.
        m_fileName->clear();
        return;
    }
    if (m_playing)
        return;
    m_settings = recordingSettings();
    // Created at the first recording and then reused, so a dialog used only to pick a file makes
    // no directory.
    if (!m_recordings)
        m_recordings = std::make_unique<QTemporaryDir>();
    if (!device || !device->startRecording(double(m_settings.sampleRate), int(m_settings.channels),
                                           int(m_settings.bps))) {
        qWarning("Error initializing recorder: no audio input");
        return;
    }
    m_recording = true;
    m_play->setEnabled(false);
    m_record->setText(RZLocalizedString(QStringLiteral("Stop")));
    m_timer->start();
}

// The bar ignores values outside its range: -50 dB gives -12.5 and shows as -13, while -200 dB
// gives -50 and leaves the bar where it was.
void RZSoundRecorderViewController::updateLevel()
{
    RZAudioDevice *device = RZAudioDevice::shared();
    if (device)
        m_level->setValue(int(std::round(levelFor(device->peakPower()))));
}

// The one place where m_audioURL changes, which keeps the label and the Play button in step with
// it. An empty path means no sound is chosen.
void RZSoundRecorderViewController::setAudioURL(const QString &path)
{
    m_audioURL = path;
    m_fileName->setText(QFileInfo(path).fileName());
    m_play->setEnabled(!path.isEmpty());
}

void RZSoundRecorderViewController::selectFilePressed()
{
    RZAttachFileViewController::openPanel(this, QStringLiteral("soundFilePanel"), QString(),
                                          QStringLiteral("AIFF (*.aif *.aiff *.aifc *.AIF *.AIFF *.AIFC)"), false,
                                          RZLocalizedString(QStringLiteral("Select")),
                                          [this](const QString &chosen) { setAudioURL(chosen); });
}

// The file is read again at each start. The flag and buttons change only once the device has
// accepted the sound, so an unreadable file leaves the dialog ready for another try.
void RZSoundRecorderViewController::playStopPressed()
{
    RZAudioDevice *output = RZAudioDevice::shared();
    if (m_playing) {
        if (output)
            output->stop();
        m_playing = false;
        m_play->setText(RZLocalizedString(QStringLiteral("Play")));
        m_record->setEnabled(true);
        return;
    }
    if (!hasSound() || m_recording)
        return;
    const auto sound = KWPDFSound::soundFromURL(m_audioURL);
    if (!sound || !playSound(*sound))
        return;
    m_playing = true;
    m_record->setEnabled(false);
    m_play->setText(RZLocalizedString(QStringLiteral("Stop")));
}

// --- The player ----------------------------------------------------------------------------------------------

RZAudioPlayerViewController::RZAudioPlayerViewController(const std::shared_ptr<RZPDFAnnotationSound> &sound,
                                                         QWidget *parent)
    : QFrame(parent, Qt::Popup), m_sound(sound)
{
    setObjectName(QStringLiteral("RZAudioPlayerViewController"));
    // A popup closes on a click outside it and is then deleted, so a pointer from showFor must not
    // be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(this);
    m_playPause = new QPushButton(RZLocalizedString(QStringLiteral("Play")), this);
    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    m_stop = new QPushButton(RZLocalizedString(QStringLiteral("Stop")), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    row->addWidget(m_playPause);
    row->addWidget(m_stop);
    connect(m_playPause, &QPushButton::clicked, this, &RZAudioPlayerViewController::playPause);
    connect(m_stop, &QPushButton::clicked, this, &RZAudioPlayerViewController::stop);
    // Needs both buttons to exist, as it sets their text and state. m_started is still false, so a
    // sound already playing on the device is not stopped.
    setPlayerState(Stopped);
}

// m_started limits the stop to playback begun here; a popover that was only opened leaves the
// device alone.
RZAudioPlayerViewController::~RZAudioPlayerViewController()
{
    // Playback ends with the popover.
    if (m_started)
        if (RZAudioDevice *output = RZAudioDevice::shared())
            output->stop();
}

RZAudioPlayerViewController *RZAudioPlayerViewController::showFor(const std::shared_ptr<RZPDFAnnotationSound> &sound,
                                                                  QWidget *parent, const QPoint &globalPosition)
{
    auto *player = new RZAudioPlayerViewController(sound, parent);
    RZShowPopover(player, QRect(globalPosition, QSize(0, 0)), RZPopoverSide::Below);
    return player;
}

// m_started tells a resume from a fresh start. Play loads and starts the sound, Pause keeps
// m_started, so the next Play resumes; Stop clears it, so the Play after that begins from the
// start.
void RZAudioPlayerViewController::setPlayerState(int state)
{
    RZAudioDevice *output = RZAudioDevice::shared();
    switch (state) {
    case Playing: {
        if (m_started) {
            if (output)
                output->resume();
            break;
        }
        // The player holds only a weak reference, so the annotation can go away while the popover
        // is open. Then, or when playback fails, the early return keeps the old state and button
        // texts.
        const auto annotation = m_sound.lock();
        const auto sound = annotation ? annotation->sound() : nullptr;
        if (!sound || !playSound(*sound))
            return;
        m_started = true;
        break;
    }
    case Paused:
        if (m_started && output)
            output->pause();
        break;
    // Any value other than Playing or Paused is treated as Stopped, so m_state only ever holds one
    // of the three.
    default:
        if (m_started && output)
            output->stop();
        m_started = false;
        state = Stopped;
        break;
    }
    m_state = state;
    m_playPause->setText(RZLocalizedString(state == Playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
    m_stop->setEnabled(state != Stopped);
}
