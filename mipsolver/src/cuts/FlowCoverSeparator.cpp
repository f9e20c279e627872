/*
 * The code searches LP or node solutions for violated simple generalized flow cover inequalities
 * and hands them to the worker as cuts. A classification pass first labels both sides of each row,
 * and the sides that mix binaries with other columns in a usable way are read as a flow balance
 * with inflow, outflow and capacities opened by binaries. For such a side a greedy knapsack picks
 * a cover, the inequality is written for it, translated back to columns and pooled if the current
 * solution violates it. The per-item arrays are members reused from row to row, so one separator
 * handles one row at a time. Pool entries use the separator's own column space and are mapped to
 * problem columns only when they are passed on.
 */
#include "cuts/FlowCoverSeparator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <ostream>

#include "cuts/SeparatorContext.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Outflow capacities beyond this are read as unbounded.
constexpr double kHugeCapacity = 1e30;
// No knapsack target or sorted capacity total beyond these is trusted.
constexpr double kMaxTarget = 1e10;
constexpr double kMaxCapacityTotal = 1e20;
// A variable bound must beat the current bound by this much.
constexpr double kBoundImprovement = 1e-6;

// Item codes: binary or other, into (N+) or out of (N-) the node.
constexpr int32_t kBinaryIn = 2;
// The sign alone gives the direction, and the cover code tests only that; the magnitude matters
// again when the finished cut is translated to columns.
constexpr int32_t kBinaryOut = -2;
constexpr int32_t kOtherIn = 1;
constexpr int32_t kOtherOut = -1;
// Cover status: a candidate now, or only once promoted.
constexpr int32_t kCandidate = 6;
// Status 0, the default, keeps an item out of the knapsack search: an inflow that carries no flow,
// or an outflow already at its capacity.
constexpr int32_t kLateCandidate = 7;

// Charges the separator's arrays to the environment's memory manager under the cut module.
template <class T>
MemStl<T> cutsAlloc(Env& env) {
    return MemStl<T>(&env.GetMemory()->Manager(), MemModuleMipCuts);
}

}  // namespace

// Members are initialized in the order the class declares them, not the order of this list: env_
// must precede the vectors that allocate through it, and numCols_ must precede pool_. The matrix,
// bounds and solution are kept as pointers into the worker, which therefore has to outlive the
// separator. One flag selects the node LP or the global problem for all of them, so that row and
// column indices always agree with each other.
FlowCoverSeparator::FlowCoverSeparator(StructureCutWorker& worker, bool useNodeLp)
    : useNodeLp_(useNodeLp),
      env_(worker.GetEnv()),
      worker_(worker),
      numRows_(useNodeLp ? worker.GetNumLpRowsWithCuts() : worker.GetNumRows()),
      numCols_(useNodeLp ? worker.GetNumLpCols() : worker.GetNumCols()),
      rowBounds_(useNodeLp ? &worker.GetLpRowBounds() : &worker.GetGlobalRowBounds()),
      colBounds_(useNodeLp ? &worker.GetLpColBounds() : &worker.GetGlobalColBounds()),
      rowMatrix_(useNodeLp ? &worker.GetLpRowMatrix() : &worker.GetRowMatrix()),
      globalLogics_(&worker.GetGlobalLogics()),
      localLogics_(&worker.GetLocalLogics()),
      solution_(useNodeLp ? &worker.GetLpSolution() : &worker.GetNodeSolution()),
      pool_(&worker.GetEnv(), 0, std::max(numCols_, 1)),
      tolerance_(worker.GetDbParams().Value(VnlPrmDbSimTolPrim)),
      rowSideClass_(cutsAlloc<int32_t>(env_)),
      code_(cutsAlloc<int32_t>(env_)),
      capacity_(cutsAlloc<double>(env_)),
      indicatorValue_(cutsAlloc<double>(env_)),
      flowValue_(cutsAlloc<double>(env_)),
      indicator_(cutsAlloc<int32_t>(env_)),
      status_(cutsAlloc<int32_t>(env_)),
      ratio_(cutsAlloc<double>(env_)),
      inCover_(cutsAlloc<int32_t>(env_)),
      alpha_(cutsAlloc<double>(env_)),
      beta_(cutsAlloc<double>(env_)),
      sorted_(cutsAlloc<double>(env_)),
      coefficients_(cutsAlloc<double>(env_)),
      entries_(cutsAlloc<std::pair<int32_t, double>>(env_)) {}

