#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes to; -1 while no object listens.
int pipeEnds[2] = {-1, -1};

// Whether the program is launching, and the signal written to the pipe at
// launch that no event loop has read yet (0: none); whether any signal came,
// and whether the program is ending for one.
volatile std::sig_atomic_t launching = 0;
volatile std::sig_atomic_t unanswered = 0;
std::atomic<bool> anyReceived{false};
std::atomic<bool> answering{false};
volatile std::sig_atomic_t ending = 0;

void setDisposition(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

extern "C" void onSignal(int signal)
{
    // Only what a signal handler may do: a write and a timer, errno left as
    // it was.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    anyReceived.store(true, std::memory_order_relaxed);
    (void)!::write(pipeEnds[1], &number, 1);
    if (launching) {
        unanswered = signal;
        ::alarm(TerminationSignals::answerAtLaunchSeconds);
    }
    errno = saved;
}

// The launch did not answer the signal in time: it ends the program as it
// would have without a handler.
extern "C" void onUnanswered(int)
{
    // Ending, what was left under way held the end past its bound.
    if (ending)
        ::_exit(0);
    const int signal = unanswered;
    if (!launching || signal == 0)
        return;
    setDisposition(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    for (const int signal : Handled)
        setDisposition(signal, onSignal);
    setDisposition(SIGALRM, onUnanswered);
    // A reader gone from a pipe we write to (the launcher that started us
    // and read our log went away) fails that write; it does not end the
    // program with the user's work in it.
    ::signal(SIGPIPE, SIG_IGN);
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    answering = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    answering = false;
    setLaunching(false);
    ending = 0;
    anyReceived = false;
    for (const int signal : Handled)
        setDisposition(signal, SIG_DFL);
    setDisposition(SIGALRM, SIG_DFL);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::setLaunching(bool on)
{
    if (!m_notifier)
        return;
    launching = on ? 1 : 0;
    // Past the launch the event loop answers what is left in the pipe.
    if (!on) {
        unanswered = 0;
        ::alarm(0);
    }
}

bool TerminationSignals::received()
{
    return anyReceived.load(std::memory_order_relaxed);
}

bool TerminationSignals::isAnswering()
{
    return answering.load();
}

void TerminationSignals::setEnding()
{
    if (!m_notifier)
        return;
    launching = 0;
    unanswered = 0;
    ending = 1;
    ::alarm(answerAtLaunchSeconds);
}

void TerminationSignals::readPipe()
{
    // Answered: the launch's timer has nothing left to end.
    unanswered = 0;
    ::alarm(0);
    unsigned char number = 0;
    int last = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
        last = number;
    if (last != 0)
        emit quitRequested(last);
}

} // namespace platform
