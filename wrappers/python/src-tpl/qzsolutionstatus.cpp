// The statuses of a solution.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

const pyglue::EnumDefinition kQzSolutionStatus = {
    "QzSolutionStatus",
    "The statuses of a solution: INCONSISTENT, INFEASIBLE, FEASIBLE, OPTIMAL.",
    {{"INCONSISTENT", QZ_STATUS_INCONSISTENT},
     {"INFEASIBLE", QZ_STATUS_INFEASIBLE},
     {"FEASIBLE", QZ_STATUS_FEASIBLE},
     {"OPTIMAL", QZ_STATUS_OPTIMAL}},
};

}  // namespace tarvekpy
