// The states of a solver.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

const pyglue::EnumDefinition kQzState = {
    "QzState",
    "The states of a solver: MODELING, RUNNING, PAUSED (in a callback), STOPPED.",
    {{"MODELING", QZ_STATE_MODELING},
     {"RUNNING", QZ_STATE_RUNNING},
     {"PAUSED", QZ_STATE_PAUSED},
     {"STOPPED", QZ_STATE_STOPPED}},
};

}  // namespace tarvekpy
