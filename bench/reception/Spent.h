#pragma once

// What a piece of the benchmark's work took.

#include <chrono>
#include <ctime>

#include <sys/resource.h>

namespace quorin::bench {

// The time that passed, and the processor time of the whole process (the
// embedded database engine works inside it, and the kernel's work for its
// forced writes counts in it), which other work on a shared machine changes
// far less than the time that passes. The processor time of the child
// processes (the run's spreadsheet office) is apart: it counts once a child
// has ended within the piece of work.
struct Spent {
    double seconds = 0;
    double cpu = 0;
    double children = 0;
};

// The processor time, user and system, of the children that have ended.
inline double childrenCpu()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Adds what its scope took to `total`.
class Timer {
public:
    explicit Timer(Spent& total)
        : total_(total), start_(Clock::now()), cpuStart_(std::clock()), childrenStart_(childrenCpu())
    {
    }
    ~Timer()
    {
        total_.seconds += std::chrono::duration<double>(Clock::now() - start_).count();
        total_.cpu += static_cast<double>(std::clock() - cpuStart_) / CLOCKS_PER_SEC;
        total_.children += childrenCpu() - childrenStart_;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    Spent& total_;
    Clock::time_point start_;
    std::clock_t cpuStart_;
    double childrenStart_;
};

} // namespace quorin::bench
