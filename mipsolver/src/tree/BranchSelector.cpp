// The stand-in branching selection: most fractional candidate, two children.
#include "tree/BranchSelector.h"

#include <cmath>

#include "model/Exc.h"
#include "model/LogEvent.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

// Positions number the rows first and the columns after them, so with 3 rows position 5 is column
// 2. Rows score a flat 1.0 and columns their branch weight.
double BranchSelector::ColumnDownScore(int32_t, int32_t position, double) const {
    const int32_t m = worker_->GetNumRows();
    if (position < m) return 1.0;
    return worker_->GetLocalColBounds().GetBranchWeights()[position - m];
}

// Uses the same score as the down direction, so this selector does not prefer a side by score.
double BranchSelector::ColumnUpScore(int32_t variant, int32_t position, double weight) const {
    return ColumnDownScore(variant, position, weight);
}

// Picks the candidate whose value lies furthest from an integer, lets the callback override the
// decision, and otherwise leaves the down child and then the up child in children_. The rule is
// only checked for its range of 0 to 5 and does not influence the choice.
int32_t BranchSelector::SelectBranch(int32_t rule, const MemVector<int32_t>& fracPositions,
                                     const MemVector<double>&, const MemVector<double>&, const MemVector<double>&,
                                     bool, bool, int32_t, int32_t) {
    if (rule < 0 || rule > 5) ThrowInternalError();
    children_.clear();
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const MipSolution& node = w.GetNodeSolution();
    const auto valueOf = [&](int32_t p) { return p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m]; };
    // The start distance of -1 lies below the smallest possible distance of 0, so the first
    // candidate is taken even if its value is integral.
    int32_t best = -1;
    double bestDistance = -1.0;
    for (const int32_t p : fracPositions) {
        const double x = valueOf(p);
        // Truncation with the absolute value also works below zero: -1.3 gives f = 0.3. The
        // distance is then the smaller of f and 1 - f, so 2.5 gives 0.5 and 3.9 gives about 0.1.
        const double f = std::fabs(x - std::trunc(x));
        const double distance = std::min(f, 1.0 - f);
        // Equal distances go to the lowest position, which makes the choice independent of the
        // order of the candidates.
        if (distance > bestDistance || (distance == bestDistance && p < best)) {
            best = p;
            bestDistance = distance;
        }
    }
    // The callback is asked even when there is no candidate. A nonzero return value stops the
    // branching, and a nonzero reply is handed to the caller unchanged, in both cases before any
    // child is made here.
    if (MipCallback callback = w.GetCallback()) {
        BranchDecisionInfo info;
        info.intInfo = &w.GetIntInfoTable();
        info.dbInfo = &w.GetDbInfoTable();
        info.env = w.GetEnv();
        info.worker = &w;
        info.selector = this;
        if (callback(VnlWhereOptMipBranchDecision, &info, w.GetCallbackUserData()) != 0) return BranchStop;
        if (info.reply != 0) return info.reply;
    }
    // Without candidates the result is still a decision, but children_ stays empty.
    if (best < 0) return BranchDecided;
    const double x = valueOf(best);
    uint8_t key;
    double lower, upper;
    w.GetLocalBound(best, key, lower, upper);
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    Node* current = w.GetCurrentNode();
    // With no current node the children get the lowest finite double as their estimate.
    const double bound = current ? current->GetBound() : -1.7976931348623157e308;
    const auto child = [&](int8_t direction, uint8_t newKey, double newLower, double newUpper) {
        BranchVar v;
        v.position = best;
        v.value = x;
        v.change = {best, key, lower, upper, newKey, newLower, newUpper};
        v.direction = direction;
        v.estimate = bound;
        children_.push_back(v);
    };
    {
        double newUpper = std::floor(x + tolInt);
        // Adding an upper bound turns a lower-only entry into a range and a free one into upper
        // only; keys that already have an upper bound stay as they are.
        uint8_t newKey = key == VnlBndLo ? uint8_t{VnlBndRa} : key == VnlBndFr ? uint8_t{VnlBndUp} : key;
        double newLower = lower;
        // For bounds [2, 5] and x = 2.6 the new upper bound is 2, which meets the lower one, so
        // the child is fixed at 2.
        if (HasLowerBound(key) && std::fabs(newUpper - lower) < tolPrim) {
            newKey = VnlBndFx;
            newLower = newUpper;
        }
        child(1, newKey, newLower, newUpper);
    }
    {
        // The up child mirrors the down child: x = 2.6 gives a lower bound of 3, and if the upper
        // bound is also 3 the child is fixed there. Direction 1 marks the down child and 0 the up
        // child.
        double newLower = std::ceil(x - tolInt);
        uint8_t newKey = key == VnlBndUp ? uint8_t{VnlBndRa} : key == VnlBndFr ? uint8_t{VnlBndLo} : key;
        double newUpper = upper;
        if (HasUpperBound(key) && std::fabs(upper - newLower) < tolPrim) {
            newKey = VnlBndFx;
            newUpper = newLower;
        }
        child(0, newKey, newLower, newUpper);
    }
    return BranchDecided;
}

}  // namespace mipsolver
