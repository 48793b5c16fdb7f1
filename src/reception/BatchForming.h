#pragma once

#include "platform/db/Row.h"
#include "reception/MainButton.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorin::reception {

// What the fund's batch forming takes besides the run's context.
struct UploadBatch {
    // The marked hospitals' ids as texts, in the list's order (text order:
    // "10" before "9").
    std::vector<std::string> markedLpus;
    // The work folder of the forming runs, emptied before and after each, and
    // the folder that receives the packages.
    std::filesystem::path workDir;
    std::filesystem::path uploadDir;
    // The hospital list's row of a hospital, for the run's act; none when the
    // list does not hold it.
    std::function<std::optional<db::Row>(std::int64_t id)> hospitalRow;
};

// "Выгрузить всех" at the fund: for each marked hospital and each of the
// payment kinds ОМС, ВМП and Реабилитация with accepted registries in the
// chosen month, a forming run in the work folder (the exchange set-up of the
// batch, then receiveReport), whose packages for the insurers and the fund
// are copied into the upload folder; a package already there is kept. Only
// the population halves whose boxes are ticked are formed (batchRun is set
// while it works). Refuses, with a box, when no box is ticked or no hospital
// is marked, and when the acts database cannot be reached. The request is
// left as the last hospital and kind left it: the mode "Сформировать" and the
// work folder once a run took place. An exception of a run ends the batch
// there; the work folder then keeps that run's files.
void btnUPLClick(ReceptionContext& ctx, const UploadBatch& batch,
                 const MainButtonHooks& hooks = MainButtonHooks::standard());

} // namespace quorin::reception
