// The directions of objectives.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

// Pairs each direction name shown to Python with its flat interface constant, so no numeric value
// is repeated here.
const pyglue::EnumDefinition kQzObjectiveDirection = {
    "QzObjectiveDirection",
    "The directions of an objective: MINIMIZE or MAXIMIZE.",
    {{"MINIMIZE", QZ_OBJECTIVE_MINIMIZE}, {"MAXIMIZE", QZ_OBJECTIVE_MAXIMIZE}},
};

}  // namespace tarvekpy
