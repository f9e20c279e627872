#pragma once

#include <string>
#include <utility>

#include "api/qzbbapi.h"
#include "kernel/KernelError.h"

namespace tarvekblackbox {

// The error of the black-box solver: a QzBBErrorCode and the full message.
// It is a kind of the core's KernelError (the two interfaces share their
// codes), so the checks of the flat-interface frame serve both; the solve
// thread tells the two apart, since an error of the core solver inside a
// sub-problem is not one of the black-box solver's own.
class BlackboxException : public tarvek::KernelError {
public:
    BlackboxException(int code, std::string message) : KernelError(code, std::move(message)) {}
};

// Streams every argument into one message, as tarvek::kernelError does.
template <typename... Pieces>
BlackboxException blackboxException(int code, const Pieces&... pieces) {
    return BlackboxException(code, tarvek::kernelError(code, pieces...).message());
}

}  // namespace tarvekblackbox
