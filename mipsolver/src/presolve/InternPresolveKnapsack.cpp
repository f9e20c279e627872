// Rows whose binary part is a knapsack: each side is tightened to what the
// binary part can actually reach, either by solving the row as a 0/1
// knapsack or from the cliques and covers of the Logics store (at most one
// literal of a clique, at most k of a cover of capacity k, can be 1).
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "cuts/KnapsackHelp.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

constexpr int32_t kKindKnapsackRows = 39;
constexpr int32_t kMaxLiterals = 500;

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// One binary term of a row in knapsack form: weight times a literal that is
// the column (complemented 0) or one minus the column (complemented 1).
struct Literal {
    int32_t col;
    int32_t complemented;
    double weight;
};

// The bound the cliques and covers of a Logics store put on the sum of the
// weights of the literals at 1, with the literals it used up. A literal
// counts as free while its weight enters the bound in full: fixing it at 0
// then lowers the reachable sum by its weight.
class CliqueCoverBound {
public:
    CliqueCoverBound(Env* env, Logics& logics, int32_t rows, int64_t scanLimit, int64_t coverLimit)
        : logics_(logics), rows_(rows), scanLimit_(scanLimit), coverLimit_(coverLimit),
          found_(MemStl<Cover*>(&env->GetMemory()->Manager(), MemModulePresolve)),
          positions_(MemStl<MemVector<int32_t>>(&env->GetMemory()->Manager(), MemModulePresolve)),
          assigned_(presolveVector<int32_t>(env)), input_(presolveVector<int32_t>(env)),
          vars_(presolveVector<int32_t>(env)), senses_(presolveVector<int32_t>(env)),
          counts_(presolveVector<int32_t>(env)), overlap_(presolveVector<int32_t>(env)),
          group_(presolveVector<int32_t>(env)), first_(presolveVector<int32_t>(env)),
          second_(presolveVector<int32_t>(env)), weights_(presolveVector<double>(env)),
          cliqueHeap_(*env, PoolRowsAndColumns), coverHeap_(*env, PoolRowsAndColumns) {
        cliqueHeap_.Allocate();
        coverHeap_.Allocate();
    }

    // The bound for one side of row `row`; upper selects the upper side's
    // sequence (which may add the covers of other rows when the bound is
    // still above the capacity).
    double Compute(const MemVector<Literal>& lits, int32_t row, bool upper, bool hasSide, double capacity,
                   double tol) {
        const auto n = static_cast<int32_t>(lits.size());
        assigned_.assign(static_cast<size_t>(n), -1);
        nextOwner_ = 0;
        bound_ = 0.0;
        for (const Literal& l : lits) bound_ += l.weight;
        allFree(n);
        cliqueStep(lits, row, true, false);
        if (upper && (!hasSide || bound_ > capacity + tol)) coverStep(lits, row, true, false);
        otherRowsBound_ = bound_;
        freeLiterals(n);
        // The literals used so far keep their owners: a later step that took
        // them again would lower their weights twice.
        if (cliqueStep(lits, row, false, true)) coverStep(lits, row, false, true);
        return bound_;
    }
    bool IsAssigned(int32_t p) const { return assigned_[p] >= 0; }
    // The bound of the last Compute from the cliques and covers of other
    // rows alone. Only those may show a row redundant: the facts of no row
    // (implications, the row's own detached facts) are not constraints of
    // the presolved problem, and dropping a row on their word loses it.
    double OtherRowsBound() const { return otherRowsBound_; }

private:
    void allFree(int32_t n) {
        input_.clear();
        for (int32_t p = 0; p < n; ++p) input_.push_back(p);
    }
    void freeLiterals(int32_t n) {
        input_.clear();
        for (int32_t p = 0; p < n; ++p)
            if (assigned_[p] < 0) input_.push_back(p);
    }
    // The stored cliques or covers holding more of the input literals than
    // their capacity; positions_ gets their members as literal positions.
    void find(CoverGraph& graph, const MemVector<Literal>& lits, int32_t row, bool otherRows, bool unsourced) {
        found_.clear();
        positions_.clear();
        if (input_.size() < 2) return;
        vars_.clear();
        senses_.clear();
        for (int32_t p : input_) vars_.push_back(lits[p].col), senses_.push_back(lits[p].complemented);
        graph.FindSharedCovers(rows_, static_cast<int32_t>(input_.size()), vars_.data(), senses_.data(), found_,
                               positions_, unsourced, otherRows, row, scanLimit_, coverLimit_);
        for (MemVector<int32_t>& members : positions_)
            for (int32_t& q : members) q = input_[q];
    }

