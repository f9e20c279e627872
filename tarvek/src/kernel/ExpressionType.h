#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

// Expression type masks (Part 1.104): a typed expression carries exactly one
// bit; a set of accepted or possible types is the union of several.
inline constexpr uint8_t kTypeUnknown = 0;
inline constexpr uint8_t kTypeBool = 1;
inline constexpr uint8_t kTypeInt = 2;
inline constexpr uint8_t kTypeDouble = 4;
inline constexpr uint8_t kTypeArray = 8;
inline constexpr uint8_t kTypeCollection = 16;
inline constexpr uint8_t kTypeFunction = 32;
inline constexpr uint8_t kTypeRange = 64;

// Common unions.
inline constexpr uint8_t kTypeScalar = kTypeBool | kTypeInt | kTypeDouble;  // 7
inline constexpr uint8_t kTypeNumeric = kTypeInt | kTypeDouble;             // 6
inline constexpr uint8_t kTypeBoolOrInt = kTypeBool | kTypeInt;             // 3

// The text of a type mask used in every type message: the words of the set
// bits in bit order, ", " between them and " or " before the last; "unknown"
// for 0. describeTypeMask(7) is "boolean, integer or double".
std::string describeTypeMask(uint8_t mask);

}  // namespace tarvek
