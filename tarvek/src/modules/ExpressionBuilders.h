#pragma once

#include <cstdint>

#include "modeler/Value.h"

namespace tarvek::qzp {

class NativeTableBuilder;
class VNativeFunction;

// The expression builders: sum(x, y, 3), m.eq(a, 2), iif(c, x, y), ... Each
// checks its arguments against its operator's operand count and kinds, folds
// a call on plain numbers into a number where the operator allows, and else
// builds one expression of its operator in the receiver model (or the
// program's model) with the arguments as operands: numbers become constants,
// maps their array expression, functions native-function or traced function
// expressions, ranges range expressions.
Value buildExpression(int op, VNativeFunction& self, Value* args, uint32_t n);

// The 43 builders as methods of the type "model" (named "qz.<name>").
void registerModelBuilders(NativeTableBuilder& modelType);
// The builders of the global table of a source module, from "bool" to
// "call", with "nativeFunction" and without "count" (bare names).
void registerGlobalBuilders(NativeTableBuilder& module);

}  // namespace tarvek::qzp