    // Returns whether a clique was found among the input literals.
    bool cliqueStep(const MemVector<Literal>& lits, int32_t row, bool otherRows, bool unsourced) {
        find(logics_.GetCliqueGraph(), lits, row, otherRows, unsourced);
        const auto k = static_cast<int32_t>(std::min<size_t>(found_.size(), positions_.size()));
        if (k == 0) return false;
        const int32_t base = nextOwner_;
        nextOwner_ += k;
        counts_.assign(lits.size(), 0);
        for (int32_t c = 0; c < k; ++c)
            for (int32_t p : positions_[c]) ++counts_[p];
        overlap_.assign(static_cast<size_t>(k), 0);
        group_.assign(static_cast<size_t>(k), -1);
        first_.clear();
        second_.clear();
        cliqueHeap_.Clear();
        for (int32_t c = 0; c < k; ++c) {
            for (int32_t p : positions_[c])
                if (counts_[p] > 1) ++overlap_[c];
            if (overlap_[c] == 0) {
                double sum = 0.0, largest = 0.0;
                for (int32_t p : positions_[c]) {
                    assigned_[p] = base + c;
                    sum += lits[p].weight;
                    largest = std::max(largest, lits[p].weight);
                }
                bound_ -= sum - largest;
            } else {
                cliqueHeap_.PushMin(c, overlap_[c]);
            }
        }
        // Overlapping cliques are taken fewest overlaps first; each joins at
        // most one earlier clique in a group of two.
        while (!cliqueHeap_.Empty()) {
            const int32_t c = cliqueHeap_.PopMin();
            int32_t partner = -1, counted = 0;
            for (int32_t p : positions_[c]) {
                const int32_t owner = assigned_[p];
                if (owner < 0) {
                    assigned_[p] = base + c;
                    ++counted;
                    continue;
                }
                const int32_t g = group_[owner - base];
                if (g < 0) continue;
                if (g == partner) {
                    ++counted;
                } else if (second_[g] < 0) {
                    partner = g;
                    ++counted;
                }
            }
            if (counted == 0) continue;
            if (partner < 0) {
                group_[c] = static_cast<int32_t>(first_.size());
                first_.push_back(c);
                second_.push_back(-1);
            } else {
                second_[partner] = c;
                group_[c] = partner;
            }
        }
        for (size_t g = 0; g < first_.size(); ++g) {
            const int32_t c1 = first_[g], c2 = second_[g];
            if (c2 < 0) {
                double sum = 0.0, largest = 0.0;
                for (int32_t p : positions_[c1])
                    if (assigned_[p] == base + c1) sum += lits[p].weight, largest = std::max(largest, lits[p].weight);
                bound_ -= sum - largest;
                continue;
            }
            // A: only in c2; S: in both; B: only in c1. One literal of S, or
            // one of A together with one of B, can be 1.
            double sum = 0.0, maxA = 0.0, maxS = 0.0, maxB = 0.0;
            for (int32_t p : positions_[c2]) {
                if (assigned_[p] == base + c2) {
                    sum += lits[p].weight, maxA = std::max(maxA, lits[p].weight);
                } else if (assigned_[p] == base + c1) {
                    assigned_[p] = base + c2;
                    sum += lits[p].weight, maxS = std::max(maxS, lits[p].weight);
                }
            }
            for (int32_t p : positions_[c1])
                if (assigned_[p] == base + c1) sum += lits[p].weight, maxB = std::max(maxB, lits[p].weight);
            bound_ -= sum - std::max(maxS, maxA + maxB);
        }
        return true;
    }

