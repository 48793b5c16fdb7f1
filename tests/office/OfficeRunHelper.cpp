// Starts an office, tells the test its process group and instance name on
// standard output, then ends as the first argument says.

#include "platform/office/Office.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string how = argv[1];
    quorin::office::Office office;
    auto workbook = office.create();
    workbook.sheet(0).setValue(1, 1, "1");
    std::cout << office.processGroup() << ' ' << office.instanceName() << std::endl;

    if (how == "abort")
        std::abort();
    if (how == "kill")
        std::raise(SIGKILL);
    if (how == "exit")
        std::exit(3); // no destructors of local objects
    return 0;         // the office object goes out of scope
}
