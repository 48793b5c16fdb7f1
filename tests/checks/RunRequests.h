#pragma once

#include "common/RunRequest.h"

namespace quorin::test {

// A run of the installation's role in the mode, which is all the checks ask of it.
inline common::RunRequest runRequest(common::Role role, common::Mode mode)
{
    common::RunRequest request;
    request.role = role;
    request.mode = mode;
    return request;
}

} // namespace quorin::test
