#include "model/OptimizeDriver.h"

#include "model/ReturnCode.h"

namespace mipsolver {

// The simplex and the MIP solve are not built yet: both drivers answer that
// the operation is not supported, and the model reports it.
void OptimizeDriver::OptimizeLp() { returnCode = VnlRetUnSupport; }

void OptimizeDriver::OptimizeMip() { returnCode = VnlRetUnSupport; }

}  // namespace mipsolver
