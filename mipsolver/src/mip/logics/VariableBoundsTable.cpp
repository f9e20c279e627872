/*
 * Keeps, for each variable, a list of linear bounds a * y + b on it, sorted by partner y; flag 0
 * marks lower bounds and flag 1 upper bounds. A partner may have two entries, one with a
 * nonnegative and one with a negative coefficient, and a new entry of the same sign replaces the
 * stored one only if it is stronger. The table creates a list on the first write, hands out a
 * shared empty one for reads, and tracks the number of entries in total_, which lets merges and
 * the debug check skip an empty table. Merges translate indices into scratch arrays and then add
 * through the same list code, so order and strength rules hold there too.
 */
#include "mip/logics/VariableBoundsTable.h"

#include <algorithm>
#include <ostream>

#include "memmanager/MemPools.h"
#include "mip/logics/SortedList.h"
#include "model/Env.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/variableboundselem";
// The debug check's absolute tolerance.
constexpr double kDebugTolerance = 1e-6;

template <class T>
MemStl<T> moduleAllocator(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers);
}

}  // namespace

// ---- VariableBoundsElem ---------------------------------------------------------

VariableBoundsElem::VariableBoundsElem(const VariableBoundsElem& other) : env_(other.env_) { *this = other; }

// Takes over the three arrays without copying them.
VariableBoundsElem::VariableBoundsElem(VariableBoundsElem&& other) noexcept
    : env_(other.env_),
      count_(other.count_),
      capacity_(other.capacity_),
      partners_(other.partners_),
      coefficients_(other.coefficients_),
      constants_(other.constants_) {
    // Clear frees only when capacity_ is above 0, so zeroing it here keeps the source's destructor
    // from freeing arrays that now belong to this list.
    other.count_ = other.capacity_ = 0;
    other.partners_ = nullptr;
    other.coefficients_ = other.constants_ = nullptr;
}

VariableBoundsElem& VariableBoundsElem::operator=(const VariableBoundsElem& other) {
    // Without this test, Clear would free the very arrays that are about to be copied.
    if (&other == this) return *this;
    Clear();
    if (other.count_ == 0) return *this;
    // Clear has just reset capacity_ to 0, so the copy gets exactly as much room as the source has
    // entries.
    reserve(other.count_);
    count_ = other.count_;
    std::copy(other.partners_, other.partners_ + count_, partners_);
    std::copy(other.coefficients_, other.coefficients_ + count_, coefficients_);
    std::copy(other.constants_, other.constants_ + count_, constants_);
    return *this;
}

VariableBoundsElem::~VariableBoundsElem() { Clear(); }

// Grows all three arrays together and never shrinks them. One capacity_ describes them all, so it
// is updated last.
void VariableBoundsElem::reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    partners_ = GrowListArray(env_, partners_, count_, capacity);
    coefficients_ = GrowListArray(env_, coefficients_, count_, capacity);
    constants_ = GrowListArray(env_, constants_, count_, capacity);
    capacity_ = capacity;
}

// Puts an entry at position p, where p == count_ appends. Room must be made first, because opening
// a gap needs a free slot, and count_ rises only after all three arrays have been shifted using
// the old count.
void VariableBoundsElem::insertAt(int32_t p, int32_t j, double a, double b) {
    if (count_ == capacity_) reserve(GrownCapacity(capacity_));
    OpenAt(partners_, count_, p);
    OpenAt(coefficients_, count_, p);
    OpenAt(constants_, count_, p);
    partners_[p] = j;
    coefficients_[p] = a;
    constants_[p] = b;
    ++count_;
}

// Compares two bounds of equal sign by their extreme value for y in [0, 1]: the minimum for upper
// bounds, the maximum for lower bounds. Equal strength keeps the stored entry and returns false.
bool VariableBoundsElem::replaceIfStronger(uint8_t flag, int32_t p, double a, double b) {
    const double storedA = coefficients_[p];
    // A second entry of a partner with coefficient 0 sits behind a
    // nonnegative one: the list is inconsistent.
    if ((a < 0) != (storedA < 0)) ThrowInternalError();
    // Upper bound example: stored 2y + 3 has minimum 0 + 3 = 3 and a new 5y + 2 has 0 + 2 = 2, so
    // the new one replaces it, although it is larger at y = 1 (7 against 5).
    bool stronger;
    if (flag == 1)
        stronger = std::min(a, 0.0) + b < std::min(storedA, 0.0) + constants_[p];
    else if (flag == 0)
        stronger = std::max(a, 0.0) + b > std::max(storedA, 0.0) + constants_[p];
    else
        return false;
    if (!stronger) return false;
    coefficients_[p] = a;
    constants_[p] = b;
    return true;
}

