#pragma once

#include "editing/RZSoundPlayer.h"

#include <memory>

// The machine's audio device, loaded with the sound library the first time a
// sound is played or recorded. Without the library nothing plays or records
// (logged once) and the calls answer that.
class RZLazyAudioDevice : public RZAudioDevice {
public:
    RZLazyAudioDevice();
    ~RZLazyAudioDevice() override;
    bool play(const QByteArray &samples, double rate, int channels, int bitsPerSample) override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool startRecording(double rate, int channels, int bitsPerSample) override;
    QByteArray stopRecording() override;
    double peakPower() override;

private:
    // The loaded device; null before first use and when the library is missing.
    RZAudioDevice *device();
    std::unique_ptr<RZAudioDevice> m_device;
    bool m_tried = false;
};
