/*
 * Keeps a bounded list of solution copies, best objective first, each stored with its objective, a
 * sequence number and the caller's data. Calls take the lock through reading or writing, and many
 * then hand over to an Unlocked variant that can also be used while the lock is already held. An
 * insert prices the candidate, turns away NaN, near-duplicate or too weak ones, then copies, sorts
 * and trims to the capacity. Acceptance and duplicate tests take the last entry as the worst, so
 * code that changes objectives has to restore the order. count_ mirrors the size of entries_ and
 * has to move with it.
 */
#include "solution/MipSolutionPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/BoundKey.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

// The lock is taken only when shared_ is set, and shared_ is read before locking, so it must not
// change while other threads use the pool. One thread can't lock a std::shared_mutex twice, so
// body may use Unlocked members but must not call a locking one.
template <class Body>
decltype(auto) MipSolutionPool::reading(Body&& body) const {
    return Guarded([&]() -> decltype(auto) {
        if (!shared_) return body();
        std::shared_lock<std::shared_mutex> hold(lock_);
        return body();
    });
}

// Holding the lock exclusively keeps readers out while entries_, count_ and the order are out of
// step, as between the push and the trim of an insert.
template <class Body>
decltype(auto) MipSolutionPool::writing(Body&& body) {
    return Guarded([&]() -> decltype(auto) {
        if (!shared_) return body();
        std::unique_lock<std::shared_mutex> hold(lock_);
        return body();
    });
}

MipSolutionPool::MipSolutionPool(Env* env) : env_(env) {}

MipSolutionPool::~MipSolutionPool() {
    // Clear takes the lock and may throw; an exception leaving a destructor would end the program
    // through std::terminate, so it is swallowed.
    try {
        Clear();
    } catch (...) {
    }
}

int32_t MipSolutionPool::GetNumSolutions() const {
    return reading([&] { return count_; });
}
int32_t MipSolutionPool::GetCapacity() const {
    return reading([&] { return capacity_; });
}
uint8_t MipSolutionPool::GetSense() const {
    return reading([&] { return sense_; });
}
int32_t MipSolutionPool::GetStatus() const {
    return reading([&] { return status_; });
}
void MipSolutionPool::SetCapacity(int32_t n) {
    // Zero and negative sizes become 1, so an empty pool has room for a solution. Entries beyond a
    // lowered capacity stay until the next accepted insert trims them.
    writing([&] { capacity_ = n <= 0 ? 1 : n; });
}
void MipSolutionPool::SetStatus(int32_t status) {
    writing([&] { status_ = status; });
}

double MipSolutionPool::GetObjective(int32_t i) const {
    return reading([&] { return GetObjectiveUnlocked(i); });
}
uint64_t MipSolutionPool::GetSequenceNumber(int32_t i) const {
    return reading([&] { return GetSequenceNumberUnlocked(i); });
}
void* MipSolutionPool::GetUserData(int32_t i) const {
    return reading([&] { return GetUserDataUnlocked(i); });
}
int64_t MipSolutionPool::GetStamp(int32_t i) const {
    return reading([&] { return GetStampUnlocked(i); });
}
int32_t MipSolutionPool::GetWhere(int32_t i) const {
    return reading([&] { return GetWhereUnlocked(i); });
}
// The lock covers the lookup alone. The caller has to keep other threads from removing the entry
// for as long as it uses the pointer.
MipSolution* MipSolutionPool::GetSolution(int32_t i) const {
    return reading([&] { return GetSolutionUnlocked(i); });
}

namespace {

// Whether a[j] == b[j] for every j < n. Most asked-for vectors are equal in
// full, so blocks of eight are compared without a branch per entry.
bool sameValues(const double* a, const double* b, int32_t n) {
    // With n = 19, two blocks cover entries 0 to 15 and the tail loop takes the last three. NaN
    // differs from itself, so a vector holding one never matches.
    int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        bool same = true;
        for (int32_t k = 0; k < 8; ++k) same &= a[j + k] == b[j + k];
        if (!same) return false;
    }
    for (; j < n; ++j)
        if (!(a[j] == b[j])) return false;
    return true;
}

}  // namespace

