#pragma once

#include "scan/ScanProvider.h"

#include <QByteArray>

namespace ledrin {

// Scanners through SANE (libsane): every backend its configuration names,
// local and networked. Frames of any format SANE hands out become bitmaps:
// 1-bit and 8-bit grey stay so, 16-bit samples keep their high byte,
// three-pass colour is put together.
class SaneScanProvider : public ScanProvider {
public:
    SaneScanProvider();
    ~SaneScanProvider() override;
    QList<ScanDeviceInfo> devices(platform::Error *error) override;
    std::unique_ptr<ScanDevice> open(const QString &name, platform::Error *error) override;

    // Largest page accepted from a backend, in pixels.
    static constexpr qint64 MaxPixels = 200LL * 1000 * 1000;

    // SANE's frame formats, for frameImage.
    enum class Frame { Grey, RGB, Red, Green, Blue };
    // One frame's bytes (rows of `bytesPerLine`, `pixelsPerLine` used) as
    // a bitmap; null when the sizes do not fit together. Three-pass colour
    // passes each frame with `into` holding the colour image so far.
    static QImage frameImage(Frame format, int depth, int pixelsPerLine, int bytesPerLine, const QByteArray &bytes,
                             QImage into = {});
};

} // namespace ledrin
