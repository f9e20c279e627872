#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel/KernelError.h"

namespace tarvek {

// Runs the body and expects it to throw a KernelError with this code and message.
inline void expectKernelError(int code, const std::string& message, const std::function<void()>& body) {
    try {
        body();
        ADD_FAILURE() << "no KernelError, expected: " << message;
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

}  // namespace tarvek