// Sorting by objective scatters the sequence numbers, hence the linear search; -1 means not found.
// Clear restarts the numbering at 0, so a number kept from before it may name another solution
// later.
int32_t MipSolutionPool::FindSequenceNumber(uint64_t k) const {
    return reading([&] {
        for (int32_t i = 0; i < count_; ++i)
            if (entries_[static_cast<size_t>(i)].sequenceNumber == k) return i;
        return int32_t{-1};
    });
}

bool MipSolutionPool::ContainsSequenceNumber(uint64_t k) const { return FindSequenceNumber(k) >= 0; }

// Compares exactly, where isDuplicate allows a tolerance. The cheap objective test comes first,
// and the column counts must agree before the vectors are read.
bool MipSolutionPool::HoldsExactly(const MipSolution& solution, double objective) const {
    return reading([&] {
        const int32_t cols = solution.GetNumCols();
        for (int32_t i = 0; i < count_; ++i) {
            const SolutionPoolEntry& stored = entries_[static_cast<size_t>(i)];
            if (stored.objective != objective) continue;
            const MipSolution& other = *stored.solution;
            if (other.GetNumCols() != cols) continue;
            if (sameValues(solution.GetXxConst(), other.GetXxConst(), cols)) return true;
        }
        return false;
    });
}

// Prices the solution from the given stores, without asking it for an objective of its own. Arrays
// are read up to the solution's counts, which InsertUnlocked has matched to the stores beforehand.
double MipSolutionPool::objectiveOf(const MipSolution& solution, const RowColData& rows, const RowColData& columns,
                                    double offset) const {
    double c = offset;
    if (solution.GetKind() == MipSolution::DualOnly) {
        // Each dual prices the bound its sign fits.
        auto add = [&c](const RowColData& store, const double* duals, int32_t n) {
            const uint8_t* keys = store.GetBoundKeys();
            const double* lowers = store.GetLowerBounds();
            const double* uppers = store.GetUpperBounds();
            for (int32_t i = 0; i < n; ++i) {
                const double d = duals[i];
                // With bounds 2 and 5, a dual of 3 adds 3 * 2 = 6 and a dual of -3 adds -3 * 5 =
                // -15. A nonzero dual whose sign fits no present bound adds nothing.
                if (HasLowerBound(keys[i]) && d >= 0.0)
                    c += d * lowers[i];
                else if (HasUpperBound(keys[i]) && d <= 0.0)
                    c += d * uppers[i];
            }
        };
        add(rows, solution.GetYsConst(), solution.GetNumRows());
        add(columns, solution.GetRcConst(), solution.GetNumCols());
    } else {
        const double* rowCosts = rows.GetCosts();
        const double* xs = solution.GetXsConst();
        for (int32_t i = 0; i < solution.GetNumRows(); ++i) c += rowCosts[i] * xs[i];
        const double* colCosts = columns.GetCosts();
        const double* xx = solution.GetXxConst();
        for (int32_t j = 0; j < solution.GetNumCols(); ++j) c += colCosts[j] * xx[j];
    }
    return c;
}

