// The events at which solver callbacks run.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

const pyglue::EnumDefinition kQzCallbackType = {
    "QzCallbackType",
    "The events a callback of Tarvek.add_callback is called at.",
    {{"PHASE_STARTED", QZ_CALLBACK_PHASE_STARTED},
     {"PHASE_ENDED", QZ_CALLBACK_PHASE_ENDED},
     {"DISPLAY", QZ_CALLBACK_DISPLAY},
     {"TIME_TICKED", QZ_CALLBACK_TIME_TICKED},
     {"ITERATION_TICKED", QZ_CALLBACK_ITERATION_TICKED}},
};

}  // namespace tarvekpy
