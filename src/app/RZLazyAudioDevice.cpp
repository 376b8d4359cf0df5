/*
 * Forwards sound calls to a device that a separately loaded library makes. Only play and
 * startRecording go through device(), which attempts the load; pause, resume, stop, stopRecording
 * and peakPower use a device that already exists, so none of them brings the library in.
 */
#include "app/RZLazyAudioDevice.h"

#include "foundation/KWModuleLoader.h"

RZLazyAudioDevice::RZLazyAudioDevice() = default;
RZLazyAudioDevice::~RZLazyAudioDevice() = default;

RZAudioDevice *RZLazyAudioDevice::device()
{
    // The flag is set before the load, so a failed attempt is final for this object: later calls
    // get null at once and play or startRecording answers false.
    if (!m_tried) {
        m_tried = true;
        if (auto make = KWModuleLoader::function<RZAudioDevice *()>(QStringLiteral("audio"), "ledrin_audio_device",
                                                                   QStringLiteral("Sound")))
            m_device.reset(make());
    }
    return m_device.get();
}

bool RZLazyAudioDevice::play(const QByteArray &samples, double rate, int channels, int bitsPerSample)
{
    RZAudioDevice *d = device();
    return d && d->play(samples, rate, channels, bitsPerSample);
}

void RZLazyAudioDevice::pause()
{
    if (m_device)
        m_device->pause();
}

void RZLazyAudioDevice::resume()
{
    if (m_device)
        m_device->resume();
}

void RZLazyAudioDevice::stop()
{
    if (m_device)
        m_device->stop();
}

bool RZLazyAudioDevice::startRecording(double rate, int channels, int bitsPerSample)
{
    RZAudioDevice *d = device();
    return d && d->startRecording(rate, channels, bitsPerSample);
}

QByteArray RZLazyAudioDevice::stopRecording()
{
    return m_device ? m_device->stopRecording() : QByteArray();
}

double RZLazyAudioDevice::peakPower()
{
    return m_device ? m_device->peakPower() : -160.0;
}
