#include "platform/os/TerminationSignals.h"

#include "platform/os/LastWords.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quorin::os {
namespace {

using Clock = std::chrono::steady_clock;

// After a signal the program has this long to show that it ends in order,
// and this long to end.
constexpr auto seenWithin = std::chrono::seconds(5);
constexpr auto endedWithin = std::chrono::seconds(30);

std::atomic<bool> requested{false};
std::atomic<bool> seen{false};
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

// The signal's default action, from the thread that took it: the process
// ends as killed by it.
[[noreturn]] void endAsKilled(int number)
{
    writeLastWords();
    static constexpr char text[] = "quorin: сигнал завершения не принят вовремя, программа прервана\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    install(SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

// The next signal, 0 when none came; while a request is watched the wait
// is short, so that its deadline is looked at.
int nextSignal(const sigset_t& set, bool watching)
{
    int number = 0;
    if (!watching)
        return sigwait(&set, &number) == 0 ? number : 0;
    const timespec moment{0, 100'000'000};
    number = sigtimedwait(&set, nullptr, &moment);
    return number > 0 ? number : 0;
}

// Takes the signals as they come and watches that the first one is honoured
// in time; once they are released, the first one that comes does what it
// does by default.
void takeSignals(sigset_t set)
{
    bool watching = false;
    Clock::time_point since; // when the watched request came
    int first = SIGTERM;
    for (;;) {
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        if (released)
            watching = false;
        if (watching && Clock::now() - since > (seen ? endedWithin : seenWithin))
            endAsKilled(first);
        const int number = nextSignal(set, watching);
        if (number == 0)
            continue;
        if (!released) {
            note();
            if (!watching) {
                watching = true;
                since = Clock::now();
                first = number;
            }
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
    if (!requested)
        return false;
    seen = true;
    return true;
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
