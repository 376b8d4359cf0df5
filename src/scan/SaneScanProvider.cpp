/*
 * Drives scanners through SANE and turns the raw frames they send into QImages. SaneScanProvider
 * lists devices and opens one by name; both first go through saneReady, which sets the shared
 * `sane` table that the rest of the code calls without checking. An opened device is configured,
 * then asked for pages one at a time: each page is started, read frame by frame into bytes, and
 * converted by frameImage. Cancelling sets a flag and interrupts SANE, and the page being read
 * then ends as a failure with the Cancelled code.
 */
#include "scan/SaneScanProvider.h"

#include "scan/SaneLibrary.h"
#include "scan/ScanLog.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace ledrin {

namespace {

// Set once SANE is loaded and initialised; every other call comes after.
const SaneLibrary *sane = nullptr;

// Needs `sane` to be set, so it may only be used after saneReady has returned true.
QString statusText(SANE_Status status)
{
    return QString::fromUtf8(sane->strstatus(status));
}

// The first call loads and initialises SANE while concurrent callers wait for it. Its result
// stands from then on, including a failure.
bool saneReady()
{
    static std::once_flag once;
    static bool ready = false;
    // Kept for the program's life: backends are loaded once, and sane_exit
    // while another thread still lists devices would pull them away.
    std::call_once(once, [] {
        const SaneLibrary *library = SaneLibrary::shared();
        SANE_Int version = 0;
        ready = library && library->init(&version, nullptr) == SANE_STATUS_GOOD;
        // Assigned only after a successful sane_init, so a true result from saneReady means that
        // `sane` is not null.
        if (ready)
            sane = library;
    });
    return ready;
}

// One open scanner. It owns the SANE handle, ending any scan in progress and closing the handle
// when destroyed.
class SaneDevice : public ScanDevice {
public:
    explicit SaneDevice(SANE_Handle handle) : m_handle(handle) {}
    ~SaneDevice() override
    {
        sane->cancel(m_handle);
        sane->close(m_handle);
    }

    // Applies the settings as far as the device offers them: an option that is absent, inactive or
    // not settable is skipped, and the call still returns true. It also resets the cancel flag and
    // the page state, so it comes before the first readPage of a scan.
    bool configure(const ScanSettings &settings, platform::Error *error) override
    {
        Q_UNUSED(error);
        m_feeder = false;
        m_lineart = false;
        m_cancelled.store(false);
        m_started = false;
        setBool(SANE_NAME_PREVIEW, settings.preview);
        // In SANE, setting one option may change which others are active or what they allow. Every
        // setter here therefore looks its option up afresh instead of keeping an index or
        // descriptor from before.
        setMode(settings.mode);
        setNumber(SANE_NAME_SCAN_RESOLUTION, settings.resolution);
        if (!settings.area.isEmpty()) {
            setNumber(SANE_NAME_SCAN_TL_X, settings.area.left());
            setNumber(SANE_NAME_SCAN_TL_Y, settings.area.top());
            setNumber(SANE_NAME_SCAN_BR_X, settings.area.right());
            setNumber(SANE_NAME_SCAN_BR_Y, settings.area.bottom());
        } else {
            // The whole bed: each corner as far as the device allows.
            setToLimit(SANE_NAME_SCAN_TL_X, false);
            setToLimit(SANE_NAME_SCAN_TL_Y, false);
            setToLimit(SANE_NAME_SCAN_BR_X, true);
            setToLimit(SANE_NAME_SCAN_BR_Y, true);
        }
        // A preview uses the flatbed even when the feeder is asked for. m_feeder becomes true only
        // if the device accepted a feeder source, since readPage relies on it to tell the end of
        // the stack from an error.
        if (settings.feeder && !settings.preview)
            m_feeder = setSourceToFeeder();
        else
            setSourceToFlatbed();
        // The resolution is read back because a device may settle on another value than the one
        // requested. The requested one serves only when the device reports none.
        const double dpi = number(SANE_NAME_SCAN_RESOLUTION);
        m_dpi = dpi > 0 ? dpi : settings.resolution;
        return true;
    }

    bool feedsPages() const override { return m_feeder; }

