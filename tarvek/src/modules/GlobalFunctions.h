#pragma once

namespace tarvek::qzp {

class VModule;

// Binds the 77 global functions (string functions, text conversion, file and
// console input and output, maps, error, solution access and the expression
// builders) as read-only globals of a module made from source code, in the
// order of kGlobalFunctionNames (modeler/QzpWords.h).
void registerGlobalFunctions(VModule& module);

}  // namespace tarvek::qzp
