#pragma once

#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Row.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "shell/common/HospitalList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorin::shell {

// What the main window holds for the runs, apart from its widgets: the user's
// choices, the role, the reporting period, the hospital list, the expertise
// database with its transaction, and the settings file. The window keeps this
// in step with its controls; the runs read and (where they must) change it,
// and the window shows the changes.
struct MainState {
    // Choices of the window.
    int monthIndex = 0;        // cbMonth position 0-11
    std::string yearText;      // seYear's text
    int payKindIndex = 0;      // cbVidOp position; the payment kind is this + 1
    int stacIndex = 0;         // rgStac position; the hospital type is this + 1
    int mode = 0;              // rgps: 0 "Принять", 1 "Сформировать"
    DateTime receptionDate;    // deDQuorin
    std::string folder;        // the folder list's current folder, full path without a trailing separator
    bool minimiseDuringRun = false; // cbWind
    bool operAnaliz = false;        // ch_OperAnaliz ticked
    bool cbMest = false;
    bool cbInog = false;

    int payKind = 1; // PaymentKind of the window (set by the user's choice, the settings and the runs)
    int whoDetail = 1; // Role
    bool mainButtonOffered = false;  // who = "lpu": the main button instead of the combined report
    bool diagnosticMode = false;

    std::int64_t curLpuId = 0;
    MarkedLpus markedLpus;
    bool multiSelect = false;
    DateTime dPS; // reporting period, set when a run starts
    DateTime dPP;
    bool formCreated = false;

    // The hospital list of the chosen month and its current row.
    std::vector<db::Row> hospitals;
    int currentHospital = -1; // index into hospitals; -1 when the list is closed or empty
    const db::Row* hospitalRow() const
    {
        return currentHospital >= 0 && currentHospital < static_cast<int>(hospitals.size())
                   ? &hospitals[static_cast<size_t>(currentHospital)]
                   : nullptr;
    }

    // Version texts and facts of the start.
    std::string programVersion;
    std::string versionLine;
    std::string excelTemplateDir;
    std::string computerName; // upper-cased

    // The expertise database and its one transaction; the settings file.
    std::unique_ptr<db::Connection> ibdb;
    std::unique_ptr<db::Transaction> ibtr;
    std::string ibdbPath; // IBDBase
    std::unique_ptr<os::IniFile> iniFile;

    int month() const { return monthIndex + 1; }
    int stacType() const { return stacIndex + 1; }
};

} // namespace quorin::shell
