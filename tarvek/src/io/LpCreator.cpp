/*
 * Runs a builder's buildModel and puts the input line in front of its refusal of a variable.
 */
#include "io/LpCreator.h"

#include <algorithm>

namespace tarvek {

void VariableLines::build(LpCreator& builder) const {
    try {
        builder.buildModel();
    } catch (const LpVariableError& e) {
        const int64_t type = lineOf(types_, e.variable());
        const int64_t line = e.fromBounds() ? std::max(type, lineOf(bounds_, e.variable())) : type;
        if (line == 0) throw;
        throw KernelError(QZ_ERROR_FILE, "At line " + std::to_string(line) + ": " + e.message());
    }
}

}  // namespace tarvek