// Returns true if the entry was inserted or replaced a weaker one, and false if the stored one was
// at least as strong. A caller that counts entries must therefore compare sizes, not rely on the
// result.
bool VariableBoundsElem::Add(uint8_t flag, int32_t j, double a, double b) {
    const int32_t size = Size();
    const int32_t p = PositionNotBelow(GetIndices(), j);
    // A negative position means that every stored partner is below j, so the entry goes to the
    // end.
    if (p < 0) {
        insertAt(size, j, a, b);
        return true;
    }
    if (partners_[p] != j) {
        insertAt(p, j, a, b);
        return true;
    }
    // A zero coefficient counts as nonnegative, here and in inListOrder.
    const bool negative = a < 0;
    const bool storedNegative = coefficients_[p] < 0;
    if (negative == storedNegative) return replaceIfStronger(flag, p, a, b);
    if (storedNegative) {
        // The nonnegative entry goes in front of the negative one.
        insertAt(p, j, a, b);
        return true;
    }
    // The first entry is nonnegative and the new one negative, so its place is directly behind.
    // With partners 4, 7 and a new negative entry for 4, p = 0 and q = 1 holds 7, so inserting at
    // 1 gives 4, 4, 7.
    const int32_t q = p + 1;
    if (q >= size || partners_[q] != j) {
        insertAt(q, j, a, b);
        return true;
    }
    if (coefficients_[q] > 0) ThrowInternalError();
    return replaceIfStronger(flag, q, a, b);
}

// Tests whether raw arrays already obey the list's order. Partners 3, 3, 5 with coefficients 2,
// -1, 4 pass; with -1, 2, 4 they fail, since the negative entry comes first.
bool VariableBoundsElem::inListOrder(int32_t m, const int32_t* partners, const double* coefficients) {
    for (int32_t k = 1; k < m; ++k) {
        if (partners[k] < partners[k - 1]) return false;
        if (partners[k] == partners[k - 1]) {
            // Two entries of one partner: nonnegative first, never three.
            if (coefficients[k - 1] < 0 || coefficients[k] >= 0) return false;
            if (k >= 2 && partners[k - 2] == partners[k]) return false;
        }
    }
    return true;
}

// Adds m entries in one call. The source arrays must not be this list's own, because an insertion
// can shift or reallocate them while the loop is still reading.
void VariableBoundsElem::AddList(uint8_t flag, int32_t m, const int32_t* partners, const double* coefficients,
                                 const double* constants) {
    if (m <= 0) return;
    // Into an empty list a merge hands its entries over in list order, so
    // they are copied without a search; a map that reorders indices would
    // break the sorted order, so such a list goes entry by entry.
    if (count_ == 0 && inListOrder(m, partners, coefficients)) {
        // A cleared list owns no storage, so this usually allocates; flag plays no part on this
        // path, as there is no stored entry to compare with.
        reserve(m);
        std::copy(partners, partners + m, partners_);
        std::copy(coefficients, coefficients + m, coefficients_);
        std::copy(constants, constants + m, constants_);
        count_ = m;
        return;
    }
    // Entry by entry, repeated partners are resolved by strength, so the list may grow by fewer
    // than m.
    for (int32_t k = 0; k < m; ++k) Add(flag, partners[k], coefficients[k], constants[k]);
}

// Takes out at most one entry and closes the gap in all three arrays. When a partner has two
// entries, the nonnegative one in front is the one taken.
bool VariableBoundsElem::Remove(int32_t j) {
    const int32_t p = PositionNotBelow(GetIndices(), j);
    if (p < 0 || partners_[p] != j) return false;
    CloseAt(partners_, count_, p);
    CloseAt(coefficients_, count_, p);
    CloseAt(constants_, count_, p);
    --count_;
    return true;
}

// Frees the storage as well as the entries. A list without storage skips the frees, so env_ is not
// used and may be null, as it is in kNoBounds.
void VariableBoundsElem::Clear() {
    if (capacity_ > 0) {
        FreeListArray(env_, partners_);
        FreeListArray(env_, coefficients_);
        FreeListArray(env_, constants_);
    }
    partners_ = nullptr;
    coefficients_ = constants_ = nullptr;
    count_ = capacity_ = 0;
}

