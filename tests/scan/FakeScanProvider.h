/*
 * Draws pages in memory in place of a real scanner, so that a test decides what is plugged in and
 * how a scan goes. Tests write the device list and the behaviour under one mutex; open() looks a
 * name up in that list and hands out a device that refers back to the provider. That device copies
 * the behaviour out in configure(), and readPage() works from the copy without a lock. configure()
 * has to come before the reads of each scan, as it loads the behaviour and sets the page count
 * back to zero.
 */
#pragma once

#include "scan/ScanProvider.h"

#include <QColor>
#include <QImage>

#include <atomic>
#include <mutex>

// A device layer of the test's making: the devices it lists can change
// between rounds; every device scans `pages` pages (grey or colour) and,
// with `failAfter` >= 0, fails like an unplugged scanner after that many.
// Each scan takes the behaviour set last.
class FakeScanProvider : public ledrin::ScanProvider {
public:
    struct Behaviour {
        int pages = 1;
        int failAfter = -1;
        QImage::Format format = QImage::Format_Grayscale8;
        QSize size = QSize(120, 160);
        int dpi = 100;
    };

    void setDevices(const QList<ledrin::ScanDeviceInfo> &devices)
    {
        std::lock_guard lock(m_mutex);
        m_devices = devices;
    }
    void setBehaviour(const Behaviour &behaviour)
    {
        std::lock_guard lock(m_mutex);
        m_behaviour = behaviour;
    }
    QList<ledrin::ScanDeviceInfo> devices(platform::Error *) override
    {
        std::lock_guard lock(m_mutex);
        return m_devices;
    }
    std::unique_ptr<ledrin::ScanDevice> open(const QString &name, platform::Error *error) override
    {
        std::lock_guard lock(m_mutex);
        for (const ledrin::ScanDeviceInfo &device : m_devices)
            if (device.name == name)
                return std::make_unique<Device>(*this);
        platform::Error::assign(error, ledrin::ScanProvider::error(NoSuchDevice));
        return nullptr;
    }

private:
    class Device : public ledrin::ScanDevice {
    public:
        explicit Device(FakeScanProvider &provider) : m_provider(provider) {}
        bool configure(const ledrin::ScanSettings &settings, platform::Error *) override
        {
            {
                // Held for the copy only. A setBehaviour() during a scan takes effect at the next
                // configure().
                std::lock_guard lock(m_provider.m_mutex);
                m_behaviour = m_provider.m_behaviour;
            }
            m_feeder = settings.feeder;
            m_read = 0;
            return true;
        }
        bool feedsPages() const override { return m_feeder; }
        PageResult readPage(QImage *page, platform::Error *error) override
        {
            // Tested before the page count: with 5 pages and failAfter 2, two reads give pages and
            // the third fails. 0 fails the first read, and -1 switches this off.
            if (m_behaviour.failAfter >= 0 && m_read >= m_behaviour.failAfter) {
                platform::Error::assign(error, ledrin::ScanProvider::error(ledrin::ScanProvider::ScanFailed,
                                                                   QStringLiteral("Error during device I/O")));
                return PageResult::Failed;
            }
            if (m_read >= m_behaviour.pages)
                return PageResult::NoMorePages;
            QImage image(m_behaviour.size, m_behaviour.format);
            image.fill(Qt::white);
            // A dark band whose place tells the pages apart, red on colour pages.
            const QColor band = m_behaviour.format == QImage::Format_Grayscale8 ? QColor(40, 40, 40) : QColor(200, 40, 40);
            // Page n, counted from 0, is dark in rows 10n to 10n + 7. In a picture 160 rows high,
            // page 16 and later would stay white.
            for (int y = 10 * m_read; y < 10 * m_read + 8 && y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixelColor(x, y, band);
            // Rounded to whole dots per metre: 100 dpi gives 3937.
            const int dpm = int(m_behaviour.dpi / 0.0254 + 0.5);
            image.setDotsPerMeterX(dpm);
            image.setDotsPerMeterY(dpm);
            *page = image;
            ++m_read;
            return PageResult::Page;
        }
        void cancel() override {}

    private:
        // Not owned: the provider must still exist when configure() runs.
        FakeScanProvider &m_provider;
        Behaviour m_behaviour;
        bool m_feeder = false;
        int m_read = 0;
    };

    std::mutex m_mutex;
    QList<ledrin::ScanDeviceInfo> m_devices;
    Behaviour m_behaviour;
};