bool MipSolutionPool::isDuplicate(const MipSolution& solution, double c) const {
    const bool dualOnly = solution.GetKind() == MipSolution::DualOnly;
    // The length comes from the incoming solution, and stored vectors are read to the same length,
    // so they must have grown with the model. With n = 0 no vector is fetched and the objective
    // window alone decides.
    const int32_t n = dualOnly ? solution.GetNumRows() : solution.GetNumCols();
    const double* values = n == 0 ? nullptr : dualOnly ? solution.GetYConst() : solution.GetXxConst();
    // From the worst entry up: value vectors are compared only inside the
    // objective window; the first better entry outside it ends the visit.
    for (int32_t e = count_ - 1; e >= 0; --e) {
        const SolutionPoolEntry& stored = entries_[static_cast<size_t>(e)];
        const double l = stored.objective;
        // The gap is taken relative to the larger magnitude: 200 against 199 gives 1 / 200 =
        // 0.005. Below 0.001 the ratio says little, and two zeros would give 0 / 0, so such pairs
        // count as inside the window.
        const double s = std::max(std::fabs(l), std::fabs(c));
        if (s < 0.001 || std::fabs(c - l) / s < kDuplicateWindow) {
            const MipSolution& other = *stored.solution;
            const double* others = n == 0 ? nullptr : dualOnly ? other.GetYConst() : other.GetXxConst();
            bool same = true;
            for (int32_t k = 0; k < n && same; ++k) same = !(std::fabs(values[k] - others[k]) > kValueTolerance);
            if (same) return true;
        } else if (better(l, c, 0.0)) {
            return false;
        }
    }
    return false;
}

bool MipSolutionPool::Insert(const MipSolution& solution, const RowColData& rows, const RowColData& columns,
                             double offset, void* userData, int64_t stamp, int32_t where, bool checkDuplicates) {
    return writing(
        [&] { return InsertUnlocked(solution, rows, columns, offset, userData, stamp, where, checkDuplicates); });
}

bool MipSolutionPool::InsertUnlocked(const MipSolution& solution, const RowColData& rows, const RowColData& columns,
                                     double offset, void* userData, int64_t stamp, int32_t where,
                                     bool checkDuplicates) {
    return Guarded([&] {
        if (solution.GetNumRows() != rows.GetCount() || solution.GetNumCols() != columns.GetCount())
            ThrowInternalError();
        const double c = objectiveOf(solution, rows, columns, offset);
        // A NaN objective has no place in the order.
        if (std::isnan(c)) return false;
        if (checkDuplicates && count_ > 0 && isDuplicate(solution, c)) return false;
        if (!WouldAcceptUnlocked(c)) return false;

        // The copy is complete before the pool changes, so a failed allocation leaves entries_ and
        // count_ as they were.
        auto copy = std::make_unique<MipSolution>(env_);
        *copy = solution;
        entries_.push_back({c, nextSequence_, userData, stamp, where, std::move(copy)});
        ++nextSequence_;
        ++count_;
        // count_ must be raised first, because the sort stops at count_ and would leave the new
        // entry unsorted at the end. The sort is stable, so among equal objectives the newcomer
        // goes last.
        SortUnlocked(INT32_MAX);
        // With capacity 3 and three entries held, the fourth is sorted in and the resize drops
        // whichever ends up last. After the capacity was lowered, several may go at once.
        if (count_ >= capacity_) {
            count_ = capacity_;
            entries_.resize(static_cast<size_t>(capacity_));
        }
        return true;
    });
}

bool MipSolutionPool::WouldAccept(double objective) {
    return writing([&] { return WouldAcceptUnlocked(objective); });
}

bool MipSolutionPool::WouldAcceptUnlocked(double objective) const {
    if (std::isnan(objective)) return false;
    // Relies on the last entry being the worst. A candidate that beats it by the margin gets in
    // even when the pool is full; any other number needs a free place.
    if (count_ > 0 && better(objective, entries_[static_cast<size_t>(count_ - 1)].objective, kAcceptanceMargin))
        return true;
    return count_ < capacity_;
}

void MipSolutionPool::SetObjective(int32_t i, double value, bool resort) {
    writing([&] { SetObjectiveUnlocked(i, value, resort); });
}

// With resort false the order may be broken until Sort is called, which lets several updates share
// one sort. With resort true, index i may name a different solution afterwards.
void MipSolutionPool::SetObjectiveUnlocked(int32_t i, double value, bool resort) {
    Guarded([&] {
        entry(i);
        SolutionPoolEntry& e = entries_[static_cast<size_t>(i)];
        if (e.objective == value) return;
        e.objective = value;
        if (resort) SortUnlocked(INT32_MAX);
    });
}

