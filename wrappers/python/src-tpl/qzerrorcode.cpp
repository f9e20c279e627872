// The codes of the errors the flat interface reports; 4 is not used.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

const pyglue::EnumDefinition kQzErrorCode = {
    "QzErrorCode",
    "The error codes of QzError.error_code.",
    {{"API", QZ_ERROR_API},
     {"FILE", QZ_ERROR_FILE},
     {"MODEL", QZ_ERROR_MODEL},
     {"CALLBACK", QZ_ERROR_CALLBACK},
     {"SOLVER", QZ_ERROR_SOLVER},
     {"INTERNAL", QZ_ERROR_INTERNAL},
     {"MODELER", QZ_ERROR_MODELER}},
};

}  // namespace tarvekpy
