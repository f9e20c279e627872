/*
 * Stores the bounds that follow when a variable takes one given value: for variable i and side 0
 * or 1, a list sorted by implied variable holds the lower or upper bounds. An ImplicationElem is
 * one such list, kept as two parallel arrays; an ImplicationTable finds lists by variable and
 * makes them on first write. total_ counts the entries over a table's lists, so changes have to go
 * through the table's methods, which adjust it. Reading a variable without a list gives a shared
 * empty one. Merging takes over another table's entries under the same, mapped or translated
 * variable numbers.
 */
#include "mip/logics/ImplicationTable.h"

#include <cfloat>
#include <cmath>
#include <ostream>

#include "memmanager/MemPools.h"
#include "mip/logics/SortedList.h"
#include "model/Env.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/implication";
// The debug check's absolute tolerance.
constexpr double kDebugTolerance = 1e-6;

template <class T>
MemStl<T> moduleAllocator(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers);
}

}  // namespace

// ---- ImplicationElem --------------------------------------------------------

ImplicationElem::ImplicationElem(const ImplicationElem& other) : env_(other.env_) { *this = other; }

// The source gives up its arrays and its capacity drops to 0, so its destructor has nothing to
// free.
ImplicationElem::ImplicationElem(ImplicationElem&& other) noexcept
    : env_(other.env_),
      count_(other.count_),
      capacity_(other.capacity_),
      indices_(other.indices_),
      values_(other.values_) {
    other.count_ = other.capacity_ = 0;
    other.indices_ = nullptr;
    other.values_ = nullptr;
}

ImplicationElem& ImplicationElem::operator=(const ImplicationElem& other) {
    // Without this test Clear would empty the source as well.
    if (&other == this) return *this;
    Clear();
    if (other.count_ == 0) return *this;
    indices_ = NewListArray<int32_t>(env_, other.count_);
    values_ = NewListArray<double>(env_, other.count_);
    // The copy is sized to the entries, not to the source's capacity.
    capacity_ = count_ = other.count_;
    std::copy(other.indices_, other.indices_ + count_, indices_);
    std::copy(other.values_, other.values_ + count_, values_);
    return *this;
}

ImplicationElem::~ImplicationElem() { Clear(); }

// The caller picks p in 0..count_ so that the indices stay ascending. Both arrays share one
// capacity and so grow together; count_ rises last, since OpenAt is given the old count.
void ImplicationElem::insertAt(int32_t p, int32_t j, double w) {
    if (count_ == capacity_) {
        const int32_t capacity = GrownCapacity(capacity_);
        indices_ = GrowListArray(env_, indices_, count_, capacity);
        values_ = GrowListArray(env_, values_, count_, capacity);
        capacity_ = capacity;
    }
    OpenAt(indices_, count_, p);
    OpenAt(values_, count_, p);
    indices_[p] = j;
    values_[p] = w;
    ++count_;
}

// Keeps one entry per implied variable, with the tighter bound. On side 1 with 5 stored, w = 3
// replaces it and returns true, while w = 7 returns false; on side 0 the larger value wins.
bool ImplicationElem::Add(int32_t side, int32_t j, double w) {
    const int32_t p = PositionNotBelow(GetIndices(), j);
    // A negative position means that no stored index reaches j, so the entry goes at the end.
    if (p < 0) {
        insertAt(count_, j, w);
        return true;
    }
    if (indices_[p] != j) {
        insertAt(p, j, w);
        return true;
    }
    double& stored = values_[p];
    if ((side == 1 && w < stored) || (side == 0 && w > stored)) {
        stored = w;
        return true;
    }
    return false;
}

// The values are compared exactly, so a bound that has been tightened since no longer matches the
// old w.
bool ImplicationElem::Contains(int32_t side, int32_t j, double w) const {
    if (side != 0 && side != 1) return false;
    const int32_t p = PositionNotBelow(GetIndices(), j);
    return p >= 0 && indices_[p] == j && values_[p] == w;
}

// Without an entry the result is the loosest bound of the side, so it can enter a minimum or
// maximum without a special case.
double ImplicationElem::GetBound(int32_t side, int32_t j) const {
    const int32_t p = PositionNotBelow(GetIndices(), j);
    if (p >= 0 && indices_[p] == j) return values_[p];
    return side == 1 ? DBL_MAX : -DBL_MAX;
}

bool ImplicationElem::Remove(int32_t j) {
    const int32_t p = PositionNotBelow(GetIndices(), j);
    if (p < 0 || indices_[p] != j) return false;
    CloseAt(indices_, count_, p);
    CloseAt(values_, count_, p);
    --count_;
    return true;
}