    // Reads one page, which may take several frames: three-pass colour arrives as separate red,
    // green and blue frames, and the loop runs until SANE marks one as the last. `page` is written
    // only on success.
    PageResult readPage(QImage *page, platform::Error *error) override
    {
        QImage image;
        for (;;) {
            if (m_cancelled.load())
                return fail(error, ScanProvider::Cancelled, {});
            const SANE_Status started = sane->start(m_handle);
            // An empty feeder is the normal end only after something has been scanned. On the
            // first start it falls through to the ScanFailed case below, so the user learns that
            // no paper was loaded.
            if (started == SANE_STATUS_NO_DOCS && m_feeder && m_started)
                return PageResult::NoMorePages;
            if (started == SANE_STATUS_CANCELLED)
                return fail(error, ScanProvider::Cancelled, {});
            if (started != SANE_STATUS_GOOD)
                return fail(error, ScanProvider::ScanFailed, statusText(started));
            m_started = true;
            SANE_Parameters p;
            if (sane->getParameters(m_handle, &p) != SANE_STATUS_GOOD)
                return fail(error, ScanProvider::ScanFailed, {});
            QByteArray bytes;
            const SANE_Status read = readFrame(p, &bytes);
            // End of frame is the successful outcome of readFrame; each other status means the
            // frame is incomplete.
            if (read != SANE_STATUS_EOF)
                return fail(error, read == SANE_STATUS_CANCELLED ? ScanProvider::Cancelled : ScanProvider::ScanFailed,
                            statusText(read));
            SaneScanProvider::Frame format = SaneScanProvider::Frame::Grey;
            switch (p.format) {
            case SANE_FRAME_GRAY: format = SaneScanProvider::Frame::Grey; break;
            case SANE_FRAME_RGB: format = SaneScanProvider::Frame::RGB; break;
            case SANE_FRAME_RED: format = SaneScanProvider::Frame::Red; break;
            case SANE_FRAME_GREEN: format = SaneScanProvider::Frame::Green; break;
            case SANE_FRAME_BLUE: format = SaneScanProvider::Frame::Blue; break;
            default: return fail(error, ScanProvider::ScanFailed, QStringLiteral("frame format %1").arg(p.format));
            }
            // The image so far goes in and comes back with this frame added, which is how the
            // three colour passes meet in one bitmap.
            image = SaneScanProvider::frameImage(format, p.depth, p.pixels_per_line, p.bytes_per_line, bytes, image);
            if (image.isNull())
                return fail(error, ScanProvider::ScanFailed, QStringLiteral("unusable frame"));
            if (p.last_frame)
                break;
        }
        // Only for a device that had to scan grey in place of line art. An image that is already 1
        // bit deep is left as it is.
        if (m_lineart && image.depth() > 1)
            image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        // QImage stores dots per metre, and an inch is 0.0254 m: 300 dpi becomes 11811.
        const int dpm = int(std::lround(m_dpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        *page = image;
        // On the flatbed this ends the scan after its single page. With a feeder the scan is left
        // open, so the next sane_start goes on to the next sheet.
        if (!m_feeder)
            sane->cancel(m_handle);
        return PageResult::Page;
    }

    // The flag is set before SANE is interrupted, so a read that breaks off because of this call
    // already finds it set. It stays set until the next configure, and readPage refuses to start
    // meanwhile.
    void cancel() override
    {
        m_cancelled.store(true);
        sane->cancel(m_handle);
    }

private:
    // Common exit for failures: it ends the scan in SANE and fills in the error. A cancel request
    // overrides the given code, because an interrupted backend may report some other status.
    PageResult fail(platform::Error *error, ScanProvider::ErrorCode code, const QString &reason)
    {
        sane->cancel(m_handle);
        platform::Error::assign(error, ScanProvider::error(m_cancelled.load() ? ScanProvider::Cancelled : code, reason));
        return PageResult::Failed;
    }

    // Collects one frame's bytes and returns the status that ended the reading. That is never
    // SANE_STATUS_GOOD: EOF stands for a complete frame, the rest for failures.
    SANE_Status readFrame(const SANE_Parameters &p, QByteArray *bytes)
    {
        if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0)
            return SANE_STATUS_INVAL;
        // The pixel limit expressed in bytes. At 2480 pixels and 7440 bytes a line, 80645 lines
        // are allowed, or 599998800 bytes.
        const qint64 limit = SaneScanProvider::MaxPixels / std::max(1, p.pixels_per_line) * p.bytes_per_line;
        // SANE gives -1 lines when the height is not known beforehand. Nothing is reserved then,
        // and the check in the loop alone bounds the size.
        if (p.lines > 0) {
            const qint64 expected = qint64(p.lines) * p.bytes_per_line;
            if (expected > limit)
                return SANE_STATUS_NO_MEM;
            bytes->reserve(int(expected));
        }
        SANE_Byte buffer[32 * 1024];
        for (;;) {
            SANE_Int length = 0;
            const SANE_Status status = sane->read(m_handle, buffer, sizeof buffer, &length);
            if (status != SANE_STATUS_GOOD)
                return status;
            // Tested before appending, since a backend may send more than it announced.
            if (qint64(bytes->size()) + length > limit)
                return SANE_STATUS_NO_MEM;
            bytes->append(reinterpret_cast<const char *>(buffer), length);
        }
    }

    // Index and descriptor of the option named `name`, when active and settable.
    int option(const char *name, const SANE_Option_Descriptor **descriptor) const
    {
        // Option 0 of a SANE device holds the number of options, itself included, so the search
        // starts at 1.
        SANE_Int count = 0;
        if (sane->controlOption(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = sane->getOptionDescriptor(m_handle, i);
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)
                && SANE_OPTION_IS_SETTABLE(d->cap)) {
                *descriptor = d;
                return i;
            }
        }
        // The descriptor is left untouched here, so callers must test the index before using it.
        return -1;
    }

