#include "model/OptimizeDriver.h"

#include "model/ReturnCode.h"

namespace mipsolver {

namespace {

OptimizeDriver::Script script = nullptr;
void* scriptUser = nullptr;

}  // namespace

void OptimizeDriver::SetScript(Script s, void* user) {
    script = s;
    scriptUser = user;
}

// The simplex and the MIP solve are not built yet: both drivers answer that
// the operation is not supported, and the model reports it.
void OptimizeDriver::OptimizeLp() {
    if (script) return script(*this, false, scriptUser);
    returnCode = VnlRetUnSupport;
}

void OptimizeDriver::OptimizeMip() {
    if (script) return script(*this, true, scriptUser);
    returnCode = VnlRetUnSupport;
}

}  // namespace mipsolver
