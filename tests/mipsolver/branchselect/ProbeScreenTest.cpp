// The probing screen of the branching selection: a child that propagation
// or a clique shows to be empty is dropped by tightening the candidate to
// its other child, with the bounds the kept child's probe implied; both
// children empty make the node infeasible.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "../heuristic/HeuristicWorld.h"
#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

struct Bound {
    uint8_t key;
    double lower, upper;
};

// Binaries x0, x3, x4, continuous y and z in [0, 1] (columns 0 to 4, in the
// order x0, y, z, x3, x4) with the rows of the case; the node has x0 = 0.5.
struct RowSpec {
    uint8_t key;
    double lo, up;
    std::vector<std::pair<int32_t, double>> terms;
};

TEST(ProbeScreen, AChildShownEmptyIsDroppedAndTheOtherOnesImpliedBoundsKept) {
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        bool clique;      // a clique over x0 and x4 in the local store, x4 fixed at 1
        int32_t result;
        std::vector<Bound> after;  // local bounds of the five columns after the screen
    };
    const Bound free{VnlBndRa, 0, 1}, zero{VnlBndFx, 0, 0}, one{VnlBndFx, 1, 1};
    const Bound yHalf{VnlBndRa, 0.5, 1}, zHalf{VnlBndRa, 0, 0.5};
    const std::vector<Case> cases = {
        // x0 + y >= 1.5: the down child (x0 = 0) is infeasible; the up
        // child's probe implies y >= 0.5.
        {"down child infeasible", {{VnlBndLo, 1.5, kInf, {{0, 1}, {1, 1}}}}, false,
         BranchSelector::BranchBoundsChanged, {one, yHalf, free, free, free}},
        // x0 - x3 >= 0.5: the same, and the up child implies x3 = 0.
        {"down child infeasible, a binary implied", {{VnlBndLo, 0.5, kInf, {{0, 1}, {3, -1}}}}, false,
         BranchSelector::BranchBoundsChanged, {one, free, free, zero, free}},
        // x0 + z <= 0.5: the up child is infeasible; the down child implies
        // z <= 0.5.
        {"up child infeasible", {{VnlBndUp, -kInf, 0.5, {{0, 1}, {2, 1}}}}, false,
         BranchSelector::BranchBoundsChanged, {zero, free, zHalf, free, free}},
        // Both rows: neither child holds a solution.
        {"both children infeasible",
         {{VnlBndLo, 1.5, kInf, {{0, 1}, {1, 1}}}, {VnlBndUp, -kInf, 0.5, {{0, 1}, {2, 1}}}}, false,
         BranchSelector::BranchInfeasible, {}},
        // x4 fixed at 1 and a clique over x0, x4: x0 = 1 is forbidden before
        // any probe.
        {"clique forbids the up child", {{VnlBndUp, -kInf, 10, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}, true,
         BranchSelector::BranchBoundsChanged, {zero, free, free, free, one}},
    };
    for (const Case& c : cases) {
        WorkerProblem p;
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 1);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 1);
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
        // Columns outside every row: the probes' work limit grows with the
        // number of columns (a tenth of it).
        for (int32_t j = 5; j < 200; ++j) p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0);
        for (const RowSpec& r : c.rows) {
            const int32_t i = p.AddRow(r.key, r.lo, r.up);
            for (const auto& [j, a] : r.terms) p.Set(i, j, a);
        }
        HeuristicWorld h(p);
        TreeWorker& w = h.w;
        const int32_t m = w.GetNumRows();
        if (c.clique) {
            Clique clique(w.GetEnv(), m + w.GetNumCols());
            int32_t members[] = {m, m + 4};
            int32_t signs[] = {1, 1};
            clique.SetMembers(2, members, signs, -1);
            ASSERT_TRUE(w.GetLocalLogics().GetCliqueGraph().AddClique(clique)) << c.name;
            double v = 1.0;
            ASSERT_TRUE(w.TightenLocalLower(m + 4, v, w.IsAtRoot(), true, true, true)) << c.name;
        }
        w.GetNodeSolution().GetXx()[0] = 0.5;
        MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
        MemVector<int32_t> positions{MemStl<int32_t>(manager, MemModuleMipTreeWorkers)};
        MemVector<double> parts{MemStl<double>(manager, MemModuleMipTreeWorkers)};
        MemVector<double> none{MemStl<double>(manager, MemModuleMipTreeWorkers)};
        positions.push_back(m);
        parts.push_back(0.5);
        BranchSelector& s = w.GetBranching();
        EXPECT_EQ(s.SelectBranch(VnlMipBranchAuto, positions, parts, none, none, false, false, 0, 6), c.result)
            << c.name;
        EXPECT_EQ(s.GetNumChildren(), 0) << c.name;
        // The screen ends the selection before any weight is perturbed.
        EXPECT_TRUE(s.GetWeights() == BranchWeights{}) << c.name;
        for (size_t j = 0; j < c.after.size(); ++j) {
            Bound b;
            w.GetLocalBound(m + static_cast<int32_t>(j), b.key, b.lower, b.upper);
            const Bound& want = c.after[j];
            EXPECT_EQ(b.key, want.key) << c.name << " column " << j;
            EXPECT_EQ(b.lower, want.lower) << c.name << " column " << j;
            EXPECT_EQ(b.upper, want.upper) << c.name << " column " << j;
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
