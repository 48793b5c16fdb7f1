#pragma once

namespace quorin::costing {

// DIAGS.STATUS of a secondary diagnosis, as both loaders write it.
enum class DiagStatus : int {
    complication = 22,
    accompanying = 23,
};

} // namespace quorin::costing
