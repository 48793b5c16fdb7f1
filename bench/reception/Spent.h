#pragma once

// What a piece of the benchmark's work took.

#include <chrono>
#include <ctime>

namespace quorin::bench {

// The time that passed, and the processor time of the whole process (the
// embedded database engine works inside it), which other work on a shared
// machine changes far less than the time that passes.
struct Spent {
    double seconds = 0;
    double cpu = 0;
};

// Adds what its scope took to `total`.
class Timer {
public:
    explicit Timer(Spent& total) : total_(total), start_(Clock::now()), cpuStart_(std::clock()) {}
    ~Timer()
    {
        total_.seconds += std::chrono::duration<double>(Clock::now() - start_).count();
        total_.cpu += static_cast<double>(std::clock() - cpuStart_) / CLOCKS_PER_SEC;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    Spent& total_;
    Clock::time_point start_;
    std::clock_t cpuStart_;
};

} // namespace quorin::bench
