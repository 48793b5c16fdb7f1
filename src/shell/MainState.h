#pragma once

#include "common/RunRequest.h"
#include "platform/db/Row.h"
#include "platform/os/IniFile.h"
#include "shell/HospitalList.h"

#include <memory>
#include <vector>

namespace quorin::shell {

// What the main window holds apart from its widgets: the user's choices as
// the request of the next run, the hospital list, the marks of the fund's
// batch and the settings file. The window keeps the choices in step with its
// controls and shows what a run changed in them.
struct MainState {
    common::RunRequest choices;

    bool diagnosticMode = false;
    MarkedLpus markedLpus;
    bool multiSelect = false;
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

    std::unique_ptr<os::IniFile> iniFile;
};

} // namespace quorin::shell
