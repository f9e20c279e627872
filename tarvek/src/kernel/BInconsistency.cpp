#include "kernel/BInconsistency.h"

#include <sstream>

#include "kernel/BModel.h"

namespace tarvek {

std::string BInconsistency::toString() const {
    if (causes_.empty()) return "Empty inconsistency core.";
    std::ostringstream out;
    // The plural stays also for a single cause.
    out << causes_.size() << " causes in inconsistency core:\n";
    for (uint32_t expr : causes_) out << '\t' << model_->expressionFormula(expr, false, 100) << '\n';
    return out.str();
}

}  // namespace tarvek
