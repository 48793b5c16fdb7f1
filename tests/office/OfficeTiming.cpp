// Measures what a run pays for spreadsheets: starting the office, and opening,
// reading 1,000 cells of and saving a small workbook.

#include "platform/office/Office.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using Clock = std::chrono::steady_clock;

// Reads the clock at the call, so main stores a step's figure before it resets t for the next
// step.
static double ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

int main()
{
    namespace fs = std::filesystem;
    using namespace quorin::office;
    const fs::path dir = fs::temp_directory_path() / ("quorin-office-timing-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    auto t = Clock::now();
    // The constructor waits until the office answers or throws, so the whole start falls into this
    // figure.
    Office office;
    std::printf("start office:               %8.1f ms\n", ms(t));
    {
        // The scope ends this workbook before the rounds open the same file for writing.
        auto book = office.create();
        auto sheet = book.sheet(0);
        for (int r = 1; r <= 100; ++r)
            for (int c = 1; c <= 10; ++c)
                sheet.setValue(r, c, std::to_string(r * 100 + c) + ".5");
        book.saveAs(dir / "small.xls");
    }
    for (int round = 0; round < 3; ++round) {
        t = Clock::now();
        auto book = office.open(dir / "small.xls");
        const double open = ms(t);
        auto sheet = book.sheet(0);
        t = Clock::now();
        const auto cells = sheet.texts(cellRange(1, 1, 100, 10));
        const double bulk = ms(t);
        t = Clock::now();
        // The sum uses the texts just read and is printed at the end of the round. With values
        // from 101.5 to 10010.5 it comes to 90 * 5 + 900 * 6 + 10 * 7 = 5920 characters.
        std::size_t chars = 0;
        for (int r = 1; r <= 100; ++r)
            for (int c = 1; c <= 10; ++c)
                chars += sheet.text(r, c).size();
        const double single = ms(t);
        t = Clock::now();
        book.save();
        const double save = ms(t);
        t = Clock::now();
        book.close();
        const double close = ms(t);
        std::printf("round %d: open %6.1f ms, read 1000 cells in one range %6.1f ms, one by one %7.1f ms, "
                    "save .xls %6.1f ms, close %5.1f ms (%zu/%zu chars)\n",
                    round + 1, open, bulk, single, save, close, cells.size() * cells[0].size(), chars);
    }
    t = Clock::now();
    office.quit();
    std::printf("quit office:                %8.1f ms\n", ms(t));
    // Goes after quit, when the office no longer holds anything in the folder.
    fs::remove_all(dir);
    return 0;
}
