#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "cuts/SeparatorContext.h"
#include "model/Exc.h"

namespace mipsolver {

// The shared driver of the implied-bound and coefficient entries: cut limit
// from the fractional candidates, the gates (calls so far may equal the
// maximum), the cut clock, the refill of the fractional lists and the call
// count. body(context, cutLimit, cuts, changes) runs only at the root with
// effort above 3. Status 2 cuts, 1 bounds, 0 nothing.
template <class Body>
int32_t RunRootSeparator(StructureCutWorker& worker, int32_t method, int32_t effort, int32_t budget,
                         int32_t& cutsOut, int32_t& progressOut, Body body) {
    try {
        const bool root = worker.IsAtRoot();
        const double candidates = static_cast<double>(worker.GetFractionalCount());
        const int64_t maxCalls = worker.GetSepIntSetting(method, root ? 0 : 5);
        int64_t cutLimit = std::min<int64_t>(
            worker.GetSepIntSetting(method, root ? 3 : 8),
            std::max<int64_t>(50, static_cast<int64_t>(candidates * worker.GetSepDbSetting(method, root ? 0 : 1))));
        cutLimit = std::min<int64_t>(cutLimit, budget);
        const bool cutsOn = worker.GetIntParameter(root ? VnlPrmIntMipCuts : VnlPrmIntMipLocalNodeCuts) != 0;
        if (effort <= 0 || cutLimit <= 0 || worker.GetSepRounds(method) > maxCalls || !cutsOn) return 0;
        worker.StartCutClock();
        int32_t cuts = 0;
        int32_t changes = 0;
        try {
            worker.CollectFractionals();
            if (effort > 3 && root) body(TakeSeparatorContext(worker, method), static_cast<int32_t>(cutLimit), cuts,
                                         changes);
        } catch (...) {
            worker.StopCutClock();
            throw;
        }
        worker.StopCutClock();
        worker.AddSepRound(method);
        cutsOut += cuts;
        progressOut += changes;
        return cuts > 0 ? 2 : changes > 0 ? 1 : 0;
    } catch (const Exc&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(2);
    } catch (...) {
        ThrowInternalError();
    }
}

}  // namespace mipsolver
