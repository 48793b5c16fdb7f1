// A program that takes the termination signals, says "ready" and then, when
// a signal comes, does as its argument says:
//
//   termination_child unseen       never asks, as a program held in a driver
//   termination_child seen-ends    asks, then takes 8 s to end in order (0)
//   termination_child seen-hangs   asks, then never ends

#include "platform/os/TerminationSignals.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string how = argv[1];
    quorin::os::catchTerminationSignals();
    std::cout << "ready" << std::endl;
    if (how == "unseen")
        std::this_thread::sleep_for(600s);
    while (!quorin::os::terminationRequested())
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(how == "seen-ends" ? 8s : 600s);
    return 0;
}
