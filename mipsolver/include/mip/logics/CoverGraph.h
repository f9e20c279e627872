#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "memmanager/MemStl.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverKeyIndex.h"

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class RowColData;

// An entry of the tight and violated sets of a cover graph: a stored cover's
// key and slot. Entries order by unsigned key, then slot, so propagation takes
// the smallest key first; the slot tells covers of equal keys apart.
struct CoverKey {
    uint64_t key;
    int32_t slot;

    friend bool operator<(const CoverKey& a, const CoverKey& b) {
        return a.key != b.key ? a.key < b.key : a.slot < b.slot;
    }
    friend bool operator==(const CoverKey& a, const CoverKey& b) { return a.key == b.key && a.slot == b.slot; }
};

using CoverKeySet = std::set<CoverKey, std::less<CoverKey>, MemStl<CoverKey>>;

// A variable fixed for good at a value; counted tells that the fixing is in
// the covers' fixed counts.
struct VariableFixing {
    int32_t variable;
    double value;
    bool counted;
};
using CoverList = MemVector<Cover*>;

// The covers of one problem's variables (rows first, then columns), indexed
// per variable and literal sign, by key and by source row, with the sets of the
// covers that are tight or violated under the fixings counted so far.
//
// The graph owns copies of the covers handed to it, each in a slot that stays
// its handle until the graph is cleared: slots are never reused, and a stored
// cover's serial is its slot, so serials rise in storage order. A stored cover
// is identified by its key together with its members and signs (keys of
// different covers can be equal); every lookup by key compares the literals.
// Per-variable lists are sorted by serial only when a query needs them so.
// All storage is counted under memory module 11 ("MIP Tree Workers"). Used by
// one thread at a time.
class CoverGraph {
public:
    // An empty graph over numVariables variables.
    CoverGraph(Env* env, int32_t numVariables);
    virtual ~CoverGraph();
    CoverGraph(const CoverGraph&) = delete;
    CoverGraph& operator=(const CoverGraph&) = delete;

    Env* GetEnv() const { return env_; }
    int32_t GetNumVariables() const { return numVariables_; }
    int64_t GetNumCovers() const { return numCovers_; }
    // Set when variable elimination dropped a violated cover as trivial.
    bool IsInfeasible() const { return infeasible_; }
    // One slot per cover stored since the last clear; removed covers leave null.
    const CoverList& GetCovers() const { return covers_; }
    // The tight and violated sets, for reading and for taking entries out.
    CoverKeySet& GetTightCovers() { return tightKeys_; }
    CoverKeySet& GetViolatedCovers() { return violatedKeys_; }
    const CoverKeySet& GetTightCovers() const { return tightKeys_; }
    const CoverKeySet& GetViolatedCovers() const { return violatedKeys_; }
    // The covers holding x_v, in the list's current order.
    const CoverList& GetPositiveList(int32_t v) const { return positiveLists_[v]; }
    // The covers holding 1 - x_v.
    const CoverList& GetComplementedList(int32_t v) const { return complementedLists_[v]; }
    // The entry of a stored cover in the tight and violated sets.
    static CoverKey EntryOf(const Cover& stored) {
        return {stored.GetKey(), static_cast<int32_t>(stored.GetSerial())};
    }
    // The number of source entries of a row.
    int32_t GetSourceCount(int32_t row) const { return sourceCount_[row]; }

    void AddTight(const CoverKey& entry);
    // Inserts into the violated set and takes the entry out of the tight set.
    void AddViolated(const CoverKey& entry);
    void RemoveTight(const CoverKey& entry) { tightKeys_.erase(entry); }
    void RemoveViolated(const CoverKey& entry) { violatedKeys_.erase(entry); }

    // Adds a source entry after those of the same row (nothing for row < 0).
    void RegisterSource(int32_t row, uint64_t slot);
    // Removes the row's first entry of the slot, and counts the row down.
    void UnregisterSource(int32_t row, uint64_t slot);
    // The row's covers stay but lose the row as their source.
    void ClearSourceRow(int32_t row);
    // Every stored cover's fixed counts to 0; the sets stay.
    void ResetFixedCounts();

