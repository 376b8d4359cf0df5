#pragma once

#include "editing/RZSoundPlayer.h"

#include <QBuffer>

#include <memory>

class QAudioSink;
class QAudioSource;
class QIODevice;

// The machine's default audio output and input through Qt Multimedia:
// sounds are turned into native 16-bit samples for the output, and what the
// input gives is handed back as big-endian samples of the asked width.
class RZQtAudioDevice : public RZAudioDevice {
public:
    RZQtAudioDevice();
    ~RZQtAudioDevice() override;
    bool play(const QByteArray &samples, double rate, int channels, int bitsPerSample) override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool startRecording(double rate, int channels, int bitsPerSample) override;
    QByteArray stopRecording() override;
    double peakPower() override;

private:
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_playing;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    QByteArray m_recorded; // native 16-bit
    int m_channels = 1;
    int m_bits = 16;
    int m_peak = 0;
};
