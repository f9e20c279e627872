// The solver text: what the solver holds before and between solves.
#include <string>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"

namespace tarvek {

std::string BSolver::toString() const {
    std::string text = model_->toString();
    text += param_->toString();
    text += "Phases:\n";
    if (phases_.empty()) text += "  (no phases)\n";
    for (const auto& phase : phases_) {
        text += "  Phase " + std::to_string(phase->index) + ": " + phase->toString() + '\n';
    }
    return text;
}

}  // namespace tarvek