    // Stores a copy of a built cover unless it has at most one member, or an
    // equal cover of no larger capacity is stored, or a stored cover holds all
    // its literals with no larger capacity. An equal stored cover of larger
    // capacity takes the new capacity and source row instead. A new cover
    // removes the stored covers made of its first 3 to n - 1 literals. Returns
    // whether a cover was stored or tightened.
    bool AddCover(const Cover& c);
    // An equal cover (same literals) is stored with a capacity not larger.
    bool IsDuplicate(const Cover& c) const;
    // A stored cover holds every literal of c with a capacity not larger
    // (sorts the lists of c's literals).
    bool IsDominated(const Cover& c);
    // The stored cover of a set entry; null when the entry's cover is gone.
    Cover* FindCover(const CoverKey& entry) const;
    // The stored cover with c's literals, or null.
    Cover* FindEqual(const Cover& c) const;
    // Takes a stored cover out for good and frees it. The slot (or -1 to find
    // it by c's literals) names the stored cover; the lists of variable j (-1
    // for none) are left to the caller walking them; with eraseKey the cover's
    // key entry goes too (a caller passing a slot has dealt with it).
    void RemoveCover(Cover* c, int32_t j, bool eraseKey, int32_t slot);

    // Counts x_j = x in the covers holding j and keeps the sets in step with
    // the covers whose status changes. Allocates nothing but set entries.
    void FixVariable(int32_t j, double x);
    // The exact undo of FixVariable(j, x).
    void UnfixVariable(int32_t j, double x);
    // Whether no cover holding j would be violated with j fixed at x; the
    // first that would be goes to *violated when asked. Changes nothing.
    bool IsFixingFeasible(int32_t j, double x, Cover** violated = nullptr);

    // Takes j, fixed for good at x, out of every cover: a literal at 1 lowers
    // the capacity (never under relaxOnly); wasCounted says the fixing is in
    // the counts. Trivial covers go, covers made equal merge into one.
    void FixAndRemoveVariable(int32_t j, double x, bool wasCounted, bool relaxOnly);
    // FixAndRemoveVariable (relaxOnly off) of many variables at once, to the
    // same end: every cover holding some of them is rewritten, re-keyed and
    // re-filed once, so the work is linear in the fixings and in the members
    // of those covers where one removal at a time would walk each cover once
    // per removed member. A variable must appear once.
    void FixAndRemoveVariables(const VariableFixing* fixings, size_t count);
    // Takes j out of the problem: its covers keep their other members
    // (keepCovers) or are dropped.
    void RemoveVariable(int32_t j, bool keepCovers);

    // Frees every cover: the graph is as new, over the same variables.
    void Clear();
    // Raises Exc 33 after a report on standard output when a stored cover has
    // more literals at 1 than its capacity in the solution (values within
    // 1e-6 of the literal's 1).
    void CheckDebugSolution(int32_t m, int32_t n, const MipSolution& solution) const;

    // Adds a copy of every cover of a graph over the same variables; with
    // maps (both or neither) members and source rows are translated first.
    void Merge(const CoverGraph& other, const int32_t* memberMap, const int32_t* rowMap);
    // Adds translated copies of the covers of a graph of otherRows rows: a
    // member without a counterpart among this graph's m + n variables is left
    // out, a source row without one becomes -1.
    void MergeTranslated(const CoverGraph& other, int32_t m, int32_t n, int32_t otherRows, int32_t otherColumns,
                         const int32_t* memberMap, const int32_t* rowMap);

    // The active covers holding more of the given literals than their
    // capacity (sense 0: x, else 1 - x; variable = vars[i] + offset), each
    // appended with the positions of the literals it holds. Under
    // otherRowsOnly only covers from rows other than rowId qualify, else under
    // unsourcedOnly only covers without a row. Stops past workLimit units or
    // maxResults covers; returns the units spent.
    int64_t FindSharedCovers(int32_t offset, int32_t count, const int32_t* vars, const int32_t* senses,
                             CoverList& outCovers, MemVector<MemVector<int32_t>>& outPositions, bool unsourcedOnly,
                             bool otherRowsOnly, int32_t rowId, int64_t workLimit, int64_t maxResults);

    // Stores up to two covers per cardinality row: after scaling by the
    // first usable binary coefficient, the binary entries of magnitude 1 are
    // the members, every other entry moves into the row's sides by its worst
    // case, and each side whose room k satisfies 2 <= k <= members - 1 gives
    // the cover "at most k literals at 1" (the upper side first, the lower
    // side with every literal complemented). Free rows are skipped; the
    // debug solution is not read. Returns the number of covers stored or
    // tightened.
    static int64_t FindCoversFromRows(Env* env, CoverGraph& graph, int32_t m, int32_t n, const RowColData& rows,
                                      const RowColData& columns, const Matrix& columnMatrix,
                                      const Matrix& rowMatrix, double tol, const MipSolution* debugSolution);
    // Minimal knapsack covers of three to five items are not asked for: the
    // step stores nothing and returns 0.
    static int32_t ExtendCoversFromRows(Env* env, CoverGraph& graph, int32_t m, int32_t n, const RowColData& rows,
                                        const RowColData& columns, const Matrix& columnMatrix,
                                        const Matrix& rowMatrix, double tol, double primalTol,
                                        const MipSolution* debugSolution);