// Expects the side already oriented as a <= row: sense is checked but does not change the result,
// so a caller with a >= side must negate coefficients and right-hand side first.
int32_t FlowCoverSeparator::ClassifyRowSide(int32_t count, const int32_t* columns, const double* coefficients,
                                            int32_t sense, double rhs) const {
    if (sense != 0 && sense != 1) ThrowInternalError();
    if (count == 0) return RowSideEmpty;
    const uint8_t* types = colBounds_->GetTypes();
    int32_t negatives = 0;
    int32_t negativeBinaries = 0;
    int32_t others = 0;
    int32_t otherBinaries = 0;
    for (int32_t k = 0; k < count; ++k) {
        const bool binary = types[columns[k]] == VnlVarTypeBin;
        // Coefficients within the tolerance of zero are counted with the positive ones.
        if (coefficients[k] < -tolerance_) {
            ++negatives;
            negativeBinaries += binary;
        } else {
            ++others;
            otherBinaries += binary;
        }
    }
    const int32_t binaries = negativeBinaries + otherBinaries;
    if (binaries == 0) return RowSideNoBinary;
    if (binaries == count) return RowSideUnusable;
    const bool zeroRhs = std::fabs(rhs) <= tolerance_;
    // With continuous x and binary z, x - 5z <= 0 is a variable upper bound and 5z - x <= 0 a
    // variable lower bound. A nonzero right-hand side makes either row an ordinary mixed one.
    if (count == 2 && zeroRhs) {
        if (negativeBinaries == 1 && negatives == 1) return RowSideVariableUpper;
        if (otherBinaries == 1 && negatives == 1) return RowSideVariableLower;
    }
    // An example is x1 + x2 - 8z <= 0, where one binary opens the capacity shared by several
    // columns.
    if (count > 2 && zeroRhs && negatives == 1 && negativeBinaries == 1 && binaries == 1)
        return RowSideSingleBinaryInflow;
    return RowSideMixed;
}

void FlowCoverSeparator::ClassifyRows() {
    // Lower sides occupy the first numRows_ entries and upper sides the next numRows_. A side the
    // row does not have keeps the initial unusable class and is skipped later.
    rowSideClass_.assign(2 * static_cast<size_t>(numRows_), RowSideUnusable);
    const uint8_t* keys = rowBounds_->GetBoundKeys();
    const double* lowers = rowBounds_->GetLowerBounds();
    const double* uppers = rowBounds_->GetUpperBounds();
    const int64_t* begins = rowMatrix_->GetBegins();
    const int32_t* lengths = rowMatrix_->GetLengths();
    const int32_t* indices = rowMatrix_->GetIndices();
    const double* values = rowMatrix_->GetValues();
    for (int32_t r = 0; r < numRows_; ++r) {
        const int32_t count = lengths[r];
        const int32_t* cols = indices + begins[r];
        if (HasLowerBound(keys[r])) {
            coefficients_.resize(static_cast<size_t>(count));
            // The lower side a x >= l is classified as -a x <= -l. The matrix must stay untouched,
            // so the negated values go into coefficients_, which SeparateRow overwrites later.
            for (int32_t k = 0; k < count; ++k) coefficients_[k] = -values[begins[r] + k];
            rowSideClass_[r] = ClassifyRowSide(count, cols, coefficients_.data(), 1, -lowers[r]);
        }
        if (HasUpperBound(keys[r]))
            rowSideClass_[numRows_ + r] = ClassifyRowSide(count, cols, values + begins[r], 1, uppers[r]);
        // RowSideUnusable has to stay the largest class, because SeparateAll selects sides by a
        // range that ends just before it.
        if (rowSideClass_[r] > RowSideUnusable || rowSideClass_[numRows_ + r] > RowSideUnusable)
            ThrowInternalError();
    }
}

