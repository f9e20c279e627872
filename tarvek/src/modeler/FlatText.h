#pragma once

#include <string>

#include "modeler/VString.h"

namespace tarvek::qzp {

// A text of the flat interface by its two-call protocol: the first call
// without a buffer gives the length, the second fills a buffer of that
// length. `call(buffer, size)` makes one call.
template <class Call>
std::string flatString(Call call) {
    int n = call(nullptr, 0);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n), '\0');
    call(text.data(), n);
    return text;
}

// The same text as a new QZP string.
template <class Call>
VString* flatText(ModuleRegistry& runtime, Call call) {
    return VString::make(runtime, flatString(call));
}

}  // namespace tarvek::qzp