// Throws at the first bound the solution breaks, after logging it. With ownIsY false, i is the
// bounded variable x and the partners are y; with true, the roles are swapped.
void VariableBoundsElem::CheckDebugSolution(int32_t rows, int32_t columns, uint8_t flag, int32_t i,
                                            const MipSolution& solution, bool ownIsY) const {
    if (rows != solution.GetNumRows() || columns != solution.GetNumCols()) ThrowInternalError();
    const double* xs = solution.GetXsConst();
    const double* xx = solution.GetXxConst();
    const auto value = [&](int32_t k) { return k < rows ? xs[k] : xx[k - rows]; };
    for (int32_t k = 0; k < Size(); ++k) {
        const int32_t xIndex = ownIsY ? partners_[k] : i;
        const int32_t yIndex = ownIsY ? i : partners_[k];
        const double x = value(xIndex);
        const double y = value(yIndex);
        const double a = coefficients_[k];
        const double b = constants_[k];
        const double r = a * y + b;
        // The tolerance favours the solution: for the lower bound x >= 2y + 1 with y = 1 and x =
        // 2, r = 3 exceeds 2.000001 and is reported, while x = 2.9999995 would pass.
        const bool violated = flag == 1 ? x - kDebugTolerance > r : r > x + kDebugTolerance;
        if (!violated) continue;
        const char* heading = flag == 0   ? "Lower Bound Variable violating debug sol lo : "
                              : !ownIsY ? "Upper Bound Variable violating debug sol up : "
                                        : "Upper Variable violating debug sol up : ";
        env_->LogAt(4, 0, kFile, __LINE__) << heading << r << " xsol : " << x << " ysol : " << y << '\n'
                                           << std::flush;
        env_->LogAt(4, 0, kFile, __LINE__) << "val  : " << a << " fx : " << b << '\n' << std::flush;
        const auto place = [&](const char* slack, const char* org, int32_t v) {
            std::ostream& out = env_->LogAt(4, 0, kFile, __LINE__);
            if (v < rows)
                out << slack << v;
            else
                out << org << v - rows;
            out << '\n' << std::flush;
        };
        place("-x slack : ", "-x org : ", xIndex);
        place("-y slack : ", "-y org : ", yIndex);
        ThrowInternalError();
    }
}

// ---- VariableBoundsTable ------------------------------------------------------------

VariableBoundsTable::VariableBoundsTable(Env* env, uint8_t flag, int32_t numVariables)
    : env_(env), flag_(flag), numVariables_(numVariables), lists_(env) {
    if (numVariables < 0) ThrowInternalError();
}

void VariableBoundsTable::checkIndex(int32_t i) const {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
}

// Creates the list of i if there is none yet. Making another list may move existing ones, so the
// reference should not be kept across a later call.
VariableBoundsElem& VariableBoundsTable::list(int32_t i) {
    checkIndex(i);
    return Guarded([&]() -> VariableBoundsElem& { return lists_.Make(i, numVariables_); });
}

namespace {
// What a table without lists hands out.
const VariableBoundsElem kNoBounds(nullptr);
}  // namespace

// Reads without creating anything, so a lookup leaves the table unchanged and works on a const
// table.
const VariableBoundsElem& VariableBoundsTable::Get(int32_t i) const {
    checkIndex(i);
    const VariableBoundsElem* l = lists_.Find(i);
    return l ? *l : kNoBounds;
}

void VariableBoundsTable::Clear() {
    // The lists come back empty, their storage kept for the next entries.
    lists_.Clear();
    // total_ has to be reset together with the lists, since Merge and CheckDebugSolution trust it
    // to tell whether there is anything to visit.
    total_ = 0;
}

bool VariableBoundsTable::Add(int32_t i, int32_t partner, double a, double b) {
    VariableBoundsElem& l = list(i);
    return Guarded([&] {
        const int32_t before = l.Size();
        const bool stored = l.Add(flag_, partner, a, b);
        // The size difference is counted rather than the result, because a replacement also
        // returns true: going from 4 to 5 entries adds 1, a replacement adds 0.
        total_ += l.Size() - before;
        return stored;
    });
}

// Returns the length of the list afterwards, not the number of entries added.
int32_t VariableBoundsTable::AddList(int32_t i, int32_t m, const int32_t* partners, const double* coefficients,
                                     const double* constants) {
    VariableBoundsElem& l = list(i);
    return Guarded([&] {
        const int32_t before = l.Size();
        l.AddList(flag_, m, partners, coefficients, constants);
        total_ += l.Size() - before;
        return l.Size();
    });
}

// Looks the list up without creating it, so removing from a variable that has none does nothing.
// Remove drops a single entry, which is why total_ falls by one.
void VariableBoundsTable::RemoveEntry(int32_t i, int32_t partner) {
    checkIndex(i);
    VariableBoundsElem* l = lists_.Find(i);
    if (l && l->Remove(partner)) --total_;
}

