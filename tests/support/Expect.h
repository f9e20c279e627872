#pragma once

#include <string>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"

namespace tarvek::testing {

// Runs f and expects a KernelError with exactly this code and message.
template <typename F>
void expectKernelError(F&& f, int code, const std::string& message) {
    try {
        f();
    } catch (const KernelError& error) {
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.message(), message);
        return;
    }
    ADD_FAILURE() << "no KernelError, expected \"" << message << "\"";
}

}  // namespace tarvek::testing
