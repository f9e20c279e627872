// The parts of the parameter text that read the model and the phases.
#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"

namespace tarvek {

namespace {

// The bound the search works with: the user's bound slot tightened by the
// bounds preprocessing found for the objective.
uint64_t effectiveObjectiveBound(const BModel& model, uint32_t k) { return model.objectiveBound(k); }

bool isDoubleObjective(const BModel& model, uint32_t k) {
    return model.record(model.objective(k)).type == kTypeDouble;
}

}  // namespace

bool BParam::hasObjectiveBound(uint32_t k) const {
    const BModel& model = solver_.model();
    if (!model.isClosed()) return false;
    const uint64_t bound = effectiveObjectiveBound(model, k);
    const bool maximize = model.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE;
    if (isDoubleObjective(model, k)) {
        // A NaN bound compares unequal to both infinities: it counts as a bound.
        const double value = std::bit_cast<double>(bound);
        const double none = maximize ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
        return value != none;
    }
    const int64_t value = static_cast<int64_t>(bound);
    return value != (maximize ? kIntPlusInfinity : kIntMinusInfinity);
}

std::string BParam::objectivesToString() const {
    const BModel& model = solver_.model();
    std::ostringstream out;
    out << "Objectives:\n";
    for (uint32_t k = 0; k < model.objectiveCount(); ++k) {
        out << "  Obj " << k << ": "
            << (model.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE ? "maximize" : "minimize") << ", ";
        if (hasObjectiveBound(k)) {
            const uint64_t bound = effectiveObjectiveBound(model, k);
            out << "bound = ";
            if (isDoubleObjective(model, k)) {
                out << std::bit_cast<double>(bound);
            } else {
                out << static_cast<int64_t>(bound);
            }
        } else {
            out << "no bound";
        }
        out << '\n';
    }
    return out.str();
}

std::string BParam::toString() const {
    std::string text = runParamsToString(solver_.phases());
    text += '\n';
    text += objectivesToString();
    text += logger_.verbosity() >= 20 ? allAdvancedParamsToString() : modifiedAdvancedParamsToString();
    return text;
}

}  // namespace tarvek
