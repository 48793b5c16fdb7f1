/*
 * Builds the records that the registry tests write, and supplies both sides of their text
 * comparison. The builders return fresh values, so a test changes a few fields of its own copy
 * before handing it to the writer. elementText turns an XML node into lines, and expectedElement
 * returns a named section of the fixture file, which is parsed once on first use. Both end every
 * line with a newline, so their results can be compared directly.
 */
#include "RegistrySamples.h"

#include "platform/xml/IndentedWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace quorin::exchange::samples {

RegistryContext fundForming()
{
    RegistryContext c;
    c.role = common::Role::Fund;
    c.mode = common::Mode::Form;
    c.runPayKind = common::PaymentKind::Oms;
    c.yearText = "2021";
    c.month = 5;
    c.lpuMcod = "370001";
    c.calcVersions = "1.0.56/2021.05";
    c.writtenOn = DateTime::fromDate(2021, 6, 7);
    // Each row holds a policy code, a region and the SMO, ST_OKATO and SMO_OGRN expected for them.
    // InsurerOfACase reaches the second row by code 2779 and the third by region 1145.
    c.insurers = {
        {"2778", "1137", "37001", "37000", "1027739008440"},
        {"2779", "1137", "37002", "37000", "1043700122454"},
        {"", "1145", "45005", "45000", "1027700186062"},
    };
    return c;
}

RegistryContext hospitalForming()
{
    RegistryContext c = fundForming();
    c.role = common::Role::Hospital;
    c.outOfTerritory = true;
    return c;
}

PairHeader mainHeader()
{
    PairHeader h;
    h.persFileName = "LM370001S45001_2105101";
    h.caseFileName = "HM370001S45001_2105101";
    h.schetCode = 12;
    h.schetNumber = "7";
    h.schetDate = DateTime::fromDate(2021, 6, 1);
    h.year = 2021;
    h.month = 5;
    return h;
}

PairHeader oncoHeader()
{
    PairHeader h = mainHeader();
    h.persFileName = "LCM370001S45001_2105101";
    h.caseFileName = "CM370001S45001_2105101";
    return h;
}

WardStay plainStay(std::int64_t id, std::int64_t nomMtl)
{
    WardStay s;
    s.id = id;
    s.nomMtl = nomMtl;
    s.vidmtl = 0;
    s.oplat = common::PaymentKind::Oms;
    s.extren = 0;
    s.podr = 3701;
    s.prFed = 29;
    s.profilBed = 12;
    s.startd = DateTime::fromDate(2021, 5, 3);
    s.startdT = "09:05";
    s.finish = DateTime::fromDate(2021, 5, 12);
    s.finishT = "14:00";
    s.kdoms = 9;
    s.firstDiag = "I20.0";
    s.stacDiag = "I20.0 ";
    s.kodMes = "st13.002";
    s.ksgId = "13002";
    s.ksgCodeKind = "0";
    s.kz = 1.12;
    s.kz2 = 1;
    s.baseCost = 24322.6;
    s.koefDiff = 1.105;
    s.urKoef = 0.95;
    s.kashMes = 1;
    s.rslt = 101;
    s.ishod = 101;
    s.prvs = 76;
    s.versSpec = "V021";
    s.iddokt = " 12345678901 ";
    s.tarif = 28601.25;
    // Raw money counts ten-thousandths: 286012500 is 28601.25, the same amount as tarif above.
    // ocncost and costSf start out equal, so a test that must tell them apart changes one.
    s.ocncost = Money::fromRaw(286012500);
    s.costSf = Money::fromRaw(286012500);
    s.onechCost = Money::fromRaw(12000000);
    s.costRmis = Money::fromRaw(286012500);
    return s;
}

