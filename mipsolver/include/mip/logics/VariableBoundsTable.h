#pragma once

#include <cstdint>
#include <span>

#include "memmanager/MemStl.h"
#include "mip/logics/SortedList.h"

namespace mipsolver {

class Env;
class MipSolution;

// The variable bounds of one variable: entries (partner, coefficient a,
// constant b), sorted by partner index, at most two per partner (one with
// a >= 0, then one with a < 0). Which inequality an entry states is its
// table's business. Storage is counted under memory module 11 ("MIP Tree
// Workers"); an empty list holds none.
class VariableBoundsElem {
public:
    explicit VariableBoundsElem(Env* env) : env_(env) {}
    VariableBoundsElem(const VariableBoundsElem& other);
    VariableBoundsElem(VariableBoundsElem&& other) noexcept;
    // Takes the other's entries; keeps its own environment.
    VariableBoundsElem& operator=(const VariableBoundsElem& other);
    ~VariableBoundsElem();

    int32_t Size() const { return count_; }
    std::span<const int32_t> GetIndices() const { return {partners_, static_cast<size_t>(count_)}; }
    std::span<const double> GetCoefficients() const { return {coefficients_, static_cast<size_t>(count_)}; }
    std::span<const double> GetConstants() const { return {constants_, static_cast<size_t>(count_)}; }

    // Stores (j, a, b) unless an entry of j with a coefficient of the same
    // sign class is at least as strong: for upper bounds (flag 1) the smaller
    // min(a, 0) + b wins, for lower bounds (flag 0) the larger max(a, 0) + b;
    // equal values keep the stored entry. Returns whether it stored. Exc 33
    // for an inconsistent list, before any change.
    bool Add(uint8_t flag, int32_t j, double a, double b);
    // Into an empty list the entries as given, which must be in list order
    // (entries out of order go through Add instead); into a non-empty list
    // each through Add.
    void AddList(uint8_t flag, int32_t m, const int32_t* partners, const double* coefficients,
                 const double* constants);
    // Erases one entry of j (the nonnegative one when j has two); whether
    // there was one.
    bool Remove(int32_t j);
    // Empties the list and gives its storage back.
    void Clear();
    // Empties the list; its storage stays for the next entries.
    void Empty() { count_ = 0; }

    // Checks every bound against a known solution (own variable i, the list's
    // variable, being x of x >= a*y + b / x <= a*y + b, or y when ownIsY):
    // the first violated by more than 1e-6 is logged at the debug level and
    // raises Exc 33, as does a solution of other dimensions.
    void CheckDebugSolution(int32_t rows, int32_t columns, uint8_t flag, int32_t i, const MipSolution& solution,
                            bool ownIsY) const;

private:
    // Whether the m entries are in list order.
    static bool inListOrder(int32_t m, const int32_t* partners, const double* coefficients);
    // Compares (a, b) with the stored entry at p (same partner) and keeps
    // the stronger.
    bool replaceIfStronger(uint8_t flag, int32_t p, double a, double b);
    void insertAt(int32_t p, int32_t j, double a, double b);
    // Room for capacity entries, the count kept.
    void reserve(int32_t capacity);

    Env* env_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t* partners_ = nullptr;
    double* coefficients_ = nullptr;
    double* constants_ = nullptr;
};

// The variable bounds of one kind (flag 1 upper: x <= a*y + b, flag 0 lower:
// x >= a*y + b) for every variable of a problem (rows first, then columns),
// one list per variable. Keeps the total number of entries. A variable's
// list is made at its first entry, so a table costs a slot per variable once
// it holds anything and nothing before. Used by one thread at a time.
class VariableBoundsTable {
public:
    VariableBoundsTable(Env* env, uint8_t flag, int32_t numVariables);

    uint8_t GetFlag() const { return flag_; }
    int32_t GetNumVariables() const { return numVariables_; }
    int64_t GetTotal() const { return total_; }

    void Clear();
    // Exc 33 for i outside the table, here and below.
    int32_t Size(int32_t i) const { return Get(i).Size(); }
    const VariableBoundsElem& Get(int32_t i) const;
    bool Add(int32_t i, int32_t partner, double a, double b);
    // The new size of list i.
    int32_t AddList(int32_t i, int32_t m, const int32_t* partners, const double* coefficients,
                    const double* constants);
    void RemoveEntry(int32_t i, int32_t partner);
    void ClearVariable(int32_t i);

    // Every non-empty list's check, in index order.
    void CheckDebugSolution(int32_t rows, int32_t columns, const MipSolution& solution, bool ownIsY) const;

    // Adds every list of a table over the same variables, through the map
    // when given (targets and partners); a translated index outside this
    // table is Exc 33.
    void Merge(const VariableBoundsTable& other, const int32_t* map);
    // Adds the lists of a table of a store of otherRows rows into this one of
    // rows + columns variables: indices through the map, or without one the
    // rows both stores have stay and the columns shift behind this store's
    // rows; variables and partners without a counterpart here are dropped.
    void MergeTranslated(const VariableBoundsTable& other, int32_t rows, int32_t columns, int32_t otherRows,
                         const int32_t* map);

private:
    VariableBoundsElem& list(int32_t i);
    void checkIndex(int32_t i) const;

    Env* env_;
    uint8_t flag_;
    int32_t numVariables_;
    int64_t total_ = 0;
    ListSlots<VariableBoundsElem> lists_;
};

}  // namespace mipsolver
