// The codes of the errors the black-box flat interface reports; 4 is not used.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

const pyglue::EnumDefinition kQzBBErrorCode = {
    "QzBBErrorCode",
    "The error codes of QzBBError.error_code.",
    {{"API", QZBB_ERROR_API},
     {"FILE", QZBB_ERROR_FILE},
     {"MODEL", QZBB_ERROR_MODEL},
     {"CALLBACK", QZBB_ERROR_CALLBACK},
     {"SOLVER", QZBB_ERROR_SOLVER},
     {"INTERNAL", QZBB_ERROR_INTERNAL},
     {"MODELER", QZBB_ERROR_MODELER}},
};

}  // namespace tarvekbbpy
