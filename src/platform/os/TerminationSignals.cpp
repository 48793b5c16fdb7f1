#include "platform/os/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quorin::os {
namespace {

std::atomic<bool> requested{false};
std::atomic<bool> released{false};
int signalPipe[2] = {-1, -1};

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Async-signal-safe.
void note()
{
    requested = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void onSignal(int)
{
    const int saved = errno;
    note();
    errno = saved;
}

void install(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

// Takes the signals as they come; once they are released, the first one that
// comes does what it does by default.
void takeSignals(sigset_t set)
{
    for (;;) {
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        int number = 0;
        if (sigwait(&set, &number) != 0)
            continue;
        if (!released) {
            note();
            continue;
        }
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(number);
    }
}

} // namespace

int catchTerminationSignals()
{
    // Blocked first: the thread that takes them starts with them blocked.
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("Не удалось создать канал для сигналов завершения.");
        std::thread(takeSignals, set).detach();
    }
    released = false;
    install(onSignal);
    return signalPipe[0];
}

bool terminationRequested()
{
    return requested;
}

void requestTermination()
{
    if (signalPipe[1] >= 0)
        note();
    else
        requested = true;
}

void keepTerminationSignals()
{
    if (signalPipe[0] < 0)
        return;
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != onSignal) {
            install(onSignal);
            return;
        }
    }
}

void releaseTerminationSignals()
{
    released = true;
    install(SIG_DFL);
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace quorin::os
