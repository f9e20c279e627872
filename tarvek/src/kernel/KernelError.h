#pragma once

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <utility>

#include "api/qzapi.h"

namespace tarvek {

// The exception of the core: a QzErrorCode and the full message. Thrown by
// value everywhere; copied to carry a worker thread's error to the solving
// thread. Every flat function turns it into one call of the exception callback.
class KernelError : public std::exception {
public:
    KernelError(int code, std::string message) : code_(code), message_(std::move(message)) {}

    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The node of the search's graph whose evaluation failed, -1 when none:
    // the solve names the model expression it states before the error
    // leaves (a node index means nothing to the caller).
    int32_t node() const noexcept { return node_; }
    void setNode(uint32_t node) noexcept { node_ = static_cast<int32_t>(node); }

private:
    int code_;
    std::string message_;
    int32_t node_ = -1;
};

// Streams every argument into one message: kernelError(QZ_ERROR_MODEL, "Index ", i, " is out of bound.").
template <typename... Pieces>
KernelError kernelError(int code, const Pieces&... pieces) {
    std::ostringstream text;
    (text << ... << pieces);
    return KernelError(code, text.str());
}

// The API error of an index outside [0, count): "<name> with index <index>
// does not exist. " followed by the allowed range, or by "The collection is
// empty." when count is 0.
KernelError indexError(const char* name, int64_t index, uint64_t count);

}  // namespace tarvek
