/*
 * Parses AIFF and uncompressed AIFF-C bytes into a format plus big-endian samples, and writes them
 * back as plain AIFF. Loading from a path goes through the data parser, which ends in
 * soundWithSamples, where the object is filled in. After that only the remembered path m_file
 * changes, when AIFFURL writes the sound into a temporary folder shared by the process. That file
 * goes when the object does.
 */
#include "kwpdf/KWPDFSound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {
constexpr qint64 MaxSound = qint64(512) << 20;

// Ten bytes hold a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa with its
// integer bit stored. For 44100 the exponent is 0x400E (16398) and the mantissa 0xAC44 shifted
// left by 48; ldexp scales by 16398 - 16383 - 63 = -48, which gives 44100.
double fromExtended(const uchar *p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    quint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0;
    // Infinity and NaN share this exponent. NaN fails the parser's rate > 0 test, so such a sound
    // is refused.
    if (exponent == 0x7FFF)
        return NAN;
    const double v = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -v : v;
}

void toExtended(double v, uchar *p)
{
    std::memset(p, 0, 10);
    if (!(v > 0) || !std::isfinite(v))
        return;
    int exp = 0;
    const double m = std::frexp(v, &exp);   // v = m * 2^exp, 0.5 <= m < 1
    // frexp's mantissa is below 1 and the format's is at least 1, hence the exponent less one:
    // 44100 is 0.6729 * 2^16, stored as 15 + 16383.
    const int e = exp - 1 + 16383;
    const quint64 mantissa = quint64(std::ldexp(m, 64));
    p[0] = uchar((e >> 8) & 0x7F);
    p[1] = uchar(e & 0xFF);
    for (int i = 0; i < 8; ++i)
        p[2 + i] = uchar(mantissa >> (56 - 8 * i));
}

// The folder is made at the first call and removed with its contents when statics are destroyed.
// The lock keeps two threads from both making it.
QString soundFolder()
{
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> dir;
    QMutexLocker lock(&mutex);
    if (!dir)
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kwpdf-sound-XXXXXX"));
    return dir->isValid() ? dir->path() : QString();
}
} // namespace

KWPDFSound::~KWPDFSound()
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

KWPDFSound::Ptr KWPDFSound::soundFromURL(const QString &path)
{
    QFile f(path);
    // A device or a FIFO is never read: the read would wait, or never end.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > MaxSound)
        return nullptr;
    return soundFromAIFFData(f.readAll());
}

KWPDFSound::Ptr KWPDFSound::soundFromAIFFData(const QByteArray &aiff)
{
    const auto *d = reinterpret_cast<const uchar *>(aiff.constData());
    const qint64 n = aiff.size();
    if (n < 12 || std::memcmp(d, "FORM", 4) != 0)
        return nullptr;
    const bool aifc = std::memcmp(d + 8, "AIFC", 4) == 0;
    if (!aifc && std::memcmp(d + 8, "AIFF", 4) != 0)
        return nullptr;
    int channels = 0, bits = 0;
    double rate = 0;
    bool littleEndian = false, haveComm = false;
    QByteArray samples;
    qint64 frames = 0;
    qint64 pos = 12;
    // The FORM size leaves out its own 8-byte header; the minimum keeps an overstated size from
    // leading past the data.
    const qint64 end = std::min<qint64>(n, 8 + qint64(qFromBigEndian<quint32>(d + 4)));
    while (pos + 8 <= end) {
        const uchar *chunk = d + pos;
        const qint64 size = qFromBigEndian<quint32>(chunk + 4);
        if (size > end - pos - 8)
            return nullptr;
        const uchar *body = chunk + 8;
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            if (size < 18)
                return nullptr;
            channels = qFromBigEndian<quint16>(body);
            frames = qFromBigEndian<quint32>(body + 2);
            bits = qFromBigEndian<qint16>(body + 6);
            rate = fromExtended(body + 8);
            // AIFF-C puts a four-byte compression type after the 18 common bytes, so 22 are
            // needed.
            if (aifc) {
                if (size < 22)
                    return nullptr;
                if (std::memcmp(body + 18, "sowt", 4) == 0)
                    littleEndian = true;
                else if (std::memcmp(body + 18, "NONE", 4) != 0 && std::memcmp(body + 18, "twos", 4) != 0)
                    return nullptr;   // compressed sound is not read
            }
            haveComm = true;
        } else if (std::memcmp(chunk, "SSND", 4) == 0) {
            if (size < 8)
                return nullptr;
            // Two four-byte fields, offset and block size, come before the sound data; the offset
            // then skips that many bytes more.
            const qint64 offset = qFromBigEndian<quint32>(body);
            if (offset > size - 8)
                return nullptr;
            samples = QByteArray(reinterpret_cast<const char *>(body + 8 + offset), qsizetype(size - 8 - offset));
        }
        // Chunks are padded to an even length that their size does not count: a size of 5 advances
        // 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    if (!haveComm || channels < 1 || channels > 32 || bits < 1 || bits > 32 || !(rate > 0) || rate > 1e7)
        return nullptr;
    const int bytes = (bits + 7) / 8;
    // Checked after the loop, as COMM may follow SSND. In 64 bits the product cannot overflow: it
    // stays below 2^32 * 32 * 4 = 2^39.
    const qint64 wanted = frames * channels * bytes;
    if (wanted > samples.size())
        return nullptr;
    samples.truncate(qsizetype(wanted));
    // Samples are kept big-endian, so "sowt" data is swapped sample by sample; single bytes have
    // no order.
    if (littleEndian && bytes > 1)
        for (qsizetype i = 0; i + bytes <= samples.size(); i += bytes)
            std::reverse(samples.begin() + i, samples.begin() + i + bytes);
    return soundWithSamples(samples, rate, channels, bits);
}

