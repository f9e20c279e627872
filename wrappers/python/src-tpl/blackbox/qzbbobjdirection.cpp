// The directions of the black-box objective.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

const pyglue::EnumDefinition kQzBBObjectiveDirection = {
    "QzBBObjectiveDirection",
    "The directions of the objective: MINIMIZE or MAXIMIZE.",
    {{"MINIMIZE", QZBB_OBJECTIVE_MINIMIZE}, {"MAXIMIZE", QZBB_OBJECTIVE_MAXIMIZE}},
};

}  // namespace tarvekbbpy
