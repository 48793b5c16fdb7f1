#pragma once

// A hospital's registry loaded from a received package into a fresh
// expertise database, and the output of that registry for its recipients.

#include "ImportFixture.h"
#include "exchange/RegistryOutput.h"
#include "platform/zip/Archive.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::test {

struct OutputFixture : ImportFixture {
    std::filesystem::path work = dir.path() / "work";
    std::filesystem::path temp = work / "temp";

    // The first insurer's case and oncology case, the second insurer's case,
    // an out-of-territory case; a hospital forming.
    OutputFixture()
    {
        request.role = common::Role::Hospital;
        request.mode = common::Mode::Form;
        package.recipients = {insurerRecipient(1), insurerRecipient(2), fundRecipient()};
        auto& first = package.recipients[0];
        first.main.cases = {packageCase("P1", "ИВАНОВ")};
        richen(first.main.cases[0]);
        first.onco->cases = {packageCase("P3", "КУЗНЕЦОВ")};
        first.onco->cases[0].stays[0].stacDiag = "C34.1";
        first.onco->cases[0].stays[0].dsOnk = 0;
        auto& second = package.recipients[1].main;
        second.cases = {packageCase("P2", "ПЕТРОВА")};
        second.cases[0].smo = "45002";
        auto& inog = package.recipients[2].main;
        inog.cases = {packageCase("P9", "СИДОРОВ")};
        inog.cases[0].smo = "45005";
        inog.cases[0].smoOk = "45000";
    }

    // A second stay merged into the first, diagnoses, an operation with a
    // service, a medicine.
    static void richen(exchange::RegistryCase& c)
    {
        auto& stay = c.stays[0];
        stay.diagnoses = {{23, "E11.9", "st36.001"}, {22, "J18.0", ""}};
        stay.medicines.push_back(
            {1, 2, 3, 4, 0.5, 5, 10.0, DateTime::fromDate(2021, 3, 4), DateTime::fromDate(2021, 3, 5)});
        exchange::Operation op;
        op.id = 1;
        op.uslug = "A16.12.004";
        op.diagUsl = "I20.0";
        op.dateOper = DateTime::fromDate(2021, 3, 4);
        op.timeOper = "10:30";
        op.multi = 1;
        op.cost = Money::fromRubles(500);
        op.prvs = 76;
        op.iddokt = "12345678901";
        exchange::Service service;
        service.id = 1;
        service.dokaz = DateTime::fromDate(2021, 3, 5);
        service.uslug = "B01.015.001";
        service.kolvo = 2;
        stay.serviceRows.push_back({op, service});
        c.diagnoses = {{13, "I10", ""}};
    }

    // Unpacks the package and loads both halves (the XML import fills
    // `patients` and the registry numbers); the reference files of the
    // sender lie in the work folder.
    void receive()
    {
        package.unpack(work, exchange);
        load(exchange::PopulationHalf::Local);
        exchange.halfHasData = false;
        load(exchange::PopulationHalf::Inog);
        writeFile(temp / ("EMP_LIST_" + std::to_string(packageMcod) + ".XML"), "<EMP_LIST/>");
        writeFile(temp / "holding.xml", "<HOLDING/>");
    }

    exchange::RegistryOutput output()
    {
        exchange::RegistryOutput out{request, exchange, ui};
        out.expertise = tr.get();
        out.acts = acts;
        out.actsDbOn = acts != nullptr;
        out.calcVersions = "2.0.1/2021.03";
        out.now = [] { return DateTime::fromDateTime(2021, 4, 5, 10, 15, 20); };
        return out;
    }

    // The three recipients' packages, as the distribution asks for them.
    std::vector<std::optional<std::filesystem::path>> formAll()
    {
        auto out = output();
        std::vector<std::optional<std::filesystem::path>> packages;
        packages.push_back(exchange::splitDbfByInsurer(out, "2778"));
        packages.push_back(exchange::splitDbfByInsurer(out, "2779"));
        packages.push_back(exchange::buildInsurerRegistry(out, " and (s.pol_obl<>1137)", exchange::PopulationHalf::Inog));
        return packages;
    }

    // The names in a package, and its files unpacked into `into`.
    static std::vector<std::string> unzip(const std::filesystem::path& package, const std::filesystem::path& into)
    {
        const zip::Archive archive = zip::Archive::open(package);
        std::vector<std::string> names;
        std::vector<std::size_t> all;
        for (const auto& entry : archive.entries()) {
            names.push_back(entry.name);
            all.push_back(entry.index);
        }
        std::filesystem::create_directories(into);
        archive.extract(all, into);
        return names;
    }

    std::vector<std::string> filesIn(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace quorin::test