// Starts from the column's simple bound and lets a variable bound x <= c z + d or x >= c z + d
// replace it when that is tighter. On return partner is -1 for a simple bound, otherwise the
// position of z in the separator's own column space. An absent bound comes back as DBL_MAX or
// -DBL_MAX.
void FlowCoverSeparator::findVariableBound(int32_t column, bool upper, int32_t& partner, double& coefficient,
                                           double& constant, int32_t& kind, double& value) const {
    const uint8_t key = colBounds_->GetBoundKeys()[column];
    partner = -1;
    coefficient = 0;
    constant = 0;
    kind = useNodeLp_ ? 1 : 0;
    if (upper)
        value = HasUpperBound(key) ? colBounds_->GetUpperBounds()[column] : DBL_MAX;
    else
        value = HasLowerBound(key) ? colBounds_->GetLowerBounds()[column] : -DBL_MAX;
    const uint8_t type = colBounds_->GetTypes()[column];
    // Binary and integer columns keep their simple bounds.
    if (type != VnlVarTypeCont && type != VnlVarTypeSemiCont) return;
    const int32_t m = worker_.GetNumRows();
    // Logics numbers rows before columns and uses problem columns, so an LP column is mapped first
    // and then shifted by the row count.
    const int32_t x = m + (useNodeLp_ ? worker_.GetLpToColMap()[column] : column);
    const int32_t* colToLp = worker_.GetColToLpMap();
    const MipSolution& node = worker_.GetNodeSolution();
    const RowColData& global = worker_.GetGlobalColBounds();
    auto ask = [&](const Logics& logics, int32_t newKind) {
        double best = upper ? DBL_MAX : -DBL_MAX;
        int32_t z = -1;
        double c = 0;
        double d = 0;
        if (upper)
            logics.BestUpperVariableBound(x, &best, &z, &c, &d, node, false, true, &global);
        else
            logics.BestLowerVariableBound(x, &best, &z, &c, &d, node, false, true, &global);
        // This rejects both the initial -1, when nothing was found, and an index that denotes a
        // row.
        if (z < m || std::fabs(best) >= DBL_MAX) return;
        // An upper bound of 10 gives way to a variable bound worth 4, but not to one worth 10;
        // without a simple bound, a finite variable bound is enough.
        const bool better = upper ? (value == DBL_MAX || value > best + kBoundImprovement)
                                  : (value == -DBL_MAX || value < best - kBoundImprovement);
        if (!better) return;
        // The partner must be a column of the same space, since SeparateRow reads its solution
        // value and writes it into the cut. One that is absent from the node LP is dropped and the
        // earlier bound stays.
        const int32_t position = useNodeLp_ ? colToLp[z - m] : z - m;
        if (position < 0 || position >= numCols_) return;
        partner = position;
        coefficient = c;
        constant = d;
        kind = newKind;
        value = best;
    };
    // The local bounds are asked second and must improve on whatever the global ones left, so on a
    // near tie the globally derived bound is kept.
    ask(*globalLogics_, 2);
    if (useNodeLp_) ask(*localLogics_, 3);
}

void FlowCoverSeparator::FindVariableLowerBound(int32_t column, int32_t& partner, double& coefficient,
                                                double& constant, int32_t& kind, double& value) const {
    findVariableBound(column, false, partner, coefficient, constant, kind, value);
}

void FlowCoverSeparator::FindVariableUpperBound(int32_t column, int32_t& partner, double& coefficient,
                                                double& constant, int32_t& kind, double& value) const {
    findVariableBound(column, true, partner, coefficient, constant, kind, value);
}

