#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/Exc.h"

namespace mipsolver::test {

// The code of the Exc that action raises, 0 when it returns; the number of
// trace records goes to *records when asked for.
inline int32_t CodeOf(const std::function<void()>& action, size_t* records = nullptr) {
    try {
        action();
    } catch (const Exc& error) {
        if (records) *records = TraceRecordCount(&error);
        return error.code;
    }
    return 0;
}

}  // namespace mipsolver::test
