#pragma once

#include <QByteArray>
#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QTimer;
class RZPDFAnnotationSound;

// Where sounds are played: big-endian signed PCM samples with their
// format. The application installs the machine's output; without one
// nothing is heard (and tests install their own).
class RZAudioDevice {
public:
    virtual ~RZAudioDevice() = default;
    virtual bool play(const QByteArray &samples, double rate, int channels, int bitsPerSample) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // Recording from the input: big-endian signed PCM of that format.
    virtual bool startRecording(double rate, int channels, int bitsPerSample) = 0;
    virtual QByteArray stopRecording() = 0;
    // The loudest sample of channel 0 since the last call, in decibels
    // (0 at full scale).
    virtual double peakPower() = 0;

    static RZAudioDevice *shared();
    static void setShared(std::unique_ptr<RZAudioDevice> device);
};

// The sheet of a new sound: a sound is recorded (into a private temporary
// AIFF file, removed with the sheet) or an AIFF or AIFF-C file is chosen,
// and may be listened to; OK keeps it.
class RZSoundRecorderViewController : public QDialog {
    Q_OBJECT
public:
    // The recording format from the user defaults "SoundRecorderSamplingRate"
    // (44100), "SoundRecorderStereo" (mono) and "SoundRecorderBitsPerChannel" (16).
    struct Settings {
        qint64 sampleRate = 44100;
        qint64 channels = 1;
        qint64 bps = 16;
    };
    static Settings recordingSettings();
    // The level shown for a peak power in decibels.
    static double levelFor(double peakDecibels) { return peakDecibels * 0.25; }

    explicit RZSoundRecorderViewController(QWidget *parent = nullptr);
    ~RZSoundRecorderViewController() override;
    void recordStopButtonPressed();
    bool isRecording() const { return m_recording; }
    // The chosen file; empty until one is chosen in this use of the sheet.
    QString recordedAudioURL() const { return m_audioURL; }
    bool hasSound() const { return !m_audioURL.isEmpty(); }
    void setAudioURL(const QString &path);
    void selectFilePressed();
    // Plays the chosen sound, or stops it.
    void playStopPressed();
    bool isPlaying() const { return m_playing; }

private:
    void updateLevel();
    QLabel *m_fileName = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_record = nullptr;
    QProgressBar *m_level = nullptr;
    QTimer *m_timer = nullptr;
    std::unique_ptr<QTemporaryDir> m_recordings;
    Settings m_settings;
    QString m_audioURL;
    bool m_playing = false;
    bool m_recording = false;
};

// The player of a sound annotation, shown next to it: play, pause, stop.
class RZAudioPlayerViewController : public QFrame {
    Q_OBJECT
public:
    enum State { Stopped = 0, Paused = 1, Playing = 2 };

    explicit RZAudioPlayerViewController(const std::shared_ptr<RZPDFAnnotationSound> &sound, QWidget *parent);
    ~RZAudioPlayerViewController() override;
    static RZAudioPlayerViewController *showFor(const std::shared_ptr<RZPDFAnnotationSound> &sound, QWidget *parent,
                                                const QPoint &globalPosition);

    int playerState() const { return m_state; }
    void setPlayerState(int state);
    void playPause() { setPlayerState(m_state == Playing ? Paused : Playing); }
    void stop() { setPlayerState(Stopped); }

private:
    std::weak_ptr<RZPDFAnnotationSound> m_sound;
    QPushButton *m_playPause = nullptr;
    QPushButton *m_stop = nullptr;
    int m_state = Stopped;
    bool m_started = false;
};
