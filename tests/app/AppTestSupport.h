#pragma once

#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace apptest {

// Everything written to standard error while it lives goes to a file.
class StderrCapture {
public:
    StderrCapture() : m_file(ledrintest::makeTempDir(QStringLiteral("stderr")) + QStringLiteral("/stderr.txt"))
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(qPrintable(m_file), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    // Stops capturing and answers what was written.
    QString text()
    {
        restore();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_file;
    int m_saved = -1;
};

// Records every alert and answers it with its first button; the test main's
// responder comes back afterwards.
struct RecordedAlerts {
    RecordedAlerts()
    {
        platform::Alert::setResponder([this](const platform::Alert &a) {
            alerts.push_back(a);
            return 0;
        });
    }
    ~RecordedAlerts()
    {
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    }
    std::vector<platform::Alert> alerts;
};

// Answers every sheet through `answer` and counts them; the responder found
// comes back afterwards.
struct AnsweredSheets {
    explicit AnsweredSheets(std::function<int(QDialog *)> answer = [](QDialog *) { return int(QDialog::Rejected); })
        : m_previous(platform::Sheet::responder())
    {
        platform::Sheet::setResponder([this, answer](QDialog *d) {
            ++count;
            return answer(d);
        });
    }
    ~AnsweredSheets() { platform::Sheet::setResponder(m_previous); }
    int count = 0;

private:
    platform::Sheet::Responder m_previous;
};

// A store of user defaults of its own, empty at first.
inline std::unique_ptr<platform::UserDefaults> freshDefaults()
{
    static int serial = 0;
    return std::make_unique<platform::UserDefaults>(QStringLiteral("apptest-%1-%2")
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(++serial));
}

} // namespace apptest
