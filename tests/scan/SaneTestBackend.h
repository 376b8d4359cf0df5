#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <mutex>

// Points SANE at a configuration of the test's own naming only the "test"
// backend (two virtual devices "test:0" and "test:1", grey 8-bit, 50 dpi, a
// grid picture). Must run before the first SANE call of the process.
inline QString configureSaneTestBackend()
{
    static QString folder;
    static std::once_flag once;
    std::call_once(once, [] {
        // In the test program's own folder, which goes with it.
        folder = qEnvironmentVariable("LEDRIN_TEST_ROOT") + QStringLiteral("/sane");
        QDir().mkpath(folder);
        const auto write = [](const QString &path, const QByteArray &text) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(text);
        };
        write(folder + QStringLiteral("/dll.conf"), "test\n");
        write(folder + QStringLiteral("/test.conf"),
              "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50\ntest-picture \"Grid\"\n"
              "br_x 80.0\nbr_y 100.0\n");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder));
    });
    return folder;
}
