/*
 * Keeps the workspace in which rows are summed and rounded into cuts: sparse rows, a sense, sides,
 * status and statistics per slot, and index lists sized for both the problem and the node LP.
 * Reset grows and empties it; BuildBaseRow then fills a base slot, and DeriveCut copies that slot
 * into a cut slot, rounds it and judges the result by ComputeStatistics. Bounds, matrix and
 * solution come through accessors that switch together between node LP and problem.
 * UpdateCoefficient drops tiny coefficients and relaxes the side where a bound allows it.
 */
#include "cuts/Cuts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cuts/CutContext.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Rows grow with the cuts of the node LP: room for this many more than the
// first need saves regrowing the workspace after each round.
constexpr double kCapacityHeadroom = 1.5;
// Keeps small sizes from regrowing at once: 100 columns give a capacity of 100 * 1.5 + 64 = 214.
constexpr int32_t kCapacityExtra = 64;

// A work vector of the capacity: from the environment's pools when their
// arrays are long enough, else from the heap.
template <class Vector>
std::unique_ptr<Vector> makeVector(Env& env, int32_t capacity) {
    const MemPools* pools = env.GetMemory();
    const bool pooled = pools && pools->GetDimension(PoolRowsAndColumns) >= static_cast<uint64_t>(capacity);
    return std::make_unique<Vector>(env, capacity, PoolRowsAndColumns, pooled);
}

}  // namespace