// A list emptied by removals still owns its arrays, so the capacity and not the count decides
// whether to free. kNoImplications, built with a null env, has capacity 0 and frees nothing.
void ImplicationElem::Clear() {
    if (capacity_ > 0) {
        FreeListArray(env_, indices_);
        FreeListArray(env_, values_);
    }
    indices_ = nullptr;
    values_ = nullptr;
    count_ = capacity_ = 0;
}

void ImplicationElem::Merge(const ImplicationElem& other, int32_t side, const int32_t* map) {
    // Indexed walk: other may be this list when a table merges into itself.
    for (int32_t k = 0; k < other.count_; ++k)
        Add(side, map ? map[other.indices_[k]] : other.indices_[k], other.values_[k]);
}

// Works like Merge, but an entry whose variable has no place here, with t negative or past the
// last variable, is dropped.
void ImplicationElem::MergeTranslated(const ImplicationElem& other, int32_t side, int32_t rows, int32_t columns,
                                      int32_t otherRows, const int32_t* map) {
    const int64_t variables = static_cast<int64_t>(rows) + columns;
    for (int32_t k = 0; k < other.count_; ++k) {
        const int32_t p = other.indices_[k];
        const int32_t t = map ? map[p] : TranslateVariable(p, rows, columns, otherRows);
        if (t < 0 || t >= variables) continue;
        Add(side, t, other.values_[k]);
    }
}

// ---- ImplicationTable ---------------------------------------------------------

ImplicationTable::ImplicationTable(Env* env, uint8_t implyingValue, int32_t numVariables)
    : env_(env),
      implyingValue_(implyingValue),
      numVariables_(numVariables),
      lowerLists_(env),
      upperLists_(env) {
    if (numVariables < 0) ThrowInternalError();
}

// Cast to unsigned, a negative index becomes a huge one, so one comparison covers both ends: -1
// turns into 4294967295.
void ImplicationTable::checkIndex(int32_t i) const {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
}

namespace {
// What a table without lists hands out.
const ImplicationElem kNoImplications(nullptr);
}  // namespace

const ImplicationElem& ImplicationTable::GetLower(int32_t i) const {
    checkIndex(i);
    const ImplicationElem* l = lowerLists_.Find(i);
    return l ? *l : kNoImplications;
}

const ImplicationElem& ImplicationTable::GetUpper(int32_t i) const {
    checkIndex(i);
    const ImplicationElem* l = upperLists_.Find(i);
    return l ? *l : kNoImplications;
}

const ImplicationElem& ImplicationTable::Get(int32_t side, int32_t i) const {
    if (side != 0 && side != 1) ThrowInternalError();
    return side == 0 ? GetLower(i) : GetUpper(i);
}

// Makes the list when there is none, which can move the table's other lists, so a reference taken
// earlier must not be used after this call.
ImplicationElem& ImplicationTable::list(int32_t side, int32_t i) {
    checkIndex(i);
    if (side != 0 && side != 1) ThrowInternalError();
    return Guarded([&]() -> ImplicationElem& {
        return (side == 0 ? lowerLists_ : upperLists_).Make(i, numVariables_);
    });
}

// Finds a list without making one and returns null if there is none, so removals on an untouched
// variable change nothing.
ImplicationElem* ImplicationTable::existing(int32_t side, int32_t i) {
    checkIndex(i);
    return (side == 0 ? lowerLists_ : upperLists_).Find(i);
}

void ImplicationTable::Clear() {
    // The lists come back empty, their storage kept for the next entries.
    lowerLists_.Clear();
    upperLists_.Clear();
    total_ = 0;
}

bool ImplicationTable::Add(int32_t i, int32_t side, int32_t j, double w) {
    ImplicationElem& l = list(side, i);
    return Guarded([&] {
        // A tightened entry returns true but leaves the size, and so total_, as it was.
        const int32_t before = l.Size();
        const bool changed = l.Add(side, j, w);
        total_ += l.Size() - before;
        return changed;
    });
}

bool ImplicationTable::Contains(int32_t i, int32_t side, int32_t j, double w) const {
    return Get(side, i).Contains(side, j, w);
}

void ImplicationTable::RemoveLowerEntry(int32_t i, int32_t j) {
    ImplicationElem* l = existing(0, i);
    if (l && l->Remove(j)) --total_;
}

void ImplicationTable::RemoveUpperEntry(int32_t i, int32_t j) {
    ImplicationElem* l = existing(1, i);
    if (l && l->Remove(j)) --total_;
}

// The size is taken off total_ before Clear sets it to 0.
void ImplicationTable::ClearLower(int32_t i) {
    ImplicationElem* l = existing(0, i);
    if (!l) return;
    total_ -= l->Size();
    l->Clear();
}

