#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "solution/MipSolution.h"

namespace mipsolver {

class Env;
class RowColData;

// One stored solution with the objective the pool computed for it, the pool's
// sequence number and the caller's three values.
struct SolutionPoolEntry {
    double objective;
    uint64_t sequenceNumber;
    void* userData;
    int64_t stamp;
    int32_t where;
    std::unique_ptr<MipSolution> solution;
};

// The best solutions found so far, each as the pool's own copy, ordered best
// first by objective (ascending with sense 0, descending otherwise; re-sorts
// are stable). At most the capacity is kept, repeats of a stored solution are
// refused, and each entry keeps a sequence number that survives re-sorting.
//
// While the pool is marked shared, every public operation holds its lock
// (shared for the readers, exclusive for the writers); the Unlocked forms
// never lock. Otherwise one thread at a time uses it.
class MipSolutionPool {
public:
    static constexpr double kDuplicateWindow = 0.03;
    static constexpr double kAcceptanceMargin = 1e-12;
    static constexpr double kValueTolerance = 1e-6;

    explicit MipSolutionPool(Env* env);
    ~MipSolutionPool();
    MipSolutionPool(const MipSolutionPool&) = delete;
    MipSolutionPool& operator=(const MipSolutionPool&) = delete;

    // Whether the public operations lock; set before other threads use the pool.
    void SetShared(bool shared) { shared_ = shared; }
    bool IsShared() const { return shared_; }

    int32_t GetNumSolutions() const;
    int32_t GetCapacity() const;
    // The capacity becomes n (1 when n <= 0); extra entries go at the next
    // solution taken in.
    void SetCapacity(int32_t n);
    uint8_t GetSense() const;
    // A new sense negates every stored objective and keeps the entries' order.
    void SetSense(uint8_t sense);
    int32_t GetStatus() const;
    void SetStatus(int32_t status);

    // Entry i (VnlRetPosBug unless 0 <= i < count).
    double GetObjective(int32_t i) const;
    uint64_t GetSequenceNumber(int32_t i) const;
    void* GetUserData(int32_t i) const;
    int64_t GetStamp(int32_t i) const;
    int32_t GetWhere(int32_t i) const;
    // The stored copy itself, valid until its entry leaves the pool.
    MipSolution* GetSolution(int32_t i) const;
    double GetObjectiveUnlocked(int32_t i) const { return entry(i).objective; }
    uint64_t GetSequenceNumberUnlocked(int32_t i) const { return entry(i).sequenceNumber; }
    void* GetUserDataUnlocked(int32_t i) const { return entry(i).userData; }
    int64_t GetStampUnlocked(int32_t i) const { return entry(i).stamp; }
    int32_t GetWhereUnlocked(int32_t i) const { return entry(i).where; }
    MipSolution* GetSolutionUnlocked(int32_t i) const { return entry(i).solution.get(); }

    // The index of the first entry with the sequence number, -1 when none.
    int32_t FindSequenceNumber(uint64_t k) const;
    bool ContainsSequenceNumber(uint64_t k) const;
    // Whether an entry has exactly this objective and these column values
    // (equal doubles, not the window Insert refuses repeats within). One
    // pass under one lock: the exchange with the workers asks this of every
    // entry of another pool.
    bool HoldsExactly(const MipSolution& solution, double objective) const;

    // Takes a copy of the solution in when it is no repeat (with
    // checkDuplicates) and better than the worst entry or the pool has room.
    // The objective is computed from the problem's stores and the offset
    // (from the duals' bound values for a dual-only solution); a NaN
    // objective is refused. Dimensions other than the stores' are
    // VnlRetPosBug. Returns whether the solution was taken in.
    bool Insert(const MipSolution& solution, const RowColData& rows, const RowColData& columns, double offset,
                void* userData, int64_t stamp, int32_t where, bool checkDuplicates);
    bool InsertUnlocked(const MipSolution& solution, const RowColData& rows, const RowColData& columns,
                        double offset, void* userData, int64_t stamp, int32_t where, bool checkDuplicates);
    // The capacity test of Insert alone.
    bool WouldAccept(double objective);
    bool WouldAcceptUnlocked(double objective) const;
    void SetObjective(int32_t i, double value, bool resort);
    void SetObjectiveUnlocked(int32_t i, double value, bool resort);
    // Re-sorts the first min(n, count) entries.
    void Sort(int32_t n);
    void SortUnlocked(int32_t n);
    void Remove(int32_t i);
    void RemoveUnlocked(int32_t i);
    // No entries, status unknown, sequence numbers from 0 again.
    void Clear();
    void ClearUnlocked();
    // Negates every objective and every stored solution's duals, then re-sorts.
    void NegateAll();
    void NegateAllUnlocked();
    // Divides every objective by f; no re-sort.
    void ScaleObjectives(double f);
    // Every stored solution grows by n rows or columns; statuses unknown.
    void AddRows(int32_t n);
    void AddRowsUnlocked(int32_t n);
    void AddColumns(int32_t n);
    void AddColumnsUnlocked(int32_t n);

private:
    const SolutionPoolEntry& entry(int32_t i) const {
        if (i < 0 || i >= count_) ThrowInternalError();
        return entries_[static_cast<size_t>(i)];
    }
    // a better than b by more than t under the sense.
    bool better(double a, double b, double t) const { return sense_ == 0 ? a < b - t : a > b + t; }
    double objectiveOf(const MipSolution& solution, const RowColData& rows, const RowColData& columns,
                       double offset) const;
    bool isDuplicate(const MipSolution& solution, double objective) const;
    template <class Body>
    decltype(auto) reading(Body&& body) const;
    template <class Body>
    decltype(auto) writing(Body&& body);

    Env* env_;
    uint8_t sense_ = 0;
    int32_t status_ = VnlSolStatUnk;
    uint64_t nextSequence_ = 0;
    bool shared_ = false;
    int32_t count_ = 0;
    int32_t capacity_ = 1;
    std::vector<SolutionPoolEntry> entries_;
    mutable std::shared_mutex lock_;
};

}  // namespace mipsolver