void VariableBoundsTable::ClearVariable(int32_t i) {
    checkIndex(i);
    VariableBoundsElem* l = lists_.Find(i);
    if (!l) return;
    // The size must be read before Clear sets it to zero.
    total_ -= l->Size();
    l->Clear();
}

void VariableBoundsTable::CheckDebugSolution(int32_t rows, int32_t columns, const MipSolution& solution,
                                             bool ownIsY) const {
    if (total_ == 0) return;
    for (int32_t i = 0; i < numVariables_; ++i) {
        const VariableBoundsElem& l = Get(i);
        if (l.Size() > 0) l.CheckDebugSolution(rows, columns, flag_, i, solution, ownIsY);
    }
}

// Adds all bounds of the other table, where map renames owners and partners alike and a null map
// keeps the indices. An index outside this table throws, and lists merged before that point stay
// merged.
void VariableBoundsTable::Merge(const VariableBoundsTable& other, const int32_t* map) {
    if (other.total_ < 1) return;
    if (&other == this) {
        // Making lists may move the ones being read: merge a copy.
        VariableBoundsTable copy(env_, flag_, numVariables_);
        // The copy is a separate object, so both calls take the normal path below and the
        // recursion ends after one level.
        copy.Merge(other, nullptr);
        Merge(copy, map);
        return;
    }
    Guarded([&] {
        MemVector<int32_t> partners(moduleAllocator<int32_t>(env_));
        MemVector<double> coefficients(moduleAllocator<double>(env_));
        MemVector<double> constants(moduleAllocator<double>(env_));
        for (int32_t i = 0; i < other.numVariables_; ++i) {
            const VariableBoundsElem& from = other.Get(i);
            if (from.Size() == 0) continue;
            // The scratch vectors are reused from list to list to save allocations.
            partners.clear();
            for (const int32_t p : from.GetIndices()) {
                const int32_t t = map ? map[p] : p;
                // An entry naming a variable outside this table would be read
                // past the end later.
                if (static_cast<uint32_t>(t) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
                partners.push_back(t);
            }
            coefficients.assign(from.GetCoefficients().begin(), from.GetCoefficients().end());
            constants.assign(from.GetConstants().begin(), from.GetConstants().end());
            // If map sends two owners to the same index, their lists meet here and the stronger
            // entries survive. The owner's index is range-checked when its list is fetched.
            AddList(map ? map[i] : i, from.Size(), partners.data(), coefficients.data(), constants.data());
        }
    });
}

// Like Merge, but for a table with a different row and column layout. Variables without a
// counterpart here are dropped instead of causing a throw. The given rows and columns describe the
// target, otherRows the source.
void VariableBoundsTable::MergeTranslated(const VariableBoundsTable& other, int32_t rows, int32_t columns,
                                          int32_t otherRows, const int32_t* map) {
    if (other.total_ < 1) return;
    if (&other == this) {
        VariableBoundsTable copy(env_, flag_, numVariables_);
        copy.Merge(other, nullptr);
        MergeTranslated(copy, rows, columns, otherRows, map);
        return;
    }
    Guarded([&] {
        const int64_t variables = static_cast<int64_t>(rows) + columns;
        const auto translate = [&](int32_t p) -> int32_t {
            const int32_t t = map ? map[p] : TranslateVariable(p, rows, columns, otherRows);
            // Everything outside the target's range becomes -1, the one mark for dropped that the
            // loop below tests.
            return t >= 0 && t < variables ? t : -1;
        };
        MemVector<int32_t> partners(moduleAllocator<int32_t>(env_));
        MemVector<double> coefficients(moduleAllocator<double>(env_));
        MemVector<double> constants(moduleAllocator<double>(env_));
        for (int32_t i = 0; i < other.numVariables_; ++i) {
            const VariableBoundsElem& from = other.Get(i);
            if (from.Size() == 0) continue;
            const int32_t target = translate(i);
            // Without its own variable the whole list goes, whereas a missing partner costs only
            // that entry.
            if (target < 0) continue;
            partners.clear();
            coefficients.clear();
            constants.clear();
            for (int32_t k = 0; k < from.Size(); ++k) {
                const int32_t t = translate(from.GetIndices()[k]);
                if (t < 0) continue;
                // All three arrays are filled together, so they stay aligned when entries are
                // skipped: partners 0, 1, 2 under a map 0, -1, 1 leave two entries, for 0 and 1,
                // with the coefficients of the first and third.
                partners.push_back(t);
                coefficients.push_back(from.GetCoefficients()[k]);
                constants.push_back(from.GetConstants()[k]);
            }
            if (!partners.empty())
                AddList(target, static_cast<int32_t>(partners.size()), partners.data(), coefficients.data(),
                        constants.data());
        }
    });
}

}  // namespace mipsolver
