#pragma once

#include <QByteArray>
#include <QString>

namespace ledrin {

// The samples of an uncompressed WAV file (PCM of 8 to 32 bits), turned
// into the big-endian signed samples the audio output takes.
class OCRWaveFile
{
public:
    QByteArray samples;
    double rate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isValid() const { return rate > 0 && channels > 0 && bitsPerSample > 0; }

    // Invalid when the data is not a WAV file of that kind.
    static OCRWaveFile fromData(const QByteArray &data);
    static OCRWaveFile fromFile(const QString &path);
};

} // namespace ledrin