// Derives at most one cut from one row side, given with its original signs. The steps are: orient
// the row as <=, describe each entry as a flow y with capacity u and indicator z, choose a cover,
// form the inequality in y and z, and rewrite it in columns. It returns 1 after filling cut,
// cutRhs and violation; the other exits go through refuse with the reason, and leave cutRhs and
// violation untouched.
int32_t FlowCoverSeparator::SeparateRow(int32_t count, const int32_t* columns, const double* coefficients,
                                        int32_t sense, double rhs, double& cutRhs, SparseVector<double>& cut,
                                        double& violation) {
    const double tol = tolerance_;
    const double* x = solution_->GetXxConst();
    if (count < 1) return refuse(RefusedEmpty);
    // One non-integral value is enough, and continuous columns count too.
    bool fractional = false;
    for (int32_t k = 0; k < count && !fractional; ++k) {
        const double v = x[columns[k]];
        fractional = v - std::floor(v) > tol && std::ceil(v) - v > tol;
    }
    if (!fractional) return refuse(RefusedNoFraction);
    const double sign = sense == 0 ? -1.0 : 1.0;
    const double b = sign * rhs;
    const size_t n = static_cast<size_t>(count);
    // The defaults indicator -1 and indicator value 1 describe an item with a simple bound: its z
    // is the constant 1.
    code_.assign(n, 0);
    capacity_.assign(n, 0.0);
    indicatorValue_.assign(n, 1.0);
    flowValue_.assign(n, 0.0);
    indicator_.assign(n, -1);
    status_.assign(n, 0);
    ratio_.assign(n, 1e30);
    inCover_.assign(n, 0);
    alpha_.assign(n, 0.0);
    beta_.assign(n, 0.0);
    coefficients_.resize(n);
    const uint8_t* types = colBounds_->GetTypes();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t p = columns[k];
        const double a = sign * coefficients[k];
        coefficients_[k] = a;
        if (types[p] == VnlVarTypeBin) {
            code_[k] = a > tol ? kBinaryIn : kBinaryOut;
            // A binary is its own indicator: the flow y = |a| x has capacity |a|.
            capacity_[k] = std::fabs(a);
            indicatorValue_[k] = x[p];
            flowValue_[k] = capacity_[k] * x[p];
            continue;
        }
        code_[k] = a > tol ? kOtherIn : kOtherOut;
        const double d = a > tol ? a : -a;
        int32_t lowPartner = -1;
        int32_t lowKind = 0;
        double lowC = 0;
        double lowD = 0;
        double low = 0;
        FindVariableLowerBound(p, lowPartner, lowC, lowD, lowKind, low);
        // A variable lower bound x >= c z holds its smallest value at z = 0
        // or z = 1, not at the point where it was judged best.
        const double lowest = lowPartner >= 0 ? std::min(0.0, lowC) : low;
        int32_t upPartner = -1;
        int32_t upKind = 0;
        double upC = 0;
        double upD = 0;
        double up = 0;
        FindVariableUpperBound(p, upPartner, upC, upD, upKind, up);
        // The flow cover argument needs flows that are nonnegative and bounded, so a single entry
        // that fails either test rules out the whole row side.
        if (lowest < -tol) return refuse(RefusedNegativeLower);
        if (up == DBL_MAX) return refuse(RefusedNoUpper);
        double cap = up;
        // With a variable upper bound the capacity is its coefficient, and the bound's value at
        // the current point is not used. For d = 2 and x <= 5z the item has u = 10, with z taken
        // from the partner column.
        if (upPartner >= 0) {
            indicator_[k] = upPartner;
            cap = upC;
            indicatorValue_[k] = x[upPartner];
        }
        capacity_[k] = d * cap;
        flowValue_[k] = d * x[p];
    }

    // The cover: N+ items in C1 and N- items out of C2 are flagged; G is the
    // knapsack target b + capacity of N-.
    double target = b;
    // Sums the capacities of the items that are candidates now. A cover exists among them only if
    // this exceeds the target.
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
        const double u = capacity_[k];
        if (code_[k] < 0) {
            // Flagging an outflow adds its capacity to the target and to the cover sum alike. A
            // practically infinite one is therefore left out of both, which keeps their difference
            // exact instead of drowning it in rounding.
            if (u > (1 - tol) * kHugeCapacity) {
                inCover_[k] = 1;
                continue;
            }
            target += u;
            if (u > flowValue_[k]) {
                status_[k] = kCandidate;
                ratio_[k] = indicatorValue_[k] / u;
                total += u;
            }
        } else if (flowValue_[k] > tol) {
            if (u == DBL_MAX) ThrowInternalError();
            // The ratio is the price per unit of capacity of putting the item into the cover: 1 -
            // z for an inflow, z for an outflow. An inflow with z = 0.25 and u = 4 costs 0.75 / 4
            // = 0.1875, while one with z = 1 is free.
            ratio_[k] = (1 - indicatorValue_[k]) / u;
            // Inflows that fill their opened capacity u z are preferred. The others wait until the
            // candidates fall short of the target.
            if (flowValue_[k] > u * indicatorValue_[k] - tol) {
                status_[k] = kCandidate;
                total += u;
            } else {
                status_[k] = kLateCandidate;
            }
        }
    }
    if (target > kMaxTarget) return refuse(RefusedTarget);
    // Promotes the waiting inflow closest to its opened capacity until the candidates can exceed
    // the target. Each round uses up one waiting item, so the loop ends either with enough
    // capacity or with a refusal.
    while (total < target + tol) {
        int32_t best = -1;
        double bestSlack = 1e20;
        for (size_t k = 0; k < n; ++k) {
            if (status_[k] != kLateCandidate) continue;
            const double slack = capacity_[k] * indicatorValue_[k] - flowValue_[k];
            // A later item must be better by more than the tolerance, so near ties go to the
            // earlier entry.
            if (best < 0 ? slack < bestSlack : slack < bestSlack - tol) {
                best = static_cast<int32_t>(k);
                bestSlack = slack;
            }
        }
        if (best < 0 || bestSlack > (1 - tol) * 1e20) return refuse(RefusedNoCover);
        status_[best] = kCandidate;
        total += capacity_[best];
    }
    // The greedy cover takes the practically free candidates first, whether or not they are all
    // needed, and then the cheapest remaining ones until the target is exceeded.
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        if (status_[k] == kCandidate && ratio_[k] < tol) {
            inCover_[k] = 1;
            sum += capacity_[k];
        }
    }
    while (sum < target + tol) {
        int32_t best = -1;
        for (size_t k = 0; k < n; ++k)
            if (status_[k] == kCandidate && !inCover_[k] && (best < 0 || ratio_[k] < ratio_[best]))
                best = static_cast<int32_t>(k);
        if (best < 0) return refuse(RefusedNoCover);
        inCover_[best] = 1;
        sum += capacity_[best];
    }
    // Removes superfluous items, the costly ones in the first pass and the free ones in the
    // second. One visit per item is enough: the sum only falls, so an item that could not be
    // spared earlier cannot be spared later.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < n; ++k) {
            if (!inCover_[k] || status_[k] != kCandidate) continue;
            if ((pass == 0) != (ratio_[k] > tol)) continue;
            // What remains must still exceed the target by more than the tolerance, which keeps
            // lambda below positive.
            if (sum - capacity_[k] > target + tol) {
                inCover_[k] = 0;
                sum -= capacity_[k];
            }
        }
    }
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        // From here on the flag of an outflow has the opposite meaning: set now means that it
        // belongs to C2. Code that reads the flag must stay on the right side of this line.
        if (code_[k] < 0) inCover_[k] = !inCover_[k];
        any = any || inCover_[k];
    }
    if (!any) return refuse(RefusedNoCover);
    // The excess of the cover. Two inflows with u = 5 and u = 4 against b = 6 give a sum of 9 and
    // lambda = 3; neither can be dropped, as 4 or 5 alone does not exceed 6.
    const double lambda = sum - target;

    // The simple generalized flow cover inequality.
    double f = b;
    // Outflows in C2 contribute their full capacity as a constant on the right-hand side.
    for (size_t k = 0; k < n; ++k)
        if (code_[k] < 0 && inCover_[k]) f += capacity_[k];
    bool coverPlus = false;
    sorted_.clear();
    for (size_t k = 0; k < n; ++k) {
        const double u = capacity_[k];
        if (code_[k] > 0 && inCover_[k]) {
            alpha_[k] = 1;
            // The term (u - lambda)(1 - z) on the left is split into beta z and a constant moved
            // to the right. In the example the betas are -2 and -1 and f = 6 - 2 - 1 = 3, which
            // gives y1 + y2 - 2 z1 - z2 <= 3.
            if (u > lambda + tol) {
                beta_[k] = lambda - u;
                f += lambda - u;
                coverPlus = true;
            }
            if (u > lambda) sorted_.push_back(u);
        } else if (code_[k] < 0 && !inCover_[k]) {
            // An outflow outside C2 enters through its indicator, as lambda z on the right, when
            // its capacity exceeds lambda, and through its own flow otherwise.
            if (u > lambda) {
                beta_[k] = -lambda;
                sorted_.push_back(u);
            } else {
                alpha_[k] = -1;
            }
        }
    }
    // Without an inflow larger than lambda no indicator term of the cover is strengthened, so the
    // row side is given up.
    if (!coverPlus) return refuse(RefusedNoCoverPlus);
    std::stable_sort(sorted_.begin(), sorted_.end(), [](double p, double q) { return p > q; });
    double capacityTotal = 0;
    for (const double u : sorted_) capacityTotal += u;
    if (capacityTotal > kMaxCapacityTotal) return refuse(RefusedCapacity);
    double lpViolation = -f;
    // At z1 = 1, y1 = 5, z2 = 0.25, y2 = 1 the example has activity 6 - 2 - 0.25 = 3.75 against f
    // = 3, a violation of 0.75. Testing here avoids building a cut that is too weak.
    for (size_t k = 0; k < n; ++k) lpViolation += beta_[k] * indicatorValue_[k] + alpha_[k] * flowValue_[k];
    if (!(lpViolation > minViolation_)) return refuse(RefusedWeak);

    // Back to the columns: y = D x for other items, y = u x and z = x for
    // binaries.
    entries_.clear();
    for (size_t k = 0; k < n; ++k) {
        const int32_t p = columns[k];
        if (code_[k] == kOtherIn || code_[k] == kOtherOut) {
            const double d = std::fabs(coefficients_[k]);
            if (std::fabs(alpha_[k]) > tol) entries_.emplace_back(p, alpha_[k] * d);
            if (std::fabs(beta_[k]) > tol) {
                // An item without a partner has z = 1, so its indicator term is a constant and
                // moves to the right-hand side.
                if (indicator_[k] >= 0)
                    entries_.emplace_back(indicator_[k], beta_[k]);
                else
                    f -= beta_[k];
            }
        } else if (std::fabs(alpha_[k]) > tol || std::fabs(beta_[k]) > tol) {
            // Both terms fall on the same column. A binary inflow in the cover with u = 5 and
            // lambda = 3 gets 5 - 2 = 3, so its coefficient is reduced to lambda.
            entries_.emplace_back(p, alpha_[k] * capacity_[k] + beta_[k]);
        }
    }
    // One column can occur several times, for instance as the indicator of two flows or as a
    // binary of the row that also opens a flow. Sorting brings such entries together so that each
    // column is appended once.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& p, const auto& q) { return p.first < q.first; });
    cut.Clear();
    double activity = 0;
    for (size_t k = 0; k < entries_.size();) {
        const int32_t column = entries_[k].first;
        double value = 0;
        for (; k < entries_.size() && entries_[k].first == column; ++k) value += entries_[k].second;
        if (std::fabs(value) < tol) continue;
        cut.AppendNew(column, value);
        activity += value * x[column];
    }
    // The violation is measured again on the merged column form, because negligible coefficients
    // have been dropped since the first test.
    const double columnViolation = activity - f;
    if (!(columnViolation > minViolation_)) return refuse(RefusedWeak);
    ++outcomes_[Produced];
    cutRhs = f;
    violation = columnViolation;
    return 1;
}

