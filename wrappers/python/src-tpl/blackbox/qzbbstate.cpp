// The states of a black-box solver.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

const pyglue::EnumDefinition kQzBBState = {
    "QzBBState",
    "The states of a black-box solver: MODELING, RUNNING or STOPPED (never PAUSED).",
    {{"MODELING", QZBB_STATE_MODELING},
     {"RUNNING", QZBB_STATE_RUNNING},
     {"PAUSED", QZBB_STATE_PAUSED},
     {"STOPPED", QZBB_STATE_STOPPED}},
};

}  // namespace tarvekbbpy
