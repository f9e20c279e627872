#include "heuristic/Diving.h"

namespace mipsolver {
int32_t RunDiving(TreeWorker&, int32_t, int32_t, int32_t) { return 0; }
}  // namespace mipsolver
