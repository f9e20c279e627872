// The operators of the model, by their codes in the flat interface.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

// Table that pairs each operator name with its constant from the flat interface; it holds data
// only and has no logic of its own. The codes come from the constants instead of being written as
// numbers, so renumbering them in the interface header reaches Python at the next build. Each name
// is the constant's name without the QZ_OP_ prefix, for example IIF for QZ_OP_IIF, and scripts
// spell these names, so renaming an entry breaks them. A new operator needs its own pair here.
const pyglue::EnumDefinition kQzOperator = {
    "QzOperator",
    "The operators of the model, by their codes; QzModel.create_expression takes one.",
    {{"BOOL", QZ_OP_BOOL},           {"FLOAT", QZ_OP_FLOAT},
     {"CONST", QZ_OP_CONST},         {"SUM", QZ_OP_SUM},
     {"SUB", QZ_OP_SUB},             {"PROD", QZ_OP_PROD},
     {"MAX", QZ_OP_MAX},             {"MIN", QZ_OP_MIN},
     {"EQ", QZ_OP_EQ},               {"NEQ", QZ_OP_NEQ},
     {"GEQ", QZ_OP_GEQ},             {"LEQ", QZ_OP_LEQ},
     {"GT", QZ_OP_GT},               {"LT", QZ_OP_LT},
     {"IIF", QZ_OP_IIF},             {"NOT", QZ_OP_NOT},
     {"AND", QZ_OP_AND},             {"OR", QZ_OP_OR},
     {"XOR", QZ_OP_XOR},             {"ABS", QZ_OP_ABS},
     {"DIST", QZ_OP_DIST},           {"DIV", QZ_OP_DIV},
     {"MOD", QZ_OP_MOD},             {"ARRAY", QZ_OP_ARRAY},
     {"AT", QZ_OP_AT},               {"SCALAR", QZ_OP_SCALAR},
     {"CEIL", QZ_OP_CEIL},           {"FLOOR", QZ_OP_FLOOR},
     {"ROUND", QZ_OP_ROUND},         {"SQRT", QZ_OP_SQRT},
     {"LOG", QZ_OP_LOG},             {"EXP", QZ_OP_EXP},
     {"POW", QZ_OP_POW},             {"COS", QZ_OP_COS},
     {"SIN", QZ_OP_SIN},             {"TAN", QZ_OP_TAN},
     {"INT", QZ_OP_INT},             {"PIECEWISE", QZ_OP_PIECEWISE},
     {"LIST", QZ_OP_LIST},           {"COUNT", QZ_OP_COUNT},
     {"INDEXOF", QZ_OP_INDEXOF},     {"PARTITION", QZ_OP_PARTITION},
     {"DISJOINT", QZ_OP_DISJOINT},   {"NATIVE_FUNCTION", QZ_OP_NATIVE_FUNCTION},
     {"CALL", QZ_OP_CALL},           {"FUNCTION", QZ_OP_FUNCTION},
     {"ARGUMENT", QZ_OP_ARGUMENT},   {"RANGE", QZ_OP_RANGE}},
};

}  // namespace tarvekpy
