// A main with a QGuiApplication only, offscreen, and private runtime,
// configuration and data folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // Declared before the application, so it is destroyed after it and the folders last as long as
    // the application does.
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    for (const char *sub : {"runtime", "config", "data", "cache"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder open to its owner only.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The environment must be complete before the QGuiApplication below is constructed, since its
    // constructor picks the platform plugin from QT_QPA_PLATFORM.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