    void coverStep(const MemVector<Literal>& lits, int32_t row, bool otherRows, bool unsourced) {
        freeLiterals(static_cast<int32_t>(lits.size()));
        if (input_.empty()) return;
        find(logics_.GetCoverGraph(), lits, row, otherRows, unsourced);
        const auto k = static_cast<int32_t>(std::min<size_t>(found_.size(), positions_.size()));
        if (k == 0) return;
        const int32_t base = nextOwner_;
        nextOwner_ += k;
        coverHeap_.Clear();
        for (int32_t u = 0; u < k; ++u) {
            const int32_t members = found_[u]->GetNumMembers();
            const int32_t capacity = found_[u]->GetCapacity() - found_[u]->GetNumFixedOne();
            if (members > 0 && capacity < members)
                coverHeap_.PushMin(u, static_cast<double>(capacity) / static_cast<double>(members));
        }
        while (!coverHeap_.Empty()) {
            const int32_t u = coverHeap_.PopMin();
            const int32_t capacity = found_[u]->GetCapacity() - found_[u]->GetNumFixedOne();
            weights_.clear();
            for (int32_t p : positions_[u])
                if (assigned_[p] < 0) weights_.push_back(lits[p].weight);
            if (static_cast<int32_t>(weights_.size()) <= capacity) continue;
            for (int32_t p : positions_[u])
                if (assigned_[p] < 0) assigned_[p] = base + u;
            std::sort(weights_.begin(), weights_.end(), std::greater<double>());
            double dropped = 0.0;
            for (size_t q = static_cast<size_t>(std::max(capacity, 0)); q < weights_.size(); ++q)
                dropped += weights_[q];
            bound_ -= dropped;
        }
    }

    Logics& logics_;
    int32_t rows_;
    int64_t scanLimit_, coverLimit_;
    CoverList found_;
    MemVector<MemVector<int32_t>> positions_;
    // Per literal position: the clique or cover that used it, or -1.
    MemVector<int32_t> assigned_;
    MemVector<int32_t> input_, vars_, senses_, counts_, overlap_, group_, first_, second_;
    MemVector<double> weights_;
    BinaryHeap<int32_t> cliqueHeap_;
    BinaryHeap<double> coverHeap_;
    int32_t nextOwner_ = 0;
    double bound_ = 0.0;
    double otherRowsBound_ = 0.0;
};

}  // namespace

