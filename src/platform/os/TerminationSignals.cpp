#include "platform/os/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quorin::os {
namespace {

std::atomic<bool> requested{false};
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    requested = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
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

} // namespace

int catchTerminationSignals()
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("Не удалось создать канал для сигналов завершения.");
    install(onSignal);
    return signalPipe[0];
}

bool terminationRequested()
{
    return requested;
}

void keepTerminationSignals()
{
    if (signalPipe[0] < 0)
        return;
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
    install(SIG_DFL);
}

} // namespace quorin::os