// Tries both sides of each row until the pool reaches its limit. The work vector is released by
// hand on both return paths.
void FlowCoverSeparator::SeparateAll() {
    SparseVector<double> cut(env_, worker_.GetNumCols(), PoolColumns, true);
    if (pool_.GetNumCuts() >= poolLimit_) {
        cut.Release();
        return;
    }
    ClassifyRows();
    const double* lowers = rowBounds_->GetLowerBounds();
    const double* uppers = rowBounds_->GetUpperBounds();
    const int64_t* begins = rowMatrix_->GetBegins();
    const int32_t* lengths = rowMatrix_->GetLengths();
    const int32_t* indices = rowMatrix_->GetIndices();
    const double* values = rowMatrix_->GetValues();
    // The range relies on the numeric order of the row classes.
    auto separable = [](int32_t c) { return c >= RowSideMixed && c < RowSideUnusable; };
    for (int32_t r = 0; r < numRows_ && pool_.GetNumCuts() < poolLimit_; ++r) {
        for (int32_t sense = 0; sense <= 1; ++sense) {
            if (!separable(rowSideClass_[sense * numRows_ + r])) continue;
            double rhs = 0;
            double violation = 0;
            cut.Clear();
            // The row is passed with its original signs and the sense, since SeparateRow does the
            // negation itself; passing the negated form used for classification would flip it
            // twice.
            if (SeparateRow(lengths[r], indices + begins[r], values + begins[r], sense,
                            sense == 0 ? lowers[r] : uppers[r], rhs, cut, violation) == 1) {
                pool_.AddSparseCut(CutMethodFlow, VnlBndUp, -DBL_MAX, rhs, cut, 0, false, CutPool::kZeroTol,
                                   CutPool::kRatioTol, CutPool::kThirdTol);
                if (pool_.GetNumCuts() >= poolLimit_) break;
            }
        }
    }
    cut.Release();
}