void InternPresolve::TightenKnapsackRows(PresolveWorkWrapper& w, int32_t& lowerTightened, int32_t& fixed,
                                         int32_t& tightened) {
    const int32_t lastRun = kindLastStamp_[kKindKnapsackRows];
    RowColData& rows = *rowData_;
    RowColData& cols = *colData_;
    const Matrix& rm = *matrixT_;
    const double tol = tolPrimal_;
    const int32_t m = numRows_, n = numCols_;
    KnapsackHelp knapsack(env_);
    knapsack.SetWorkLimit(std::max<int64_t>(500, 2 * static_cast<int64_t>(std::max(m, n))));
    const int64_t scanLimit = std::max<int64_t>(100, std::min<int64_t>(100 * static_cast<int64_t>(m), 10000));
    const int64_t coverLimit = std::min<int64_t>(100, static_cast<int64_t>(m) + n);
    std::unique_ptr<CliqueCoverBound> cliques;
    if (logics_) cliques = std::make_unique<CliqueCoverBound>(env_, *logics_, m, scanLimit, coverLimit);
    MemVector<Literal> lits = presolveVector<Literal>(env_);
    MemVector<double> weights = presolveVector<double>(env_), solution = presolveVector<double>(env_);
    double sumPos = 0, sumNeg = 0, minAct = 0, maxAct = 0;
    bool infinite = false;
    // Reads row i's live binary terms as literals (flip: every complement
    // flag inverted) and the activity bounds of its other terms.
    const auto scan = [&](int32_t i, bool flip) {
        lits.clear();
        sumPos = sumNeg = minAct = maxAct = 0.0;
        infinite = false;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            const double a = rm.GetValues()[b + e];
            if (w.ColumnCount(j) <= 0 || std::fabs(a) <= tolZero_) continue;
            const uint8_t key = cols.GetBoundKeys()[j];
            if (cols.GetTypes()[j] == VnlVarTypeBin && key != VnlBndFx) {
                lits.push_back({j, (a < 0) != flip ? 1 : 0, std::fabs(a)});
                (a < 0 ? sumNeg : sumPos) += std::fabs(a);
                continue;
            }
            const bool lo = HasLowerBound(key), up = HasUpperBound(key);
            const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
            if (a > 0) {
                if (up) maxAct += a * u; else infinite = true;
                if (lo) minAct += a * l; else infinite = true;
            } else {
                if (lo) maxAct += a * l; else infinite = true;
                if (up) minAct += a * u; else infinite = true;
            }
        }
    };
    // The largest sum of weights of literals at 1 within the capacity; false
    // when the knapsack is not solved.
    const auto solveKnapsack = [&](double capacity, double& best) {
        const auto k = static_cast<int32_t>(lits.size());
        weights.clear();
        for (const Literal& l : lits) weights.push_back(l.weight);
        knapsack.Resize(1, k);
        knapsack.SetProfits(weights.data());
        knapsack.SetRowWeights(0, weights.data());
        knapsack.SetCapacity(0, capacity);
        for (int32_t p = 0; p < k; ++p) knapsack.SetItem(p, VnlVarTypeBin, VnlBndRa, 0.0, 1.0);
        if (!knapsack.Solve()) return false;
        solution.assign(static_cast<size_t>(k), 0.0);
        knapsack.GetSolution(solution.data());
        best = 0.0;
        for (int32_t p = 0; p < k; ++p) best += solution[p] * weights[p];
        return true;
    };
    // New sides of row i, counted in counter; false when they cross (the
    // problem is infeasible).
    const auto setSides = [&](int32_t i, double lower, double upper, int32_t& counter) {
        uint8_t key = rows.GetBoundKeys()[i];
        if (HasLowerBound(key) && HasUpperBound(key)) {
            if (lower > upper + tol) {
                SetPrimalInfeasible();
                return false;
            }
            if (std::fabs(upper - lower) < tol) key = VnlBndFx, lower = upper = std::min(lower, upper);
        }
        if (!MayReduce()) return true;
        PresolveTightBounds* record = NewTightBounds();
        ApplyOrRelease(record,
                       [&] { PresolveTightBounds::Apply(record, i, key, lower, upper, true, runStats_, w, false); });
        Push(record);
        ++counter;
        return true;
    };
    // Fixes the literal's column at the value that makes the literal 1
    // (toOne) or 0.
    const auto fixLiteral = [&](const Literal& l, bool toOne) {
        if (!MayReduce() || cols.GetBoundKeys()[l.col] == VnlBndFx) return;
        const bool atLower = toOne == (l.complemented != 0);
        const int32_t j = l.col;
        PresolveFixVariable* record = NewFixVariable();
        ApplyOrRelease(record, [&] {
            PresolveFixVariable::Apply(record, j, runStats_, w, true, true, cols.GetBoundKeys()[j],
                                       cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], atLower, false, false);
        });
        Push(record);
        ++fixed;
    };

    for (int32_t i = 0; i < m; ++i) {
        if (decided() || (CheckStop(), stopRequested_)) break;
        const int32_t len = w.RowCount(i);
        if (!(len > 1 && len < scanLimit) || rowChangeStamp_[i] <= lastRun || rows.GetBoundKeys()[i] == VnlBndFr)
            continue;
        scan(i, false);
        if (lits.size() < 2 || lits.size() > static_cast<size_t>(kMaxLiterals) || infinite) continue;
        const uint8_t key0 = rows.GetBoundKeys()[i];
        const bool hasLo = HasLowerBound(key0), hasUp = HasUpperBound(key0);
        bool upperImplied = false, lowerImplied = false;
        const auto lower = [&] { return rows.GetLowerBounds()[i]; };
        const auto upper = [&] { return rows.GetUpperBounds()[i]; };

        // Upper side: the sum of the literals' weights at 1 is at most C.
        double C = hasUp ? sumNeg + upper() - minAct : -minAct;
        if (!(hasUp && (C <= tol || sumNeg + sumPos <= C + tol))) {
            const uint8_t key = rows.GetBoundKeys()[i];
            double best = 0.0;
            if ((key == VnlBndUp || key == VnlBndRa) && solveKnapsack(C, best)) {
                const double z = best - sumNeg + maxAct;
                if (upper() > z + tol) {
                    if (!setSides(i, lower(), z, tightened)) break;
                    C = sumNeg + upper() - minAct;
                }
            }
            if (cliques) {
                const double bound = cliques->Compute(lits, i, true, hasUp, C, tol);
                // The largest activity the cliques and covers allow; with
                // other terms of some range it can lie above the side even
                // when the binary part alone is bounded below the capacity.
                const double reachUp = bound - sumNeg + maxAct;
                if (hasUp && bound < C - tol && reachUp < upper() - tol) {
                    if (!setSides(i, lower(), reachUp, tightened)) break;
                    C = sumNeg + upper() - minAct;
                }
                if (hasLo) {
                    // A free literal at 0 leaves at most bound - w(p) to the
                    // binary part; below the lower side it must be 1.
                    const double need = lower() - maxAct, reach = bound - sumNeg;
                    for (size_t p = 0; p < lits.size(); ++p)
                        if (!cliques->IsAssigned(static_cast<int32_t>(p)) && need > reach - lits[p].weight + tol)
                            fixLiteral(lits[p], true);
                }
                if (hasUp) upperImplied = cliques->OtherRowsBound() - sumNeg + maxAct < upper() + tol;
            }
        }
        if (decided()) break;

        // Lower side: the row negated, with every literal complemented.
        scan(i, true);
        if (lits.size() >= 2 && !infinite) {
            double C2 = hasLo ? sumPos - lower() + maxAct : maxAct;
            if (!(hasLo && (C2 <= tol || sumNeg + sumPos <= C2 + tol))) {
                const uint8_t key = rows.GetBoundKeys()[i];
                double best = 0.0;
                if (hasLo && (key == VnlBndLo || key == VnlBndRa) && solveKnapsack(C2, best)) {
                    const double newLower = minAct + sumPos - best;
                    if (newLower - tol > lower()) {
                        if (!setSides(i, newLower, upper(), lowerTightened)) break;
                        C2 = sumPos - lower() + maxAct;
                    }
                }
                if (cliques) {
                    const double bound = cliques->Compute(lits, i, false, hasLo, C2, tol);
                    const double reachLo = minAct - (bound - sumPos);
                    if (hasLo && bound < C2 - tol && reachLo > lower() + tol) {
                        if (!setSides(i, reachLo, upper(), tightened)) break;
                        C2 = sumPos - lower() + maxAct;
                    }
                    if (hasUp) {
                        // A free literal at 0 leaves the binary part at least
                        // its smallest value plus w(p); above the upper side
                        // it must be 1.
                        const double room = upper() - minAct, least = sumPos - bound;
                        for (size_t p = 0; p < lits.size(); ++p)
                            if (!cliques->IsAssigned(static_cast<int32_t>(p)) && least + lits[p].weight > room + tol)
                                fixLiteral(lits[p], true);
                    }
                    lowerImplied = hasLo && minAct - (cliques->OtherRowsBound() - sumPos) > lower() - tol;
                }
            }
        }
        if (decided()) break;
        if (rows.GetBoundKeys()[i] == VnlBndFx && upperImplied && lowerImplied && MayReduce()) {
            PresolveImpliedFreeRow* record = NewImpliedFreeRow();
            ApplyOrRelease(record, [&] { PresolveImpliedFreeRow::Apply(record, i, runStats_, w); });
            Push(record);
        }
    }
    RecordReduction(kKindKnapsackRows);
}

}  // namespace mipsolver
