#pragma once

#include <cstddef>
#include <string_view>

namespace tarvek {

// The edit distance (Levenshtein) of two names, letters compared without
// case, so that a name typed with the wrong capitals is the closest: what the
// refusals of an unknown name use to say which one was meant.
size_t nameDistance(std::string_view a, std::string_view b);

}  // namespace tarvek