namespace {

// Decides from the settings whether to run, separates once, and passes the pooled cuts to the
// worker. cuts is increased by the number accepted, and the result is 2 if there was at least one
// and 0 otherwise.
int32_t separateFlow(StructureCutWorker& worker, int32_t effort, int32_t& cuts) {
    constexpr int32_t slot = CutMethodFlow;
    const int32_t level = worker.GetIntParameter(VnlPrmIntMipFlowCoverCuts);
    const double candidates = static_cast<double>(worker.GetFractionalCount());
    const bool root = worker.IsAtRoot();
    const int64_t maxCalls = worker.GetSepIntSetting(slot, root ? 0 : 5);
    // The fractional count times a factor is raised to at least 5 and then capped by the setting.
    // With 40 fractional columns and a factor of 0.5 it is 20, with 4 it is 5; it is nonpositive
    // only if the setting is.
    const int64_t cutLimit = std::min<int64_t>(
        worker.GetSepIntSetting(slot, root ? 3 : 8),
        std::max<int64_t>(5, static_cast<int64_t>(candidates * worker.GetSepDbSetting(slot, root ? 0 : 1))));
    const bool useNodeLp = worker.GetSepIntSetting(slot, 12) > 0;
    const bool cutsOn = worker.GetIntParameter(root ? VnlPrmIntMipCuts : VnlPrmIntMipLocalNodeCuts) != 0;
    if (effort <= 0 || worker.GetSepRounds(slot) >= maxCalls || cutLimit <= 0 || level == 0 || !cutsOn) return 0;
    worker.StartCutClock();
    // Stops the clock on normal return and on exceptions alike. It is set up only after the early
    // return, so that each stop has its start.
    struct ClockGuard {
        StructureCutWorker& w;
        ~ClockGuard() { w.StopCutClock(); }
    } guard{worker};
    TakeSeparatorContext(worker, slot);
    // The round is counted before the work, so a round that finds nothing also uses up one of the
    // permitted calls.
    worker.AddSepRound(slot);
    FlowCoverSeparator separator(worker, useNodeLp);
    separator.SeparateAll();
    if (root && worker.GetIntParameter(VnlPrmIntMipLogLevel) > 8) {
        // The labels are indexed by outcome number, so an outcome added to the enumeration needs
        // its label at the same position.
        static constexpr const char* kOutcomes[FlowCoverSeparator::OutcomeCount] = {
            "cut",           "empty",        "no fraction", "negative lower", "no upper bound",
            "large target",  "no cover",     "no cover+",   "large capacity", "weak"};
        std::ostream& out = worker.GetEnv().Log(1, 11);
        out << "  flow cover row sides:";
        for (int32_t k = 0; k < FlowCoverSeparator::OutcomeCount; ++k)
            if (separator.GetOutcomeCount(k) > 0) out << ' ' << kOutcomes[k] << ' ' << separator.GetOutcomeCount(k) << ',';
        out << " pooled " << separator.GetPool().GetNumCuts() << '\n' << std::flush;
    }
    CutPool& pool = separator.GetPool();
    const int32_t* lpToCol = worker.GetLpToColMap();
    // Merging leaves each column at most once in a cut, so buffers of the separator's column count
    // hold the longest one.
    MemVector<int32_t> columns(static_cast<size_t>(separator.GetNumCols()), 0, cutsAlloc<int32_t>(worker.GetEnv()));
    MemVector<double> values(static_cast<size_t>(separator.GetNumCols()), 0.0, cutsAlloc<double>(worker.GetEnv()));
    int32_t accepted = 0;
    for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
        uint8_t key = 0;
        double lower = 0;
        double upper = 0;
        int32_t length = 0;
        pool.GetCut(i, key, lower, upper, length, columns.data(), values.data());
        // Cuts found on the node LP carry LP positions and must be mapped before the worker sees
        // them.
        if (useNodeLp)
            for (int32_t k = 0; k < length; ++k) columns[k] = lpToCol[columns[k]];
        uint64_t id = 0;
        if (worker.AddCut(useNodeLp ? 2 : 0, CutMethodFlow, id, key, lower, upper, length, columns.data(),
                          values.data(), 1) == 1)
            ++accepted;
    }
    cuts += accepted;
    return accepted > 0 ? 2 : 0;
}

}  // namespace

int32_t SeparateFlowCoverCuts(StructureCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t /*budget*/,
                              int32_t& cuts, int32_t& /*progress*/) {
    // Exc is caught first and passed on unchanged; otherwise the last handler would turn a
    // specific error into an internal one.
    try {
        return separateFlow(worker, effort, cuts);
    } catch (const Exc&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(2);
    } catch (...) {
        ThrowInternalError();
    }
}

}  // namespace mipsolver
