#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A sound: uncompressed samples with their format, read from AIFF or AIFF-C
// (uncompressed) files and given back as AIFF.
class KWPDFSound
{
public:
    using Ptr = std::shared_ptr<KWPDFSound>;

    // None when the file is not an AIFF the engine can read.
    static Ptr soundFromURL(const QString &path);
    static Ptr soundFromAIFFData(const QByteArray &aiff);
    // Raw big-endian signed samples, interleaved.
    static Ptr soundWithSamples(const QByteArray &samples, double rate, int channels, int bitsPerSample);
    ~KWPDFSound();

    double sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    int bitsPerSample() const { return m_bits; }
    QByteArray samples() const { return m_samples; }
    // The sound as AIFF data, readable by the platform's player.
    QByteArray audioData() const;
    // A private temporary AIFF file of the sound (made once).
    QString AIFFURL() const;

private:
    KWPDFSound() = default;
    double m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    QByteArray m_samples;
    mutable QString m_file;
};
