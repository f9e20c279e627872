/*
 * Computes the edit distance row by row in a single vector sized by b, which starts as the cost of
 * building each prefix of b from nothing.
 */
#include "kernel/NameDistance.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarvek {

size_t nameDistance(std::string_view a, std::string_view b) {
    // The cast matters because std::tolower is undefined for negative char values.
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before being overwritten: it is the next column's diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace tarvek
