#pragma once

#include <cstdint>
#include <span>

#include "memmanager/MemStl.h"
#include "mip/logics/SortedList.h"

namespace mipsolver {

class Env;
class MipSolution;

// The implications of one variable on one side: entries (j, w) meaning
// x_j >= w (lower side, 0) or x_j <= w (upper side, 1), sorted by strictly
// increasing j, at most one entry per j. Storage is counted under memory
// module 11 ("MIP Tree Workers"); an empty list holds none.
class ImplicationElem {
public:
    explicit ImplicationElem(Env* env) : env_(env) {}
    ImplicationElem(const ImplicationElem& other);
    ImplicationElem(ImplicationElem&& other) noexcept;
    // Takes the other's entries; keeps its own environment.
    ImplicationElem& operator=(const ImplicationElem& other);
    ~ImplicationElem();

    int32_t Size() const { return count_; }
    std::span<const int32_t> GetIndices() const { return {indices_, static_cast<size_t>(count_)}; }
    std::span<const double> GetValues() const { return {values_, static_cast<size_t>(count_)}; }

    // Inserts (j, w) for a new j (whatever the side); for a present j keeps
    // the strictly tighter value (smaller upper, larger lower). Returns
    // whether the list changed. Exact comparison.
    bool Add(int32_t side, int32_t j, double w);
    // Whether j is held with exactly the value w (false for a side other
    // than 0 and 1).
    bool Contains(int32_t side, int32_t j, double w) const;
    // The value held for j, or -DBL_MAX (side other than 1) / +DBL_MAX
    // (side 1) when j is not held: no bound at all.
    double GetBound(int32_t side, int32_t j) const;
    // Erases j's entry; whether there was one.
    bool Remove(int32_t j);
    // Empties the list and gives its storage back.
    void Clear();
    // Empties the list; its storage stays for the next entries.
    void Empty() { count_ = 0; }
    // Adds every entry of other (its index through the map when given).
    void Merge(const ImplicationElem& other, int32_t side, const int32_t* map);
    // Adds every entry of other, a list of a store of otherRows rows, into
    // this list of a store of rows + columns variables: indices through the
    // map, or without one the rows both stores have stay and the columns
    // shift behind this store's rows; an entry without a counterpart here
    // is dropped.
    void MergeTranslated(const ImplicationElem& other, int32_t side, int32_t rows, int32_t columns,
                         int32_t otherRows, const int32_t* map);

private:
    void insertAt(int32_t p, int32_t j, double w);

    Env* env_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t* indices_ = nullptr;
    double* values_ = nullptr;
};

// The implications of one implying value v for every variable of a problem
// (rows first, then columns): per variable u a lower-side list (x_u = v
// implies x_j >= w) and an upper-side list (x_u = v implies x_j <= w). The
// table does not know whether its owner files it forward (under the implying
// variable) or backward (under the implied one). Keeps the total number of
// entries. A variable's lists are made at its first entry, so a table costs
// a slot per variable once it holds anything and nothing before. Used by one
// thread at a time.
class ImplicationTable {
public:
    ImplicationTable(Env* env, uint8_t implyingValue, int32_t numVariables);

    int32_t GetNumVariables() const { return numVariables_; }
    uint8_t GetImplyingValue() const { return implyingValue_; }
    // Entries in all lists of both sides.
    int64_t GetTotal() const { return total_; }

    // Every list emptied, storage given back.
    void Clear();
    // List sizes and lists of variable i (Exc 33 outside the table).
    int32_t LowerSize(int32_t i) const { return GetLower(i).Size(); }
    int32_t UpperSize(int32_t i) const { return GetUpper(i).Size(); }
    const ImplicationElem& GetLower(int32_t i) const;
    const ImplicationElem& GetUpper(int32_t i) const;
    // The list of a side (0 lower, 1 upper; Exc 33 otherwise).
    const ImplicationElem& Get(int32_t side, int32_t i) const;

    // The list's Add into i's list of the side; Exc 33 for i outside the
    // table or a side other than 0 and 1.
    bool Add(int32_t i, int32_t side, int32_t j, double w);
    bool Contains(int32_t i, int32_t side, int32_t j, double w) const;
    void RemoveLowerEntry(int32_t i, int32_t j);
    void RemoveUpperEntry(int32_t i, int32_t j);
    void ClearLower(int32_t i);
    void ClearUpper(int32_t i);

    // Checks every implication of a forward table against a known solution
    // of a problem of m rows (values within 1e-6): the first violated one is
    // logged at the debug level and raises Exc 33. A backward table checks
    // nothing (its entries are the forward ones seen from the other side).
    void CheckDebugSolution(int32_t m, const MipSolution& solution, bool atZero, bool backward) const;

    // Adds every list of a table over the same variables (variable i's lists
    // into those of map[i], entries translated the same way, when a map is
    // given). A translated index outside this table is Exc 33.
    void Merge(const ImplicationTable& other, const int32_t* map);
    // Adds the lists of a table of a store of otherRows rows into this one of
    // rows + columns variables, translated as ImplicationElem::MergeTranslated
    // says; variables without a counterpart here are skipped.
    void MergeTranslated(const ImplicationTable& other, int32_t rows, int32_t columns, int32_t otherRows,
                         const int32_t* map);

private:
    // The list of a side, made when missing.
    ImplicationElem& list(int32_t side, int32_t i);
    // The list of a side, or null when it was never made.
    ImplicationElem* existing(int32_t side, int32_t i);
    void checkIndex(int32_t i) const;

    Env* env_;
    uint8_t implyingValue_;
    int32_t numVariables_;
    int64_t total_ = 0;
    ListSlots<ImplicationElem> lowerLists_;
    ListSlots<ImplicationElem> upperLists_;
};

}  // namespace mipsolver
