// registry_package [options] [CASES] FOLDER: writes a hospital's month of
// CASES cases (default 5,000) into FOLDER, as reception_bench generates it:
// its XML registry packages, or with --format dbf its DBF package of
// round-the-clock care.
//   --mcod CODE       the sending hospital's registry code (default 370001)
//   --first N         the number of the month's first case (default 1)
//   --identity FILE   also the identity database's answers for its persons
//   --central FILE    also the central segment's answers for its
//                     out-of-territory persons

#include "DbfMonth.h"
#include "IdentificationAnswers.h"
#include "RegistryPackage.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: registry_package [--format xml|dbf] [--mcod CODE] [--first N] [--identity FILE] "
                         "[--central FILE] [CASES] FOLDER\n");
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quorin::bench;
    try {
        std::size_t cases = 5000;
        bool dbf = false;
        PackageSender sender;
        std::optional<std::string> identity, central;
        std::vector<std::string> rest;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " wants a value");
                return argv[++i];
            };
            if (arg == "--format") {
                const std::string format = value();
                if (format != "xml" && format != "dbf")
                    throw std::invalid_argument("--format is xml or dbf");
                dbf = format == "dbf";
            } else if (arg == "--mcod") {
                sender.mcod = std::stoi(value());
            } else if (arg == "--first") {
                sender.firstCase = std::stoul(value());
            } else if (arg == "--identity") {
                identity = value();
            } else if (arg == "--central") {
                central = value();
            } else if (arg.starts_with("--")) {
                throw std::invalid_argument("unknown option " + arg);
            } else {
                rest.push_back(arg);
            }
        }
        if (rest.size() == 2)
            cases = std::stoul(rest[0]);
        else if (rest.size() != 1) {
            usage();
            return 2;
        }
        const std::string folder = rest.back();
        const auto size = dbf ? writeDbfPackage(folder, cases, sender) : writeRegistryPackage(folder, cases, sender);
        if (identity || central) {
            const Month month = makeMonth(cases, dbf, sender);
            if (identity)
                writeIdentityAnswers(*identity, month, sender.mcod);
            if (central)
                writeCentralAnswers(*central, month);
        }
        std::printf("%zu cases, %zu stays (%zu priced with the stay before them), %zu services, %zu representatives, "
                    "%zu cases with a deliberate defect\n",
                    size.cases, size.stays, size.pricedWithEarlierStay, size.services, size.representatives,
                    size.defects);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registry_package: %s\n", e.what());
        return 1;
    }
}
