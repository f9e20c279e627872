#pragma once

// The version of this library as the version texts give it.

// The platform the library is built for; a macro, so that the texts can be
// literals.
#define TARVEK_PLATFORM_NAME "Linux64"

namespace tarvek {

// "7.0.20170728-Linux64".
inline constexpr const char* kVersionText = "7.0.20170728-" TARVEK_PLATFORM_NAME;

}  // namespace tarvek
