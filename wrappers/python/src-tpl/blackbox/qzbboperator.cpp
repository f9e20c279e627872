// The operators of the black-box model.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

// Pairs the Python names of the operators with their flat codes; initModule passes the table to
// defineEnum, which makes one singleton member per pair.
const pyglue::EnumDefinition kQzBBOperator = {
    "QzBBOperator",
    "The operators of a black-box model, by their codes.",
    {{"BOOL", QZBB_OP_BOOL},
     {"INT", QZBB_OP_INT},
     {"FLOAT", QZBB_OP_FLOAT},
     {"CONST", QZBB_OP_CONST},
     {"NATIVE_FUNCTION", QZBB_OP_NATIVE_FUNCTION},
     {"CALL", QZBB_OP_CALL}},
};

}  // namespace tarvekbbpy
