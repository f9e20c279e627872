// What the known implications of a binary candidate say about its two
// children: how many variables they fix at a bound and how many fractional
// integers they move (statistic A), and what those moves cost by the
// pseudocosts of the moved variables (statistic B). A candidate whose
// branching implies much is worth branching on early.
#include <algorithm>
#include <cmath>

#include "branchselect/BranchSelector.h"
#include "branchselect/PseudoCost.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

// Scores are indexed by position, rows first and then columns, so each of the four arrays needs m
// + n entries. With reset they are sized and zeroed here; without it the new counts are added to
// what the arrays already hold, and the caller must have sized them. The two references come out
// as averages over the candidates and both children, and serve to scale a candidate's own
// statistics.
void BranchSelector::PrepareImplicationStatistics(const Logics& logics, double& implicationsARef,
                                                  double& implicationsBRef, MemVector<double>& implicationsADown,
                                                  MemVector<double>& implicationsBDown,
                                                  MemVector<double>& implicationsAUp,
                                                  MemVector<double>& implicationsBUp, bool reset) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const int32_t n = w.GetNumCols();
    implicationsARef = 0.0;
    implicationsBRef = 0.0;
    if (reset) {
        for (MemVector<double>* a : {&implicationsADown, &implicationsBDown, &implicationsAUp, &implicationsBUp})
            a->assign(static_cast<size_t>(m + n), 0.0);
    }
    // The maxima start at 1 and only grow, so they can be divided by without a zero check. They
    // move while the loop runs, which makes a contribution depend on the order of the candidates.
    double maxADown = 1.0, maxAUp = 1.0, maxBDown = 1.0, maxBUp = 1.0, maxGain = 1.0;
    const double tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const RowColData& cols = w.GetLocalColBounds();
    const uint8_t* types = cols.GetTypes();
    const uint8_t* keys = cols.GetBoundKeys();
    const double* lowers = cols.GetLowerBounds();
    const double* uppers = cols.GetUpperBounds();
    const double* xx = w.GetNodeSolution().GetXxConst();
    const PseudoCost& pseudoCosts = w.GetPseudoCosts();
    const MemVector<int32_t>& fracs = w.GetFracVars();

    for (const int32_t P : fracs) {
        // Rows and non-binary candidates get no new counts, yet their entries still enter the
        // averages at the end.
        if (P < m || types[P - m] != VnlVarTypeBin) continue;
        logics.CollectImplications0(P, implIndices_[0], implValues_[0], false);
        logics.CollectImplications1(P, implIndices_[1], implValues_[1], false);
        logics.CollectImplications2(P, implIndices_[2], implValues_[2], false);
        logics.CollectImplications3(P, implIndices_[3], implValues_[3], false);
        for (int32_t c = 0; c < 4; ++c) {
            // Collections 0 and 2 raise the implied variable's lower bound
            // (met when it lies at or above it, fixing it when the bound is
            // its upper bound), 1 and 3 lower its upper bound; 0 and 1 feed
            // the down statistics, 2 and 3 the up ones.
            const bool raises = c == 0 || c == 2;
            const bool down = c < 2;
            MemVector<double>& statA = down ? implicationsADown : implicationsAUp;
            MemVector<double>& statB = down ? implicationsBDown : implicationsBUp;
            double& maxA = down ? maxADown : maxAUp;
            double& maxB = down ? maxBDown : maxBUp;
            // These are references into arrays that are still being filled: an implied variable
            // whose own turn has not come contributes what its entry held before this call, which
            // is zero after a reset.
            const MemVector<double>& readA = raises ? implicationsADown : implicationsAUp;
            const MemVector<double>& readB = raises ? implicationsBDown : implicationsBUp;
            const double& readMaxA = raises ? maxADown : maxAUp;
            const double& readMaxB = raises ? maxBDown : maxBUp;
            const MemVector<int32_t>& indices = implIndices_[c];
            const MemVector<double>& values = implValues_[c];
            for (size_t e = 0; e < indices.size(); ++e) {
                const int32_t Q = indices[e];
                if (Q < m) continue;
                const int32_t q = Q - m;
                const double v = values[e];
                const double x = xx[q];
                const bool integer = IsIntegerType(types[q]);
                // Met means that the node's solution already satisfies the implied bound within
                // the tolerance. A lower bound of 1 is met at x = 1 and not at x = 0.4.
                const bool met = raises ? v <= x + tolPrim : v >= x - tolPrim;
                if (met) {
                    const uint8_t key = keys[q];
                    // The key is tested first, so the stored value of an absent bound is never
                    // compared.
                    const bool atBound = raises ? HasUpperBound(key) && std::fabs(uppers[q] - v) < tolPrim
                                                     : HasLowerBound(key) && std::fabs(v - lowers[q]) < tolPrim;
                    if (integer && atBound) {
                        statA[static_cast<size_t>(P)] += 1.0;
                        maxA = std::max(maxA, statA[static_cast<size_t>(P)]);
                    }
                    continue;
                }
                int64_t count, strong, stamp;
                double gain, secondary;
                if (raises)
                    pseudoCosts.GetDown(Q, count, strong, gain, secondary, stamp, 1);
                else
                    pseudoCosts.GetUp(Q, count, strong, gain, secondary, stamp, 1);
                // Continuous variables end here, before they can raise maxGain.
                if (!integer) continue;
                // The distance is capped at 1, so a long move of a general integer weighs no more
                // than a full flip of a binary.
                const double d = std::min(raises ? v - x : x - v, 1.0);
                // Raising the maximum before dividing keeps gain / maxGain at 1 or below. With v =
                // 1, x = 0.25, gain 2, maxGain 4 and a zero entry for Q, the step adds 0.5 * 0.75
                // = 0.375.
                maxGain = std::max(maxGain, gain);
                statB[static_cast<size_t>(P)] += (readB[static_cast<size_t>(Q)] / readMaxB + gain / maxGain) * d;
                maxB = std::max(maxB, statB[static_cast<size_t>(P)]);
                // The distance to the nearest integer decides: x = 2.9 gives f = 0.9 and min(0.9,
                // 0.1) = 0.1, which is fractional for the usual small tolerances.
                const double f = std::fabs(x - std::trunc(x));
                if (std::min(f, 1.0 - f) > tolInt) {
                    const double weight = types[q] == VnlVarTypeBin ? 5.0 : 2.0;
                    // A moved binary counts 5 and another integer 2, plus up to about as much
                    // again for what Q itself implies. A binary Q with entry 3 and maximum 6 adds
                    // 3 * 5 / 6 + 5 = 7.5.
                    statA[static_cast<size_t>(P)] += readA[static_cast<size_t>(Q)] * weight / readMaxA + weight;
                    maxA = std::max(maxA, statA[static_cast<size_t>(P)]);
                }
            }
        }
    }
    for (const int32_t p : fracs) {
        implicationsARef += implicationsADown[static_cast<size_t>(p)] + implicationsAUp[static_cast<size_t>(p)];
        implicationsBRef += implicationsBDown[static_cast<size_t>(p)] + implicationsBUp[static_cast<size_t>(p)];
    }
    // The floor keeps both references positive for later divisions, also when no candidate implies
    // anything or the list is empty; in the empty case they stay at 1e-12.
    implicationsARef = std::max(implicationsARef, 1e-12);
    implicationsBRef = std::max(implicationsBRef, 1e-12);
    if (!fracs.empty()) {
        // Two children per candidate: two candidates whose entries sum to 4 give a reference of 4
        // / (2 * 2) = 1.
        implicationsARef /= 2.0 * static_cast<double>(fracs.size());
        implicationsBRef /= 2.0 * static_cast<double>(fracs.size());
    }
}

}  // namespace mipsolver
