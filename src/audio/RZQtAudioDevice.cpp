/*
 * Plays and records sound through Qt Multimedia, with native 16-bit samples on the device side and
 * big-endian ones on the caller's. Playback reads from m_playing while m_sink runs; recording
 * gathers in m_recorded until stopRecording converts and returns it. Starting either one first
 * stops its own earlier run.
 */
#include "audio/RZQtAudioDevice.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Big-endian signed samples of any width to native 16-bit ones.
QByteArray toNative16(const QByteArray &samples, int bitsPerSample)
{
    // At least one byte per step, so the loop always advances. Wider samples keep their two top
    // bytes: 24-bit 12 34 56 becomes 0x1234. The 8-bit value 64 becomes 16384.
    const int width = std::max(1, bitsPerSample / 8);
    QByteArray out;
    out.reserve(samples.size() / width * 2);
    for (qsizetype i = 0; i + width <= samples.size(); i += width) {
        qint16 v;
        if (width == 1)
            v = qint16(qint8(samples[i]) * 256);
        else
            v = qint16((quint8(samples[i]) << 8) | quint8(samples[i + 1]));
        out.append(reinterpret_cast<const char *>(&v), 2);
    }
    return out;
}

QAudioFormat formatFor(double rate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(int(rate));
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

RZQtAudioDevice::RZQtAudioDevice() = default;
RZQtAudioDevice::~RZQtAudioDevice()
{
    // m_playing is declared after m_sink and would be destroyed first, so the sink reading from it
    // is stopped here.
    stop();
    stopRecording();
}

bool RZQtAudioDevice::play(const QByteArray &samples, double rate, int channels, int bitsPerSample)
{
    // This also closes m_playing, as QBuffer ignores setData while it is open.
    stop();
    if (samples.isEmpty() || rate <= 0 || channels <= 0)
        return false;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return false;
    m_playing.setData(toNative16(samples, bitsPerSample));
    m_playing.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(output, formatFor(rate, channels));
    m_sink->start(&m_playing);
    return m_sink->error() == QAudio::NoError;
}

void RZQtAudioDevice::pause()
{
    if (m_sink)
        m_sink->suspend();
}

void RZQtAudioDevice::resume()
{
    if (m_sink)
        m_sink->resume();
}

void RZQtAudioDevice::stop()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_playing.close();
}

bool RZQtAudioDevice::startRecording(double rate, int channels, int bitsPerSample)
{
    stopRecording();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull() || rate <= 0 || channels <= 0)
        return false;
    m_channels = channels;
    m_bits = bitsPerSample;
    m_recorded.clear();
    m_peak = 0;
    m_source = std::make_unique<QAudioSource>(input, formatFor(rate, channels));
    m_input = m_source->start();
    if (!m_input) {
        m_source.reset();
        return false;
    }
    QObject::connect(m_input, &QIODevice::readyRead, m_input, [this] {
        const QByteArray chunk = m_input->readAll();
        const auto *v = reinterpret_cast<const qint16 *>(chunk.constData());
        // Only the first channel of each frame is measured. Widening to int matters for -32768,
        // whose absolute value does not fit in 16 bits.
        for (qsizetype i = 0; i < chunk.size() / 2; i += m_channels)
            m_peak = std::max(m_peak, std::abs(int(v[i])));
        m_recorded.append(chunk);
    });
    return true;
}

QByteArray RZQtAudioDevice::stopRecording()
{
    if (!m_source)
        return {};
    // Takes what arrived since the last readyRead, which must happen before the source is stopped
    // and deleted.
    if (m_input)
        m_recorded.append(m_input->readAll());
    m_source->stop();
    m_source.reset();
    m_input = nullptr;
    // Native 16-bit to big-endian samples of the asked width.
    const int width = std::max(1, m_bits / 8);
    QByteArray out;
    const auto *v = reinterpret_cast<const qint16 *>(m_recorded.constData());
    // Sample 0x1234 becomes 12 at 8 bits, 12 34 at 16 and 12 34 00 at 24.
    for (qsizetype i = 0; i < m_recorded.size() / 2; ++i) {
        const quint16 s = quint16(v[i]);
        out.append(char(s >> 8));
        for (int b = 1; b < width; ++b)
            out.append(b == 1 ? char(s & 0xff) : char(0));
    }
    m_recorded.clear();
    return out;
}

double RZQtAudioDevice::peakPower()
{
    // Reading resets the peak, so each call covers the time since the last one. A peak of 16384
    // gives about -6 dB; zero has no logarithm and gets -160.
    const int peak = std::exchange(m_peak, 0);
    return peak <= 0 ? -160.0 : 20.0 * std::log10(peak / 32768.0);
}

// What the shell calls once it loaded this library: the machine's audio device.
extern "C" Q_DECL_EXPORT RZAudioDevice *ledrin_audio_device()
{
    return new RZQtAudioDevice;
}