    void setBool(const char *name, bool on)
    {
        const SANE_Option_Descriptor *d = nullptr;
        const int i = option(name, &d);
        if (i < 0 || d->type != SANE_TYPE_BOOL)
            return;
        SANE_Bool value = on ? SANE_TRUE : SANE_FALSE;
        sane->controlOption(m_handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
    }

    void setNumber(const char *name, double value)
    {
        const SANE_Option_Descriptor *d = nullptr;
        const int i = option(name, &d);
        // The device reads a whole SANE_Word from the address given, so smaller options are not
        // touched.
        if (i < 0 || d->size < SANE_Int(sizeof(SANE_Word)))
            return;
        SANE_Word word = 0;
        // Integer options get the nearest whole number, 299.6 becoming 300. Fixed-point ones carry
        // 16 fractional bits, so 25.5 is sent as 1671168.
        if (d->type == SANE_TYPE_INT)
            word = SANE_Int(std::lround(value));
        else if (d->type == SANE_TYPE_FIXED)
            word = SANE_FIX(value);
        else
            return;
        sane->controlOption(m_handle, i, SANE_ACTION_SET_VALUE, &word, nullptr);
    }

    // Returns 0 when the option is missing, unreadable or not numeric, which configure takes as
    // "not known".
    double number(const char *name) const
    {
        const SANE_Option_Descriptor *d = nullptr;
        const int i = option(name, &d);
        SANE_Word word = 0;
        if (i < 0 || d->size < SANE_Int(sizeof(SANE_Word))
            || sane->controlOption(m_handle, i, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
            return 0;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : d->type == SANE_TYPE_INT ? double(word) : 0;
    }

    void setToLimit(const char *name, bool high)
    {
        const SANE_Option_Descriptor *d = nullptr;
        const int i = option(name, &d);
        if (i < 0 || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
            return;
        // The range bounds are already in the option's own integer or fixed-point form, so they go
        // back without conversion.
        SANE_Word word = high ? d->constraint.range->max : d->constraint.range->min;
        sane->controlOption(m_handle, i, SANE_ACTION_SET_VALUE, &word, nullptr);
    }

    // Lists the strings a device accepts for an option, in the device's order. `index` is set even
    // when the list comes back empty, and is -1 if there is no such option.
    QStringList choices(const char *name, int *index) const
    {
        const SANE_Option_Descriptor *d = nullptr;
        *index = option(name, &d);
        QStringList list;
        if (*index < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return list;
        for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s)
            list << QString::fromUtf8(*s);
        return list;
    }

    bool setString(int index, const QString &value)
    {
        QByteArray bytes = value.toUtf8();
        const SANE_Option_Descriptor *d = sane->getOptionDescriptor(m_handle, index);
        // The extra byte is for the terminating zero, which SANE counts in the option's size.
        if (!d || bytes.size() + 1 > d->size)
            return false;
        // SANE may write the value it really chose back into this buffer, so the buffer must have
        // the option's full size, not just the text's length.
        bytes.resize(d->size, '\0');
        return sane->controlOption(m_handle, index, SANE_ACTION_SET_VALUE, bytes.data(), nullptr) == SANE_STATUS_GOOD;
    }

    void setMode(ScanSettings::Mode mode)
    {
        int index = -1;
        const QStringList modes = choices(SANE_NAME_SCAN_MODE, &index);
        // Tries the wanted names in order of preference and returns the device's own spelling,
        // because that is the string the device will recognise.
        const auto pick = [&modes](const QStringList &wanted) {
            for (const QString &w : wanted)
                for (const QString &m : modes)
                    if (m.compare(w, Qt::CaseInsensitive) == 0)
                        return m;
            return QString();
        };
        QString value;
        if (mode == ScanSettings::Mode::Colour)
            value = pick({QStringLiteral(SANE_VALUE_SCAN_MODE_COLOR), QStringLiteral("Colour")});
        else if (mode == ScanSettings::Mode::Lineart)
            value = pick({QStringLiteral(SANE_VALUE_SCAN_MODE_LINEART), QStringLiteral("Black & White")});
        // A device without line art scans grey, made 1 bit here.
        if (value.isEmpty() && mode != ScanSettings::Mode::Colour) {
            // Grey requests arrive here as well, since no value has been picked for them yet. If
            // no grey mode is found either, the device keeps its present mode.
            value = pick({QStringLiteral(SANE_VALUE_SCAN_MODE_GRAY), QStringLiteral("Grey")});
            m_lineart = mode == ScanSettings::Mode::Lineart;
        }
        if (!value.isEmpty())
            setString(index, value);
        // Grey and colour at 8 bits, where the device offers a choice.
        if (mode != ScanSettings::Mode::Lineart)
            setNumber(SANE_NAME_BIT_DEPTH, 8);
    }

    // Takes the first source whose name mentions a feeder, such as "ADF Duplex". False means that
    // there is none or that the device refused it.
    bool setSourceToFeeder()
    {
        int index = -1;
        for (const QString &source : choices(SANE_NAME_SCAN_SOURCE, &index))
            if (source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive)
                || source.contains(QLatin1String("ADF"), Qt::CaseInsensitive))
                return setString(index, source);
        return false;
    }

    // If no source is called a flatbed, the device's present source stays.
    void setSourceToFlatbed()
    {
        int index = -1;
        const QStringList sources = choices(SANE_NAME_SCAN_SOURCE, &index);
        for (const QString &source : sources)
            if (source.contains(QLatin1String("Flatbed"), Qt::CaseInsensitive)) {
                setString(index, source);
                return;
            }
    }

    SANE_Handle m_handle;
    std::atomic<bool> m_cancelled{false};
    bool m_feeder = false;
    bool m_lineart = false;
    // True once a frame has been started since the last configure.
    bool m_started = false;
    // Resolution in effect, stamped on every page as its physical scale.
    double m_dpi = 0;
};

} // namespace

SaneScanProvider::SaneScanProvider() = default;
SaneScanProvider::~SaneScanProvider() = default;

// An empty list without an error means that no scanner was found; with an error, the question
// itself failed.
QList<ScanDeviceInfo> SaneScanProvider::devices(platform::Error *error)
{
    QList<ScanDeviceInfo> list;
    if (!saneReady()) {
        platform::Error::assign(error, ScanProvider::error(OpenFailed, QStringLiteral("sane_init")));
        return list;
    }
    const SANE_Device **devices = nullptr;
    // SANE_FALSE asks for network scanners too, not just local ones.
    const SANE_Status status = sane->getDevices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        platform::Error::assign(error, ScanProvider::error(OpenFailed, statusText(status)));
        return list;
    }
    for (const SANE_Device **d = devices; d && *d; ++d) {
        if (!(*d)->name)
            continue;
        // The strings belong to SANE and may go with the next listing, so they are copied; absent
        // ones become null strings.
        const auto text = [](const char *s) { return s ? QString::fromUtf8(s) : QString(); };
        list.append({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
    }
    return list;
}

std::unique_ptr<ScanDevice> SaneScanProvider::open(const QString &name, platform::Error *error)
{
    if (!saneReady()) {
        platform::Error::assign(error, ScanProvider::error(OpenFailed, QStringLiteral("sane_init")));
        return nullptr;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane->open(name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD || !handle) {
        ScanLog(QStringLiteral("sane_open %1: %2").arg(name, statusText(status)));
        // SANE reports an unknown device name as an invalid argument, hence the separate code.
        platform::Error::assign(error, ScanProvider::error(status == SANE_STATUS_INVAL ? NoSuchDevice : OpenFailed,
                                                           statusText(status)));
        return nullptr;
    }
    return std::make_unique<SaneDevice>(handle);
}

// Checks that the sizes agree, then builds the bitmap for the frame's kind. `into` matters only
// for the single-colour passes.
QImage SaneScanProvider::frameImage(Frame format, int depth, int pixelsPerLine, int bytesPerLine,
                                    const QByteArray &bytes, QImage into)
{
    if (pixelsPerLine <= 0 || bytesPerLine <= 0 || (depth != 1 && depth != 8 && depth != 16))
        return {};
    const int samples = format == Frame::RGB ? 3 : 1;
    const qint64 bitsPerLine = qint64(pixelsPerLine) * samples * depth;
    // Rows may be padded but not too short. A 1-bit row of 2481 pixels needs 311 bytes.
    if ((bitsPerLine + 7) / 8 > bytesPerLine)
        return {};
    // The height follows from the bytes received, not from what was announced. A partial last row
    // is dropped: 1000 bytes at 300 a line make 3 rows.
    const qint64 lines = bytes.size() / bytesPerLine;
    if (lines <= 0 || lines * pixelsPerLine > MaxPixels)
        return {};
    const int w = pixelsPerLine, h = int(lines);
    const auto row = [&bytes, bytesPerLine](int y) {
        return reinterpret_cast<const uchar *>(bytes.constData()) + qint64(y) * bytesPerLine;
    };
    // The high byte of a 16-bit sample in the machine's order, as SANE sends it.
    const auto sample = [depth](const uchar *line, int i) -> uchar {
        if (depth == 8)
            return line[i];
        if (depth == 16) {
            quint16 v;
            // Copied rather than read through a pointer, as a row need not be aligned for 16-bit
            // access. A sample of 0xABCD yields 0xAB.
            std::memcpy(&v, line + 2 * i, 2);
            return uchar(v >> 8);
        }
        return (line[i / 8] & (0x80 >> (i % 8))) ? 255 : 0; // 1-bit colour: set is full intensity
    };
    if (format == Frame::Grey) {
        if (depth == 1) {
            QImage image(w, h, QImage::Format_Mono);
            // In SANE's 1-bit grey a set bit is black. Giving index 1 that colour lets the bits be
            // copied unchanged.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            // Copied row by row because QImage aligns its lines to 4 bytes, while SANE's line
            // length may differ.
            for (int y = 0; y < h; ++y)
                std::memcpy(image.scanLine(y), row(y), size_t((w + 7) / 8));
            return image;
        }
        QImage image(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            uchar *out = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = sample(row(y), x);
        }
        return image;
    }
    if (format == Frame::RGB) {
        QImage image(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            uchar *out = image.scanLine(y);
            // Counts samples, not pixels: both sides hold red, green and blue in turn.
            for (int x = 0; x < w * 3; ++x)
                out[x] = sample(row(y), x);
        }
        return image;
    }
    // One colour of three passes.
    if (into.isNull() || into.size() != QSize(w, h) || into.format() != QImage::Format_RGB888) {
        into = QImage(w, h, QImage::Format_RGB888);
        into.fill(Qt::black);
    }
    // Offset of this colour within a pixel's three bytes: green of pixel 5 goes to byte 16, and
    // the other two channels keep what earlier passes wrote.
    const int channel = format == Frame::Red ? 0 : format == Frame::Green ? 1 : 2;
    for (int y = 0; y < h; ++y) {
        uchar *out = into.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[3 * x + channel] = sample(row(y), x);
    }
    return into;
}

} // namespace ledrin