    // Rechecks every invariant against a recount from scratch: slots and
    // serials, keys and the key index, one list entry per member literal,
    // sorted flags, set entries naming stored covers, no two equal covers.
    // Raises Exc 33 on the first broken one.
    void CheckConsistency() const;

protected:
    using CoverListVector = std::vector<CoverList, MemStl<CoverList>>;

    // The list of variable v for a literal sign, and its sorted flag.
    CoverList& listOf(int32_t v, bool positive) { return positive ? positiveLists_[v] : complementedLists_[v]; }
    char& sortedFlagOf(int32_t v, bool positive) { return positive ? positiveSorted_[v] : complementedSorted_[v]; }
    const CoverList& complementedList(int32_t v) const { return complementedLists_[v]; }
    // Sorts the list by serial unless its flag says it is.
    void sortList(int32_t v, bool positive);
    // Exc 33 for a variable outside the graph.
    void checkVariable(int32_t v) const;

private:
    using SourceIndex =
        std::multimap<int32_t, uint64_t, std::less<int32_t>, MemStl<std::pair<const int32_t, uint64_t>>>;

    // FixVariable (Unfix false) and UnfixVariable (Unfix true).
    template <bool Unfix>
    void updateFixing(int32_t j, double x);
    // A new cover object of the graph, and its release.
    Cover* newCover();
    void destroy(Cover* c);
    // The slot of a stored cover with the literals of the given member
    // sequence under the key, or -1; the slot `except` is passed over.
    int32_t findSlot(uint64_t key, const int32_t* members, const uint32_t* bits, int32_t count,
                     int32_t except) const;
    // Removes the cover of the slot; the lists of j with a walked flag set are
    // left alone.
    void removeSlot(int32_t slot, int32_t j, bool skipComplemented, bool skipPositive, bool eraseKey);
    // Puts the tight and violated status of the cover in the slot into the sets.
    void enterStatus(int32_t slot);
    // Removes the prefixes of 3 to n - 1 literals of a new cover.
    void removePrefixes(const Cover& added);
    // Variable elimination: one walk over j's list of a sign.
    void eliminateFrom(int32_t j, bool positive, bool atOne, bool counted);
    // Files the cover of slot s again once it lost members (its key was
    // oldKey): removed when trivial, merged into an equal stored cover, or
    // indexed under its new key; j and the flags are removeSlot's.
    void refileRewritten(int32_t s, uint64_t oldKey, bool trivial, int32_t j, bool skipComplemented,
                         bool skipPositive);
    // Adds a copy of src translated by the function, which gives the new
    // variable of a member or -1; newRow is the translated source row.
    template <class Translate>
    void addTranslated(const Cover& src, Translate&& translate, int32_t newRow, Cover& scratch,
                       MemVector<int32_t>& members, MemVector<int32_t>& flags, MemVector<double>& lowers,
                       MemVector<double>& uppers);
    void selfCheck();

    Env* env_;
    int32_t numVariables_;
    int64_t numCovers_ = 0;
    int64_t nextSerial_ = 0;
    CoverList covers_;
    CoverListVector complementedLists_;
    CoverListVector positiveLists_;
    MemVector<char> complementedSorted_;
    MemVector<char> positiveSorted_;
    CoverKeyIndex keyIndex_;
    CoverKeySet tightKeys_;
    CoverKeySet violatedKeys_;
    bool infeasible_ = false;
    MemVector<int32_t> sourceCount_;
    SourceIndex sourceIndex_;
    // No list has taken an entry, no sorted flag was set and no source was
    // counted since the last clear: the per-variable state is as a clear
    // leaves it, so the next clear need not walk the variables. Graphs of
    // a node often stay empty from one clear to the next.
    bool variablesClear_ = true;
    // Literal marks of the dominance test (entry 2v + 1 for x_v, 2v for
    // 1 - x_v): a literal is marked when its entry equals the stamp.
    MemVector<uint32_t> literalMarks_;
    uint32_t markStamp_ = 0;
    // The batch of FixAndRemoveVariables: per variable its mark (the stamp),
    // value and counted flag; per slot the mark of a cover already taken,
    // and the slots taken in order.
    MemVector<uint32_t> fixingMarks_;
    MemVector<double> fixingValues_;
    MemVector<uint8_t> fixingCounted_;
    MemVector<uint32_t> slotMarks_;
    MemVector<int32_t> touchedSlots_;
    uint32_t fixingStamp_ = 0;
    // Structural changes since the last self-check (checked builds only).
    int64_t changesSinceCheck_ = 0;
};

}  // namespace mipsolver
