#include "nodes/ViolationCounter.h"

#include <iomanip>
#include <sstream>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"

namespace tarvek {

void ViolationCounter::check(Dag& dag) const {
    // Only counted nodes enter the counter, so only they are counted here: a
    // violated node that serves the objectives only, or whose undefined value
    // is tolerated, is no inconsistency of the counter.
    const Propagation& propagation = dag.propagation();
    uint32_t found = 0;
    for (uint32_t j = 0; j < dag.nodeCount(); ++j) {
        if (!propagation.isCounted(j)) continue;
        if (dag.node(j).isValueViolated(dag, j)) ++found;
    }
    if (nbViolatedExpressions == 0 && found != 0) {
        throw KernelError(QZ_ERROR_INTERNAL, "Check failed: considered as feasible whereas some nodes are violated.");
    }
    if (found != nbViolatedExpressions) {
        throw kernelError(QZ_ERROR_INTERNAL, "Check failed : number of violated nodes incorrect: ",
                          nbViolatedExpressions, " computed but ", found, " found.");
    }
}

std::string ViolationCounter::toString() const {
    std::ostringstream text;
    text << std::setw(4) << nbViolatedExpressions << " violated expression";
    if (nbViolatedExpressions != 1) text << 's';
    return text.str();
}

}  // namespace tarvek