KWPDFSound::Ptr KWPDFSound::soundWithSamples(const QByteArray &samples, double rate, int channels, int bitsPerSample)
{
    if (!(rate > 0) || !std::isfinite(rate) || channels < 1 || channels > 32 || bitsPerSample < 1 || bitsPerSample > 32)
        return nullptr;
    Ptr sound(new KWPDFSound());
    sound->m_rate = rate;
    sound->m_channels = channels;
    sound->m_bits = bitsPerSample;
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo, 4 bytes a frame, keep 8.
    const int frameBytes = channels * ((bitsPerSample + 7) / 8);
    sound->m_samples = samples.left(samples.size() - samples.size() % frameBytes);
    return sound;
}

QByteArray KWPDFSound::audioData() const
{
    const int bytes = (m_bits + 7) / 8;
    const quint32 frames = quint32(m_samples.size() / (m_channels * bytes));
    QByteArray out("FORM\0\0\0\0AIFFCOMM\0\0\0\x12", 20);
    uchar comm[18];
    qToBigEndian<quint16>(quint16(m_channels), comm);
    qToBigEndian<quint32>(frames, comm + 2);
    qToBigEndian<quint16>(quint16(m_bits), comm + 6);
    toExtended(m_rate, comm + 8);
    out.append(reinterpret_cast<const char *>(comm), 18);
    // The last 8 bytes stay zero as offset and block size, which is why the chunk size is the
    // samples plus 8.
    uchar ssnd[16] = {'S', 'S', 'N', 'D'};
    qToBigEndian<quint32>(quint32(m_samples.size() + 8), ssnd + 4);
    out.append(reinterpret_cast<const char *>(ssnd), 16);
    out.append(m_samples);
    if (m_samples.size() & 1)
        out.append('\0');
    // Filled in last, so that the size covers the pad byte too.
    qToBigEndian<quint32>(quint32(out.size() - 8), reinterpret_cast<uchar *>(out.data()) + 4);
    return out;
}

QString KWPDFSound::AIFFURL() const
{
    // A file deleted from outside is written again, under a new number.
    if (!m_file.isEmpty() && QFile::exists(m_file))
        return m_file;
    const QString folder = soundFolder();
    if (folder.isEmpty())
        return {};
    static QAtomicInt counter;
    const QString path = QStringLiteral("%1/sound-%2.aiff").arg(folder).arg(counter.fetchAndAddRelaxed(1));
    QFile f(path);
    const QByteArray data = audioData();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    m_file = path;
    return path;
}