// The multiplier vectors are kept by address and must outlive this object. aggregateRows removes
// and shifts entries in them, so the caller finds them changed.
Cuts::Cuts(CutContext& context, SparseVector<double>& multipliers0, SparseVector<double>& multipliers1)
    : context_(context),
      env_(context.GetEnv()),
      multipliers_{&multipliers0, &multipliers1},
      records_(MemStl<Record>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      variableBounds_(MemStl<VariableBoundRecord>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      boundChoices_(MemStl<BoundChoice>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      boundStamps_(MemStl<uint32_t>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      scratchA_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      scratchB_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipCuts)),
      scratchD_(MemStl<double>(&env_.GetMemory()->Manager(), MemModuleMipCuts)) {
    SetDefaults();
    Reset();
    // Reset leaves these flags alone, so they carry over from one round to the next.
    std::fill(retry_, retry_ + kSlots, uint8_t{1});
}

Cuts::~Cuts() = default;

void Cuts::SetDefaults() {
    std::fill(intSettings_, intSettings_ + kIntSettings, 0);
    std::fill(dbSettings_, dbSettings_ + kDbSettings, 0.0);
    // The length limit grows with the problem: 10000 columns give 2000 nonzeros. aggregateRows
    // refuses a longer base row, and also rows whose lengths add up to more than six times this.
    intSettings_[IntMaxLength] = saturateToInt32(0.15 * context_.GetNumColumns() + 500.0);
    intSettings_[IntNodeLp] = 1;
    intSettings_[IntVariableBounds] = 1;
    dbSettings_[DbRelaxTolerance] = 1e-12;
    dbSettings_[DbFailTolerance] = 1e-10;
    dbSettings_[DbZeroTolerance] = 1e-16;
    // BuildBaseRow and DeriveCut reject a row with a coefficient outside these two magnitudes.
    dbSettings_[DbMinCoefficient] = 1e-4;
    dbSettings_[DbMaxCoefficient] = 1e5;
    dbSettings_[DbMinFraction] = 0.01;
    dbSettings_[DbMaxFraction] = 0.99;
}

void Cuts::ensureCapacity() {
    // Rows are indexed by LP columns while they are built and by problem columns once DeriveCut
    // relabels them, so the capacity must cover the larger count.
    const int32_t columns = std::max(context_.GetNumColumns(), context_.GetNumLpColumns());
    const int32_t rows = std::max(context_.GetNumRows(), context_.GetNumLpRows());
    // Growing replaces the vectors and loses their contents, which is harmless in Reset because it
    // clears them next. The null test forces the first allocation even when there are no columns.
    if (columns > columnCapacity_ || !rows_[0]) {
        columnCapacity_ = static_cast<int32_t>(columns * kCapacityHeadroom) + kCapacityExtra;
        for (auto& row : rows_) {
            // The old vector is released before its successor is requested, so the two are not
            // held at once.
            row.reset();
            row = makeVector<SparseVector<double>>(env_, columnCapacity_);
        }
        candidates_.reset();
        candidates_ = makeVector<IntIndexList>(env_, columnCapacity_);
        recordOf_.reset();
        recordOf_ = makeVector<SparseVector<int32_t>>(env_, columnCapacity_);
    }
    if (rows > rowCapacity_ || !aggregated_[0]) {
        rowCapacity_ = static_cast<int32_t>(rows * kCapacityHeadroom) + kCapacityExtra;
        for (int32_t k = 0; k < 2; ++k) {
            aggregated_[k].reset();
            aggregatedSides_[k].reset();
            aggregated_[k] = makeVector<IntIndexList>(env_, rowCapacity_);
            aggregatedSides_[k] = makeVector<SparseVector<int32_t>>(env_, rowCapacity_);
        }
    }
}

void Cuts::Reset() {
    ensureCapacity();
    // Multipliers count as their stored value times this factor. DeriveCut changes it for one cut
    // and restores it before returning.
    scale_ = 1.0;
    for (auto& row : rows_) row->Clear();
    for (int32_t k = 0; k < kSlots; ++k) {
        sense_[k] = VnlBndUp;
        lower_[k] = 0.0;
        upper_[k] = 0.0;
        f0_[k] = 0.0;
        status_[k] = StatusUsable;
        local_[k] = 0;
        std::fill(stats_[k], stats_[k] + 4, 0.0);
    }
    // The activity ranges start as the empty interval [0, 0].
    sense_[SlotRange] = sense_[SlotFractionalRange] = VnlBndRa;
    for (int32_t k = 0; k < 2; ++k) {
        aggregated_[k]->Clear();
        aggregatedSides_[k]->Clear();
    }
    candidates_->Clear();
    recordOf_->Clear();
    records_.clear();
    variableBounds_.clear();
    forgetBoundChoices();
}

// Moving to a new epoch invalidates the kept choices without touching their stamps. The epoch is
// nonzero afterwards, so a stamp of 0 cannot match it.
void Cuts::forgetBoundChoices() {
    // Stamps are compared for equality only: at the wrap every stamp is
    // cleared so that none of the old ones can match again.
    if (++boundEpoch_ == 0) {
        std::fill(boundStamps_.begin(), boundStamps_.end(), 0u);
        boundEpoch_ = 1;
    }
}

void Cuts::GetRowSides(int32_t k, uint8_t& sense, double& lower, double& upper) const {
    sense = sense_[k];
    lower = lower_[k];
    upper = upper_[k];
}

// The slot's statistics are not refreshed here; ComputeStatistics has to run again before they are
// read.
void Cuts::SetRowSides(int32_t k, uint8_t sense, double lower, double upper) {
    sense_[k] = sense;
    lower_[k] = lower;
    upper_[k] = upper;
}

// The index space must match the row's. After DeriveCut has relabelled a node LP cut to problem
// columns, these bounds and columnValueArray no longer fit it.
const RowColData& Cuts::columnBounds() const {
    return nodeLp() ? context_.GetLpColBounds() : context_.GetGlobalColBounds();
}

const RowColData& Cuts::rowBounds() const {
    return nodeLp() ? context_.GetLpRowBounds() : context_.GetGlobalRowBounds();
}

const Matrix& Cuts::rowMatrix() const { return nodeLp() ? context_.GetLpRowMatrix() : context_.GetRowMatrix(); }

const double* Cuts::columnValueArray() const {
    return nodeLp() ? context_.GetLpSolution().GetXxConst() : context_.GetNodeSolution().GetXxConst();
}

void Cuts::ComputeStatistics(int32_t k) {
    const SparseVector<double>& row = GetRow(k);
    const double* x = columnValueArray();
    double maxAbs = 0.0;
    // An empty row keeps this value, so it passes the test for small coefficients; DeriveCut
    // catches empty rows separately.
    double minAbs = DBL_MAX;
    double activity = 0.0;
    double squares = 0.0;
    const IdxPair<double>* items = row.Items();
    for (int32_t p = 0; p < row.Nnz(); ++p) {
        const double a = items[p].value;
        const double m = std::fabs(a);
        maxAbs = std::max(maxAbs, m);
        minAbs = std::min(minAbs, m);
        activity += a * x[items[p].index];
        squares += a * a;
    }
    double violation = 0.0;
    if (HasLowerBound(sense_[k])) violation = std::max(violation, lower_[k] - activity);
    if (HasUpperBound(sense_[k])) violation = std::max(violation, activity - upper_[k]);
    stats_[k][StatMaxAbs] = maxAbs;
    stats_[k][StatMinAbs] = minAbs;
    stats_[k][StatViolation] = violation;
    // The violation is divided by the squared norm, not the norm. For 2x + 2y ≤ 3 at x = y = 1 the
    // activity is 4, the violation 1 and the score 1 / 8 = 0.125.
    stats_[k][StatScore] = squares > 0.0 ? violation / squares : violation;
}

// Stores v as the coefficient of column j in a row read as Σ a_j x_j ≤ upper; no lower side is
// adjusted. Returns 0 on success and 1 when a leftover cannot be relaxed. The tolerances must rise
// from zero through relax to fail for the three ranges to make sense.
int32_t Cuts::UpdateCoefficient(SparseVector<double>& row, double& upper, double v, double old, int32_t j,
                                uint8_t key, double lower, double upperBound, double zeroTolerance,
                                double relaxTolerance, double failTolerance) {
    const double m = std::fabs(v);
    if (m < zeroTolerance) {
        row.Remove(j);
        return 0;
    }
    if (m < failTolerance) {
        // The entry goes before the bound is checked, so after a return of 1 the row lacks a term
        // that its side does not account for, and the caller must discard it.
        row.Remove(j);
        // The dropped term v·x_j is bounded below by the bound that makes it
        // smallest; moving that bound's term to the side keeps the row valid.
        const bool has = v > 0.0 ? HasLowerBound(key) : HasUpperBound(key);
        // With v = 5e-11 and a lower bound of 2, upper falls by 1e-10; with v = -5e-11 and an
        // upper bound of 4 it rises by 2e-10. Without the needed bound, a term below the relax
        // tolerance is dropped with no change to the side.
        if (has)
            upper -= v * (v > 0.0 ? lower : upperBound);
        else if (m >= relaxTolerance)
            return 1;
        return 0;
    }
    if (v != old) row.Set(j, v);
    return 0;
}

// Applies the tolerances to a finished row. DeriveCut stores the result as the slot's status, so 0
// has to mean the same as StatusUsable.
int32_t Cuts::CleanCoefficients(int32_t k) {
    SparseVector<double>& row = GetRow(k);
    const RowColData& cols = columnBounds();
    const uint8_t* keys = cols.GetBoundKeys();
    const double* lo = cols.GetLowerBounds();
    const double* up = cols.GetUpperBounds();
    // Removal moves the last entry into the freed place, so walk backwards.
    for (int32_t p = row.Nnz() - 1; p >= 0; --p) {
        if (p >= row.Nnz()) continue;
        // Taken by value, because the update may remove this entry and move another into its
        // place.
        const IdxPair<double> e = row.Items()[p];
        // Passing the same number as new and old value means surviving coefficients are not
        // written again.
        const int32_t r = UpdateCoefficient(row, upper_[k], e.value, e.value, e.index, keys[e.index], lo[e.index],
                                            up[e.index], dbSettings_[DbZeroTolerance],
                                            dbSettings_[DbRelaxTolerance], dbSettings_[DbFailTolerance]);
        // Stopping here leaves the entries at lower positions uncleaned, so the row is not fit for
        // use.
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace mipsolver