RegistryCase plainCase(std::int64_t idIll)
{
    RegistryCase c;
    c.idIll = idIll;
    c.idPac = std::to_string(idIll);
    c.stacType = common::StacType::RoundTheClock;
    c.payKind = common::PaymentKind::Oms;
    c.family = "ИВАНОВ";
    c.name = "ПЁТР";
    c.father = "СЕРГЕЕВИЧ";
    c.pol = 1;
    c.dr = DateTime::fromDate(1956, 11, 20);
    c.fDocs = 14;
    c.dSeria = "24 05";
    c.dNomber = "123456";
    c.okatog = "24401000000 ";
    c.prNov = 1;
    c.vpolis = 3;
    c.number = "3755310829000123 ";
    c.enp = "3755310829000123";
    c.polis = "2778";
    c.polObl = "1137";
    c.novor = 0;
    c.vozrast = 64;
    c.vozrastm = 774;
    c.idcase = idIll;
    c.forPom = 3;
    c.podr = 3701;
    c.nomib = " 1234/21 ";
    c.inStac = DateTime::fromDate(2021, 5, 3);
    c.inStacT = "09:05";
    c.outStac = DateTime::fromDate(2021, 5, 12);
    c.outStacT = "14:00";
    c.kdmtl = 9;
    c.rslt = 101;
    c.ishod = 101;
    c.osSluch = 0;
    c.mtlcostmtl = 28601.25;
    // Stay ids append the stay's number to the case's: case 507 gets 5071, and its further stays
    // are 5072 and 5073.
    c.stays = {plainStay(idIll * 10 + 1, 1)};
    return c;
}

std::string elementText(const xml::Node& element, const std::vector<std::string>& leaveOut)
{
    std::vector<std::string> lines;
    xml::xmlNodeToLines(lines, "", {element});
    // A left-out child is recognised by its opening line and skipped to its
    // closing line at the same indent.
    std::string text;
    std::string skipUntil;
    for (const std::string& line : lines) {
        if (!skipUntil.empty()) {
            if (line == skipUntil)
                skipUntil.clear();
            continue;
        }
        const std::size_t indent = line.find_first_not_of(' ');
        // The character after the name is part of the match, so leaving out SL keeps SL_ID and
        // Z_SL. Every line is tested, so a name is dropped at any depth.
        const auto opens = [&](const std::string& name) {
            return line.compare(indent, name.size() + 2, "<" + name + ">") == 0 ||
                   line.compare(indent, name.size() + 2, "<" + name + " ") == 0 ||
                   line.compare(indent, name.size() + 3, "<" + name + "/>") == 0;
        };
        const auto left = std::find_if(leaveOut.begin(), leaveOut.end(), opens);
        if (left != leaveOut.end()) {
            // An element that opens and closes on one line is dropped alone; waiting for a closing
            // line would swallow what follows it. The saved indent keeps a deeper element of the
            // same name from ending the skip early.
            if (line.find("</" + *left + ">") == std::string::npos && line.find("/>") == std::string::npos)
                skipUntil = line.substr(0, indent) + "</" + *left + ">";
            continue;
        }
        text += line + "\n";
    }
    return text;
}

std::string expectedElement(const std::string& name)
{
    static const std::map<std::string, std::string> sections = [] {
        std::map<std::string, std::string> out;
        std::istringstream in(test::readFile(test::sourceDir() / "tests/fixtures/exchange/registry-elements.txt"));
        std::string line;
        // Pointers to std::map values stay valid as keys are added, so this can point at the
        // section being filled. It is null until the first heading, and lines before that are
        // ignored.
        std::string* current = nullptr;
        while (std::getline(in, line)) {
            // Three characters on each side frame the name, so the seven characters of "== x =="
            // give "x". A heading seen twice continues the same section.
            if (line.rfind("== ", 0) == 0 && line.size() > 6 && line.compare(line.size() - 3, 3, " ==") == 0)
                current = &out[line.substr(3, line.size() - 6)];
            else if (current && !line.empty() && line[0] != '#')
                *current += line + "\n";
        }
        return out;
    }();
    const auto it = sections.find(name);
    if (it == sections.end()) {
        ADD_FAILURE() << "no expected element " << name;
        return {};
    }
    return it->second;
}

} // namespace quorin::exchange::samples
