#pragma once

// The version of this library as the version functions and texts give it.

// The platform the library is built for and the copyright notice; macros, so
// that the banner and the version text can be literals.
#define TARVEK_PLATFORM_NAME "Linux64"
#define TARVEK_COPYRIGHT_NOTICE "Copyright (C) 2017 the Tarvek authors."

namespace tarvek {

inline constexpr int kMajorVersion = 7;
inline constexpr int kMinorVersion = 0;
// yyyymmdd.
inline constexpr int kBuildDate = 20170728;
// Major version times ten plus minor version.
inline constexpr int kVersionCode = kMajorVersion * 10 + kMinorVersion;

// "7.0.20170728-Linux64".
inline constexpr const char* kVersionText = "7.0.20170728-" TARVEK_PLATFORM_NAME;
inline constexpr const char* kPlatformText = TARVEK_PLATFORM_NAME;
inline constexpr const char* kCopyrightText = TARVEK_COPYRIGHT_NOTICE;

}  // namespace tarvek
