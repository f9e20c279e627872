// Branching on a clique: at most one literal of a clique can be true, so the
// node's solutions split into those with every literal of one half of the
// clique false and those with every literal of the other half false. The
// chosen variable goes into the first half, the most fractional other
// member into the second, and the rest alternate in a random order.
#include <algorithm>
#include <cmath>

#include "branchselect/BranchSelector.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "solution/MipSolution.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

void BranchSelector::CliqueList::Clear() {
    positions.clear();
    values.clear();
    oldLowers.clear();
    oldUppers.clear();
    newLowers.clear();
    newUppers.clear();
    oldKeys.clear();
    newKeys.clear();
}

void BranchSelector::CliqueList::Add(int32_t position, double value, double fixedAt) {
    positions.push_back(position);
    values.push_back(value);
    oldKeys.push_back(VnlBndRa);
    oldLowers.push_back(0.0);
    oldUppers.push_back(1.0);
    newKeys.push_back(VnlBndFx);
    newLowers.push_back(fixedAt);
    newUppers.push_back(fixedAt);
}

void BranchSelector::AddCliqueBranch(int32_t index, double value, int32_t count, const int32_t* indices,
                                     const double* values, const uint8_t* oldKeys, const double* oldLowers,
                                     const double* oldUppers, const uint8_t* newKeys, const double* newLowers,
                                     const double* newUppers, double childBound, uint8_t direction) {
    children_.emplace_back(index, value, count, indices, values, oldKeys, oldLowers, oldUppers, newKeys, newLowers,
                           newUppers, childBound, direction);
}

bool BranchSelector::BranchOnClique(int32_t b, double x, double downBound, double upBound, bool& downDescribed,
                                    bool& upDescribed) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    downDescribed = upDescribed = false;
    const MipSolution& node = w.GetNodeSolution();
    const double* xs = node.GetXsConst();
    const double* xx = node.GetXxConst();
    const auto isActive = [](const Cover& c) {
        const int32_t t = c.GetNumFixedOne(), z = c.GetNumFixedZero(), n = c.GetNumMembers();
        return t + z < n && t < c.GetCapacity() && c.GetCapacity() - t < n - t - z;
    };
    const Cover* chosen = nullptr;
    int32_t bestSize = m + w.GetNumCols(), other = -1;
    // The smallest active clique with two fractional members and at least
    // three free ones, the global store first.
    for (Logics* logics : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
        const CoverGraph& graph = logics->GetCliqueGraph();
        if (graph.GetNumVariables() <= b) continue;
        for (const CoverList* list : {&graph.GetPositiveList(b), &graph.GetComplementedList(b)}) {
            for (const Cover* c : *list) {
                if (!c || !isActive(*c)) continue;
                int32_t fractional = 0, best = -1;
                c->MostFractionalMember(m, xs, xx, &fractional, &best, b);
                const int32_t size = c->GetNumMembers() - c->GetNumFixedZero();
                if (fractional >= 2 && size >= 3 && size < bestSize) {
                    chosen = c;
                    bestSize = size;
                    other = best;
                }
            }
        }
        if (chosen) break;
    }
    if (!chosen || chosen->GetCapacity() != 1) return false;

    const int32_t count = chosen->GetNumMembers();
    cliqueOrder_.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) cliqueOrder_[static_cast<size_t>(i)] = i;
    ShuffleInts(cliqueOrder_.data(), cliqueOrder_.data() + count, *w.GetEnv());
    cliqueLists_[0].Clear();
    cliqueLists_[1].Clear();
    int32_t assigned = 0;
    for (const int32_t i : cliqueOrder_) {
        const int32_t p = chosen->GetMemberIndices()[static_cast<size_t>(i)];
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(p, key, lower, upper);
        if (key == VnlBndFx) continue;
        // List 1 (direction 1) holds b; o goes to list 0; the rest alternate.
        const bool first = p == b || (assigned % 2 == 0 && p != other);
        const double value = p < m ? xs[p] : xx[p - m];
        cliqueLists_[first ? 1 : 0].Add(p, value, chosen->IsPositive(i) ? 0.0 : 1.0);
        ++assigned;
    }
    for (const int32_t direction : {1, 0}) {
        const CliqueList& l = cliqueLists_[direction];
        if (l.positions.empty()) continue;
        AddCliqueBranch(b, x, static_cast<int32_t>(l.positions.size()), l.positions.data(), l.values.data(),
                        l.oldKeys.data(), l.oldLowers.data(), l.oldUppers.data(), l.newKeys.data(),
                        l.newLowers.data(), l.newUppers.data(), direction == 1 ? downBound : upBound,
                        static_cast<uint8_t>(direction));
        (direction == 1 ? downDescribed : upDescribed) = true;
    }
    if (downDescribed && upDescribed) checkCliqueBranchDebug();
    return true;
}

void BranchSelector::checkCliqueBranchDebug() {
    TreeWorker& w = *worker_;
    if (!w.GetDebugSolution() || !w.IsDebugSolutionActive()) return;
    // A node that already excludes the known solution is reported where its
    // bounds were set, and is not fatal; the split can only lose a solution
    // the node holds.
    if (!w.IsDebugSolutionInNode()) return;
    bool held = false;
    for (const int32_t direction : {1, 0}) {
        const CliqueList& l = cliqueLists_[direction];
        if (direction == 0) w.GetDomainProp().CheckConsistency(false);
        // The child's fixings are tried on the node and taken back, with the
        // bound checks off since they may exclude the solution on purpose.
        w.SetDebugSolutionActive(false);
        const size_t count = l.positions.size();
        cliqueSaved_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            CliqueSaved& saved = cliqueSaved_[i];
            w.GetLocalBound(l.positions[i], saved.key, saved.lower, saved.upper);
            w.SetLocalBound(l.positions[i], l.newKeys[i], l.newLowers[i], l.newUppers[i], false, true, false, false,
                            false);
        }
        held = w.IsDebugSolutionInNode() || held;
        for (size_t i = count; i-- > 0;) {
            const CliqueSaved& saved = cliqueSaved_[i];
            w.SetLocalBound(l.positions[i], saved.key, saved.lower, saved.upper, false, true, false, false, false);
        }
        w.SetDebugSolutionActive(true);
    }
    if (!held) ThrowInternalError();
}

}  // namespace mipsolver
