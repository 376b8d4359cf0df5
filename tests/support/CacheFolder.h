#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QtGlobal>

namespace ledrintest {

// Points the user's cache folder elsewhere for as long as it lives (the
// test mode's own folder ignores the variable, so the mode is off meanwhile).
class CacheFolder
{
public:
    explicit CacheFolder(const QByteArray &path)
        : m_before(qgetenv("XDG_CACHE_HOME")), m_was(qEnvironmentVariableIsSet("XDG_CACHE_HOME")),
          m_testMode(QStandardPaths::isTestModeEnabled())
    {
        qputenv("XDG_CACHE_HOME", path);
        QStandardPaths::setTestModeEnabled(false);
    }
    ~CacheFolder()
    {
        QStandardPaths::setTestModeEnabled(m_testMode);
        if (m_was)
            qputenv("XDG_CACHE_HOME", m_before);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    CacheFolder(const CacheFolder &) = delete;
    CacheFolder &operator=(const CacheFolder &) = delete;

private:
    QByteArray m_before;
    bool m_was;
    bool m_testMode;
};

} // namespace ledrintest