void MipSolutionPool::Sort(int32_t n) {
    writing([&] { SortUnlocked(n); });
}

// Orders only the first min(n, count_) entries, so INT32_MAX stands for the whole pool.
void MipSolutionPool::SortUnlocked(int32_t n) {
    if (n <= 0) return;
    const auto end = entries_.begin() + std::min(n, count_);
    // NaN objectives (set by a caller) sort last, so the order stays strict.
    auto before = [this](const SolutionPoolEntry& a, const SolutionPoolEntry& b) {
        if (std::isnan(a.objective)) return false;
        if (std::isnan(b.objective)) return true;
        return better(a.objective, b.objective, 0.0);
    };
    std::stable_sort(entries_.begin(), end, before);
}

void MipSolutionPool::Remove(int32_t i) {
    writing([&] { RemoveUnlocked(i); });
}

void MipSolutionPool::RemoveUnlocked(int32_t i) {
    Guarded([&] {
        entry(i);
        // Later entries move down by one, so indices above i held by a caller go stale. The rest
        // stays in order and needs no sort.
        entries_.erase(entries_.begin() + i);
        --count_;
    });
}

void MipSolutionPool::Clear() {
    writing([&] { ClearUnlocked(); });
}

void MipSolutionPool::ClearUnlocked() {
    status_ = VnlSolStatUnk;
    entries_.clear();
    count_ = 0;
    nextSequence_ = 0;
}

void MipSolutionPool::SetSense(uint8_t sense) {
    writing([&] {
        // Without this return, a repeated call would flip the objectives while the sense stayed
        // the same.
        if (sense == sense_) return;
        // The objectives change sign with the sense, so the order is kept.
        for (SolutionPoolEntry& e : entries_) e.objective = -e.objective;
        sense_ = sense;
        SortUnlocked(INT32_MAX);
    });
}

void MipSolutionPool::NegateAll() {
    writing([&] { NegateAllUnlocked(); });
}

// Unlike SetSense, this leaves sense_ alone, so objectives 3, 5 become -3, -5 and run the wrong
// way round until sorted.
void MipSolutionPool::NegateAllUnlocked() {
    Guarded([&] {
        for (SolutionPoolEntry& e : entries_) {
            e.solution->NegateDuals();
            e.objective = -e.objective;
        }
        SortUnlocked(INT32_MAX);
    });
}

void MipSolutionPool::ScaleObjectives(double f) {
    writing([&] {
        // Divides by f: with f = 4 an objective of 10 becomes 2.5. A positive f keeps the order,
        // so no sort follows.
        for (SolutionPoolEntry& e : entries_) e.objective /= f;
    });
}

void MipSolutionPool::AddRows(int32_t n) {
    writing([&] { AddRowsUnlocked(n); });
}

// Stored solutions grow with the model because later inserts bring longer vectors to compare with.
// Statuses are reset, as they were reached for the smaller model; the stored objectives stay.
void MipSolutionPool::AddRowsUnlocked(int32_t n) {
    Guarded([&] {
        status_ = VnlSolStatUnk;
        for (SolutionPoolEntry& e : entries_) {
            e.solution->SetStatus(VnlSolStatUnk);
            e.solution->AddRows(n);
        }
    });
}

void MipSolutionPool::AddColumns(int32_t n) {
    writing([&] { AddColumnsUnlocked(n); });
}

// A stored solution left with the old column count would never match in HoldsExactly.
void MipSolutionPool::AddColumnsUnlocked(int32_t n) {
    Guarded([&] {
        status_ = VnlSolStatUnk;
        for (SolutionPoolEntry& e : entries_) {
            e.solution->SetStatus(VnlSolStatUnk);
            e.solution->AddColumns(n);
        }
    });
}

}  // namespace mipsolver
