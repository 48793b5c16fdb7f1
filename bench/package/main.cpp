// registry_package [CASES] FOLDER: writes a hospital's XML registry package of
// CASES cases (default 5,000) into FOLDER, as reception_bench generates it.

#include "RegistryPackage.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    try {
        std::size_t cases = 5000;
        std::string folder;
        if (argc == 3) {
            cases = std::stoul(argv[1]);
            folder = argv[2];
        } else if (argc == 2) {
            folder = argv[1];
        } else {
            std::fprintf(stderr, "usage: registry_package [CASES] FOLDER\n");
            return 2;
        }
        const auto size = quorin::bench::writeRegistryPackage(folder, cases);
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
