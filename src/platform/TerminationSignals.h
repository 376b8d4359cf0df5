#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP, which would end the program on the spot (in
// the middle of a save, or with a helper program's work folder still on
// disk), become a request to quit that the main thread's event loop
// delivers: the handler only writes the signal's number into a pipe, so
// whatever runs goes on to its end first. While one of these objects lives
// it answers those signals for the whole process (one at a time); when it
// goes they end the program again.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or the handlers could not be set up: the signals
    // then keep their usual effect.
    bool isInstalled() const { return m_notifier != nullptr; }

    // While the program launches, its main thread opens the files it was
    // given before any event loop runs, and a file may take minutes (or
    // the reading wait on something that never comes): a signal that no
    // event loop answers within answerAtLaunchSeconds then ends the program,
    // as it would without this handler. Nothing the user did is lost yet; a
    // question the opening asks runs an event loop, which answers at once.
    static constexpr unsigned answerAtLaunchSeconds = 5;
    void setLaunching(bool launching);

    // Whether one of those signals has come since this object was made,
    // answered or not: long work on the main thread (opening a file) asks
    // this now and then and stops, so that the signal is answered soon.
    // Safe from any thread.
    static bool received();
    // Whether one of these objects answers the signals now (the program
    // would otherwise end on the spot). Safe from any thread.
    static bool isAnswering();

    // The program ends for a signal, what the user did kept: work still
    // under way on other threads is waited for at most answerAtLaunchSeconds
    // more (a read that never comes back would hold the end for good), then
    // the program ends as it would have, with status 0.
    void setEnding();

signals:
    void quitRequested(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
