/*
 * Scores the cuts of two pools against the current LP point and keeps the waiting ones in a
 * container ordered by several criteria, so that the best cut under a chosen one can be read off.
 * Build takes a snapshot of both pools and fills the per-cut arrays and the entries. Later,
 * UpdateSolution and OnCutAddedToLp adjust activities and orthogonality in place and list the
 * affected cuts in changed_, and RescoreChanged refreshes or drops their entries before GetBest
 * reads them. One index k runs through the arrays, main pool first, and status_ decides which cuts
 * still take part.
 */
#include "cuts/cutpool/CutQueue.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "cuts/cutpool/CutPool.h"
#include "cuts/cutpool/CutWorker.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/cutpool/cutqueue";
constexpr int32_t kPoolColumns = 1;

template <class T>
MemVector<T> queueVector(Env& env) {
    return MemVector<T>(MemStl<T>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers));
}

bool hasLower(uint8_t key) { return HasLowerBound(key); }
bool hasUpper(uint8_t key) { return HasUpperBound(key); }

}  // namespace

// The containers allocate from the memory manager of the worker's environment, which therefore has
// to outlive the queue. The violation tolerance is read once here, so a later parameter change
// does not reach an existing queue.
CutQueue::CutQueue(CutWorker& worker)
    : worker_(worker),
      main_(worker.GetCutPool()),
      second_(worker.GetSecondCutPool()),
      numRows_(worker.GetNumRows()),
      numCols_(worker.GetNumCols()),
      minViolation_(worker.GetDbParams().Value(VnlPrmDbSimTolPrim)),
      objProduct_(queueVector<double>(worker.GetEnv())),
      sqNorm_(queueVector<double>(worker.GetEnv())),
      intCount_(queueVector<int32_t>(worker.GetEnv())),
      freeCount_(queueVector<int32_t>(worker.GetEnv())),
      activity_(queueVector<double>(worker.GetEnv())),
      elems_(queueVector<CutQueueElem>(worker.GetEnv())),
      changedFlag_(queueVector<int32_t>(worker.GetEnv())),
      status_(queueVector<int32_t>(worker.GetEnv())),
      changed_(queueVector<int32_t>(worker.GetEnv())),
      touched_(queueVector<int32_t>(worker.GetEnv())),
      scratch_(queueVector<double>(worker.GetEnv())),
      values_(queueVector<double>(worker.GetEnv())),
      entries_(CutQueueEntries::ctor_args_list(),
               MemStl<CutQueueElem>(&worker.GetEnv().GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      cutMatrix_(&worker.GetEnv(), MemModuleMatrix),
      densityNorm_(std::max(1, worker.GetNumRows())) {}

CutQueue::~CutQueue() = default;

// Only the flags change; the arrays and entries keep their old contents until Build refills them.
void CutQueue::Reset() {
    stale_ = true;
    unbuilt_ = true;
    built_ = false;
}

// Free here means not fixed by the global bounds, so a column with finite bounds still counts.
// This differs from the key VnlBndFr, which ComputeScores tests on a cut.
bool CutQueue::isFree(int32_t column) const { return worker_.GetGlobalColBounds().GetBoundKeys()[column] != VnlBndFx; }

// The comparison is strict, while Build and RescoreChanged drop a cut only below the tolerance. A
// cut violated by exactly minViolation_ can thus stay queued and still not count as violated.
bool CutQueue::IsViolated(int32_t cut) const { return elems_[cut].violation > minViolation_; }

// Maps the common index to a pool: with mainCount_ = 10, k = 9 is cut 9 of the main pool and k =
// 12 is cut 2 of the second. Returns the number of entries written to idx and val.
int32_t CutQueue::readCut(int32_t k, uint8_t& key, double& lower, double& upper, int32_t* idx, double* val) {
    int32_t n = 0;
    if (k < mainCount_)
        main_.GetCut(k, key, lower, upper, n, idx, val);
    else
        second_.GetCut(k - mainCount_, key, lower, upper, n, idx, val);
    return n;
}

// Works from the stored per-cut sums and reads only the bounds from the pool, so activity_,
// sqNorm_ and the counts must be current. They are kept up only for waiting cuts, hence the status
// check.
void CutQueue::ComputeScores(int32_t k, double s[8]) const {
    if (k < 0 || k >= cutCount_ || (status_[k] != StatusWaiting && status_[k] != StatusTouched))
        ThrowInternalError();
    uint8_t key;
    double lower;
    double upper;
    if (k < mainCount_)
        main_.GetCutBounds(k, key, lower, upper);
    else
        second_.GetCutBounds(k - mainCount_, key, lower, upper);
    double v = 0.0;
    // The violation is signed: a satisfied cut gets a negative value or zero. For bounds 2 and 5
    // and activity 7 the sides give -5 and 2, so v = 2; activity 4 gives max(-2, -1) = -1. A cut
    // without bounds stays at 0.
    if (key != VnlBndFr) {
        v = -DBL_MAX;
        if (hasLower(key)) v = std::max(v, lower - activity_[k]);
        if (hasUpper(key)) v = std::max(v, activity_[k] - upper);
    }
    // The factor multiplies the terms that raise the total and divides dynamism and density, which
    // lower it. The violation in s[0] stays undamped.
    const double d = v < kDampingViolation ? kDamping : 1.0;
    const double sq = sqNorm_[k];
    const double norm = std::sqrt(std::max(sq, 0.0));
    const CutQueueElem& e = elems_[k];
    s[0] = v;
    // Efficacy is the Euclidean distance of the LP point from the cut.
    s[1] = std::fabs(sq) > 1e-8 ? d * v / norm : 0.0;
    s[2] = d * std::fabs(objProduct_[k]) / std::max(sq * objectiveSum_, 1e-6);
    s[3] = d * e.orthogonality;
    s[4] = e.dynamism / d;
    s[5] = d * intCount_[k] / std::max(1, freeCount_[k]);
    s[6] = freeCount_[k] / d / densityNorm_;
    s[7] = kViolationWeight * s[0] + kEfficacyWeight * s[1] + kObjParallelismWeight * s[2] +
           kOrthogonalityWeight * s[3] - kDynamismWeight * s[4] + kIntegerSupportWeight * s[5] -
           kDensityWeight * s[6];
}

// The entry keeps the cut's own orthogonality and dynamism; the damped terms
// are derived from them wherever they are read, so that damping never
// compounds over rescores.
void CutQueue::storeScores(int32_t k) {
    double s[8];
    ComputeScores(k, s);
    CutQueueElem& e = elems_[k];
    e.cut = k;
    e.violation = s[0];
    e.efficacy = s[1];
    e.objParallelism = s[2];
    e.integerSupport = s[5];
    e.density = s[6];
    e.total = s[7];
}

// Works in passes whose order matters: statuses first, then the sums of the waiting cuts, then
// orthogonality against the LP cuts, which needs those norms, and finally scores and entries.
void CutQueue::Build() {
    Guarded([&] {
        Env& env = worker_.GetEnv();
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        MIP_CHECK(idx.Get() && val.Get());
        mainCount_ = main_.GetNumCuts();
        cutCount_ = mainCount_ + second_.GetNumCuts();
        waiting_ = 0;
        discardedOrthogonality_ = 0;
        discardedViolation_ = 0;
        changed_.clear();
        touched_.clear();
        entries_.clear();
        objectiveSum_ = 0.0;
        const size_t n = static_cast<size_t>(cutCount_);
        objProduct_.assign(n, 0.0);
        sqNorm_.assign(n, 0.0);
        intCount_.assign(n, 0);
        freeCount_.assign(n, 0);
        activity_.assign(n, 0.0);
        elems_.assign(n, CutQueueElem{});
        changedFlag_.assign(n, 0);
        status_.assign(n, StatusWaiting);
        scratch_.assign(n, 0.0);

        // The density score counts a cut's columns against the mean length of
        // the problem's rows.
        densityNorm_ = 1.0;
        // With row lengths 3, 5 and 10 the norm is 18 / 3 = 6, so an undamped cut with 12 free
        // columns gets density 2. The floor of 1 keeps the later division well defined. Without
        // propagation data or rows, the row count takes the place of the mean.
        if (const DomainProp* prop = worker_.GetDomainProp(); prop && numRows_ > 0) {
            const MemVector<int32_t>& lengths = *prop->GetRowCounts();
            double sum = 0.0;
            for (int32_t i = 0; i < numRows_ && i < static_cast<int32_t>(lengths.size()); ++i) sum += lengths[i];
            densityNorm_ = std::max(1.0, sum / numRows_);
        } else {
            densityNorm_ = std::max(1, numRows_);
        }

        const double* x = worker_.GetNodeSolution().GetXxConst();
        // This copy is the point that activity_ refers to; UpdateSolution applies differences
        // against it.
        values_.assign(x, x + numCols_);

        // The second pool's cuts must follow the main pool's, because row numbers of this matrix
        // are used directly as indices into status_, activity_ and scratch_. The size check
        // catches a mismatch in the counts.
        main_.GetCutMatrix(cutMatrix_, false);
        second_.GetCutMatrix(cutMatrix_, true);
        if (cutMatrix_.GetNumRows() != cutCount_ || cutMatrix_.GetNumCols() != numCols_) ThrowInternalError();
        unbuilt_ = false;

        // A held-back cut is marked as such even if it is also in the LP, and then does not lower
        // the orthogonality of others.
        for (int32_t k = 0; k < cutCount_; ++k) {
            const uint64_t id = k < mainCount_ ? main_.GetCutId(k) : second_.GetCutId(k - mainCount_);
            if (worker_.IsCutHeldBack(id)) {
                status_[k] = StatusHeldBack;
            } else if (worker_.IsCutInLp(id)) {
                status_[k] = StatusInLp;
            } else {
                status_[k] = StatusWaiting;
                ++waiting_;
            }
        }

        const RowColData& cols = worker_.GetGlobalColBounds();
        const double* cost = cols.GetCosts();
        const uint8_t* types = cols.GetTypes();
        for (int32_t j = 0; j < numCols_; ++j)
            if (isFree(j) && cost[j] != 0.0) objectiveSum_ += cost[j];

        for (int32_t k = 0; k < cutCount_; ++k) {
            if (status_[k] != StatusWaiting) continue;
            uint8_t key;
            double lower;
            double upper;
            const int32_t len = readCut(k, key, lower, upper, idx.Get(), val.Get());
            double act = 0.0;
            double sq = 0.0;
            double obj = 0.0;
            int32_t nfree = 0;
            int32_t nint = 0;
            double largest = -DBL_MAX;
            double smallest = DBL_MAX;
            for (int32_t p = 0; p < len; ++p) {
                const int32_t j = idx[p];
                const double a = val[p];
                // The activity takes in fixed columns too, since they contribute to the cut's
                // value at the LP point. The norm, products and counts below use free columns
                // only.
                act += a * values_[j];
                if (!isFree(j)) continue;
                sq += a * a;
                obj += a * cost[j];
                ++nfree;
                // An integral coefficient adds 1, an integer column 1 more, and a binary column 2
                // if IsIntegerType accepts it. A binary with coefficient 2 then adds 3.
                nint += isIntegral(a, 1e-8);
                if (IsIntegerType(types[j])) nint += 1 + (types[j] == VnlVarTypeBin);
                largest = std::max(largest, std::fabs(a));
                smallest = std::min(smallest, std::fabs(a));
            }
            activity_[k] = act;
            sqNorm_[k] = sq;
            objProduct_[k] = obj;
            freeCount_[k] = nfree;
            intCount_[k] = nint;
            elems_[k].cut = k;
            // The starting value 1 means orthogonal to the LP cuts seen so far; lowerOrthogonality
            // can only reduce it.
            elems_[k].orthogonality = 1.0;
            // Coefficients 4 and -0.5 give 4 / 0.5 = 8. The floor of 1e-10 bounds the divisor when
            // a coefficient is tiny.
            elems_[k].dynamism = largest / std::max(smallest, 1e-10);
        }

        // The cuts in the LP lower the orthogonality of the waiting ones before
        // anything is scored, so that every total carries its true terms.
        for (int32_t j = 0; j < cutCount_; ++j)
            if (status_[j] == StatusInLp) lowerOrthogonality(j, false, idx.Get(), val.Get());

        // No entries exist yet, so a rejected cut is marked directly instead of going through
        // Discard, which expects to find one.
        for (int32_t k = 0; k < cutCount_; ++k) {
            if (status_[k] != StatusWaiting) continue;
            storeScores(k);
            if (elems_[k].orthogonality < kMinOrthogonality || elems_[k].violation < minViolation_) {
                // A cut failing both tests is counted under violation only.
                if (elems_[k].violation < minViolation_)
                    ++discardedViolation_;
                else
                    ++discardedOrthogonality_;
                status_[k] = StatusDiscarded;
                --waiting_;
            } else {
                entries_.insert(elems_[k]);
            }
        }
        // Cleared last, once the scores and entries are in place.
        stale_ = false;
    });
}

// Lowers the orthogonality of waiting cuts to 1 - |cos| against cut j, keeping the smallest value
// met. It walks the matrix columns of j, so cuts sharing no free column are never visited. For j =
// (1, 1) and m = (1, 0) the product is 1 and the norms multiply to 1.414, giving about 0.293.
void CutQueue::lowerOrthogonality(int32_t j, bool track, int32_t* idx, double* val) {
    uint8_t key;
    double lower;
    double upper;
    const int32_t len = readCut(j, key, lower, upper, idx, val);
    double s = 0.0;
    const int64_t* begins = cutMatrix_.GetBegins();
    const int32_t* lengths = cutMatrix_.GetLengths();
    const int32_t* rows = cutMatrix_.GetIndices();
    const double* coefs = cutMatrix_.GetValues();
    for (int32_t p = 0; p < len; ++p) {
        const int32_t col = idx[p];
        if (!isFree(col)) continue;
        const double b = val[p];
        s += b * b;
        for (int64_t q = begins[col]; q < begins[col] + lengths[col]; ++q) {
            const int32_t m = rows[q];
            const double e = coefs[q];
            // StatusTouched marks a cut whose scratch_ sum has begun. The first hit assigns and
            // lists the cut once in touched_; later hits add to the sum.
            if (status_[m] == StatusWaiting) {
                status_[m] = StatusTouched;
                touched_.push_back(m);
                scratch_[m] = e * b;
            } else if (status_[m] == StatusTouched) {
                scratch_[m] += e * b;
            }
        }
    }
    const double normJ = std::sqrt(s);
    for (const int32_t m : touched_) {
        // The cosine of the angle between the two cuts, with Euclidean norms.
        const double d = std::fabs(normJ * std::sqrt(sqNorm_[m]));
        if (d > 1e-5) elems_[m].orthogonality = std::min(elems_[m].orthogonality, 1.0 - std::fabs(scratch_[m]) / d);
        // With track set, the cut is queued for rescoring, and changedFlag_ keeps it from being
        // listed twice. Build passes false because it scores the waiting cuts right afterwards.
        if (track && !changedFlag_[m]) {
            changedFlag_[m] = 1;
            changed_.push_back(m);
        }
        // The mark and the sum are undone here, so no cut remains touched after the call.
        status_[m] = StatusWaiting;
        scratch_[m] = 0.0;
    }
    touched_.clear();
    // Build computes norms for waiting cuts only, so the norm of an LP cut is filled in here.
    sqNorm_[j] = s;
}

// Moves a cut from the queue to the LP and lowers the orthogonality of the rest. Their entries
// keep the old scores until RescoreChanged runs.
void CutQueue::OnCutAddedToLp(uint64_t id) {
    if (!built_) return;
    Guarded([&] {
        if (unbuilt_) ThrowInternalError();
        int32_t k = main_.FindById(id);
        // An index past the snapshot taken by Build is not accepted: a cut added to either pool
        // since then has no slot in the arrays.
        if (k < 0 || k >= mainCount_) {
            const int32_t s = second_.FindById(id);
            if (s < 0 || mainCount_ + s >= cutCount_) ThrowInternalError();
            k = mainCount_ + s;
        }
        // A discarded cut may still enter the LP; its entry is gone and waiting_ was already
        // reduced. A held-back cut, or one already in the LP, has no entry either and ends in the
        // internal error.
        if (status_[k] != StatusDiscarded) {
            const auto it = entries_.find(k);
            if (it == entries_.end()) ThrowInternalError();
            entries_.erase(it);
            --waiting_;
        }
        // Must come before lowerOrthogonality, which would otherwise compare the waiting cut with
        // itself and find it parallel.
        status_[k] = StatusInLp;
        Env& env = worker_.GetEnv();
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        MIP_CHECK(idx.Get() && val.Get());
        lowerOrthogonality(k, true, idx.Get(), val.Get());
    });
}

// Carries activities to the new LP point by differences: a column moving from 1 to 1.5 with
// coefficient 4 adds 2. Only columns that moved cost any work.
void CutQueue::UpdateSolution() {
    Guarded([&] {
        if (unbuilt_) ThrowInternalError();
        const double* x = worker_.GetNodeSolution().GetXxConst();
        const int64_t* begins = cutMatrix_.GetBegins();
        const int32_t* lengths = cutMatrix_.GetLengths();
        const int32_t* rows = cutMatrix_.GetIndices();
        const double* coefs = cutMatrix_.GetValues();
        for (int32_t i = 0; i < numCols_; ++i) {
            if (x[i] == values_[i]) continue;
            const double delta = x[i] - values_[i];
            for (int64_t q = begins[i]; q < begins[i] + lengths[i]; ++q) {
                const int32_t m = rows[q];
                // Activities of other cuts are left to go out of date, as nothing scores them
                // before the next Build.
                if (status_[m] != StatusWaiting && status_[m] != StatusTouched) continue;
                activity_[m] += delta * coefs[q];
                if (!changedFlag_[m]) {
                    changedFlag_[m] = 1;
                    changed_.push_back(m);
                }
            }
            // Advanced only after the column's cuts are updated, so the same difference is not
            // applied again next time.
            values_[i] = x[i];
        }
    });
    RescoreChanged();
}

// Brings the entries in line with elems_ for the listed cuts, including those listed by
// OnCutAddedToLp.
void CutQueue::RescoreChanged() {
    Guarded([&] {
        for (const int32_t c : changed_) {
            changedFlag_[c] = 0;
            // A cut that entered the LP after it was touched needs no score.
            if (status_[c] == StatusInLp) continue;
            // A listed cut must still be waiting or have entered the LP. Calling Discard on a cut
            // between its change and this pass ends in the internal error.
            if (status_[c] != StatusWaiting) ThrowInternalError();
            storeScores(c);
            // A rescored cut is judged by its damped orthogonality, so one
            // violated by less than kDampingViolation leaves the queue here.
            const double damping = elems_[c].violation < kDampingViolation ? kDamping : 1.0;
            if (damping * elems_[c].orthogonality < kMinOrthogonality || elems_[c].violation < minViolation_) {
                if (elems_[c].violation < minViolation_)
                    ++discardedViolation_;
                else
                    ++discardedOrthogonality_;
                Discard(c);
                continue;
            }
            const auto it = entries_.find(c);
            if (it == entries_.end()) ThrowInternalError();
            // The container holds its own copy of the element, so writing to elems_ does not move
            // the cut in the orderings; replace re-sorts it under the new scores.
            entries_.replace(it, elems_[c]);
        }
        changed_.clear();
    });
#ifndef NDEBUG
    checkSample();
#endif
}

// Compares incrementally updated activities with sums computed afresh from the pools, to catch
// drift or a missed update.
void CutQueue::checkSample() {
    assert(static_cast<int32_t>(entries_.size()) == waiting_);
    // Every 16th rescore checks up to 8 waiting cuts, from a rotating start.
    if (++checkCounter_ % 16 != 0 || cutCount_ == 0) return;
    Env& env = worker_.GetEnv();
    SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
    SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
    int32_t checked = 0;
    for (int32_t step = 0; step < cutCount_ && checked < 8; ++step) {
        const int32_t k = (checkCounter_ + step) % cutCount_;
        if (status_[k] != StatusWaiting) continue;
        uint8_t key;
        double lower;
        double upper;
        const int32_t len = readCut(k, key, lower, upper, idx.Get(), val.Get());
        double act = 0.0;
        // The tolerance grows with the size of the summed terms and starts from 1, so cancellation
        // between large terms does not trip the check.
        double scale = 1.0;
        for (int32_t p = 0; p < len; ++p) {
            act += val[p] * values_[idx[p]];
            scale += std::fabs(val[p] * values_[idx[p]]);
        }
        assert(std::fabs(act - activity_[k]) <= 1e-9 * scale);
        (void)act;
        (void)scale;
        ++checked;
    }
}

// Requires a waiting cut that has an entry. The discard counters are left to the caller, which
// knows the reason.
void CutQueue::Discard(int32_t c) {
    if (c < 0 || c >= cutCount_ || status_[c] != StatusWaiting) ThrowInternalError();
    const auto it = entries_.find(c);
    if (it == entries_.end()) ThrowInternalError();
    status_[c] = StatusDiscarded;
    entries_.erase(it);
    --waiting_;
}

namespace {

// Position N selects one of the sorted views, whose first element is the best under that
// criterion. The result points into the container and holds until that entry is erased.
template <int N>
const CutQueueElem* firstOf(const CutQueueEntries& entries) {
    const auto& order = entries.get<N>();
    return order.empty() ? nullptr : &*order.begin();
}

}  // namespace

// Returns the stored scores in the layout of ComputeScores without recomputing, so pending changes
// have to go through RescoreChanged first. An empty queue gives cut -1 and zeros, even for an
// unknown criterion.
void CutQueue::GetBest(int32_t criterion, int32_t& cut, double s[8]) const {
    cut = -1;
    std::fill(s, s + 8, 0.0);
    if (waiting_ < 1) return;
    const CutQueueElem* e = nullptr;
    switch (criterion) {
        case CutQueueViolation: e = firstOf<1>(entries_); break;
        case CutQueueEfficacy: e = firstOf<2>(entries_); break;
        case CutQueueObjParallelism: e = firstOf<3>(entries_); break;
        case CutQueueOrthogonality: e = firstOf<4>(entries_); break;
        case CutQueueDynamism: e = firstOf<5>(entries_); break;
        case CutQueueIntegerSupport: e = firstOf<6>(entries_); break;
        case CutQueueDensity: e = firstOf<7>(entries_); break;
        case CutQueueTotal: e = firstOf<8>(entries_); break;
        default: ThrowInternalError();
    }
    if (!e) ThrowInternalError();
    cut = e->cut;
    // Orthogonality and dynamism are stored raw and need the damping here; the remaining values
    // were stored in their final form.
    const double d = e->violation < kDampingViolation ? kDamping : 1.0;
    s[0] = e->violation;
    s[1] = e->efficacy;
    s[2] = e->objParallelism;
    s[3] = d * e->orthogonality;
    s[4] = e->dynamism / d;
    s[5] = e->integerSupport;
    s[6] = e->density;
    s[7] = e->total;
}

}  // namespace mipsolver