void ImplicationTable::ClearUpper(int32_t i) {
    ImplicationElem* l = existing(1, i);
    if (!l) return;
    total_ -= l->Size();
    l->Clear();
}

// Tests the stored bounds against a given solution, and logs and throws at the first one broken. A
// backward table files its entries under the implied variable, so k would not be the implying one
// there, and it is skipped.
void ImplicationTable::CheckDebugSolution(int32_t m, const MipSolution& solution, bool atZero,
                                          bool backward) const {
    if (backward || total_ == 0) return;
    Guarded([&] {
        const double* xs = solution.GetXsConst();
        const double* xx = solution.GetXxConst();
        // The slack value of a row, else the value of the column.
        const auto value = [&](int32_t k) { return k < m ? xs[k] : xx[k - m]; };
        for (int32_t k = 0; k < numVariables_; ++k) {
            const ImplicationElem* lists[2] = {&GetLower(k), &GetUpper(k)};
            if (lists[0]->Size() == 0 && lists[1]->Size() == 0) continue;
            const double xk = value(k);
            // Any value away from 0 counts as 1.
            const bool applies = atZero ? std::fabs(xk) < kDebugTolerance : std::fabs(xk) > kDebugTolerance;
            if (!applies) continue;
            for (int32_t side = 0; side < 2; ++side) {
                const ImplicationElem& l = *lists[side];
                for (int32_t e = 0; e < l.Size(); ++e) {
                    const int32_t j = l.GetIndices()[e];
                    const double w = l.GetValues()[e];
                    const double xj = value(j);
                    // On side 0, w = 3 and xj = 2.5 break the bound, as 3 - 1e-6 > 2.5; a miss
                    // smaller than the tolerance passes.
                    const bool violated = side == 0 ? w - kDebugTolerance > xj : xj > w + kDebugTolerance;
                    if (!violated) continue;
                    env_->LogAt(4, 0, kFile, __LINE__) << "Implication violating debugsol k : " << k << " idx : " << j
                                                       << " bnd : " << w << '\n'
                                                       << std::flush;
                    env_->LogAt(4, 0, kFile, __LINE__) << "-debugsol xi : " << xk << " xidx : " << xj << '\n'
                                                       << std::flush;
                    ThrowInternalError();
                }
            }
        }
    });
}

// Two variables mapped to the same t end in one list, where the tighter bounds stay. Targets are
// checked rather than filtered, so a map must send the variables in use to indices of this table,
// or the merge throws.
void ImplicationTable::Merge(const ImplicationTable& other, const int32_t* map) {
    if (other.total_ == 0) return;
    if (&other == this) {
        // Making lists may move the ones being read: merge a copy.
        ImplicationTable copy(env_, implyingValue_, numVariables_);
        copy.Merge(other, nullptr);
        Merge(copy, map);
        return;
    }
    Guarded([&] {
        for (int32_t i = 0; i < other.numVariables_; ++i) {
            const int32_t t = map ? map[i] : i;
            for (int32_t side = 0; side < 2; ++side) {
                const ImplicationElem& from = other.Get(side, i);
                if (from.Size() == 0) continue;
                ImplicationElem& to = list(side, t);
                // An entry naming a variable outside this table would be read
                // past the end later.
                for (const int32_t p : from.GetIndices()) checkIndex(map ? map[p] : p);
                // Merged entries can coincide with present ones, so total_ grows by the change in
                // size and not by from.Size().
                const int32_t before = to.Size();
                to.Merge(from, side, map);
                total_ += to.Size() - before;
            }
        }
    });
}

// Carries entries between tables of different shapes. A variable without a place here takes its
// whole list with it, and single entries inside the kept lists are filtered by the same rule.
void ImplicationTable::MergeTranslated(const ImplicationTable& other, int32_t rows, int32_t columns,
                                       int32_t otherRows, const int32_t* map) {
    if (other.total_ == 0) return;
    if (&other == this) {
        ImplicationTable copy(env_, implyingValue_, numVariables_);
        copy.Merge(other, nullptr);
        MergeTranslated(copy, rows, columns, otherRows, map);
        return;
    }
    Guarded([&] {
        const int64_t variables = static_cast<int64_t>(rows) + columns;
        for (int32_t i = 0; i < other.numVariables_; ++i) {
            const int32_t t = map ? map[i] : TranslateVariable(i, rows, columns, otherRows);
            if (t < 0 || t >= variables) continue;
            for (int32_t side = 0; side < 2; ++side) {
                const ImplicationElem& from = other.Get(side, i);
                if (from.Size() == 0) continue;
                ImplicationElem& to = list(side, t);
                const int32_t before = to.Size();
                to.MergeTranslated(from, side, rows, columns, otherRows, map);
                total_ += to.Size() - before;
            }
        }
    });
}

}  // namespace mipsolver
