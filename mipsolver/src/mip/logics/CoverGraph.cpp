// The cover graph's store: construction, the key sets, the source index,
// reset, the debug-solution check and the from-scratch consistency check.
#include "mip/logics/CoverGraph.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/logics/covergraph";

template <class T>
MemStl<T> moduleAllocator(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers);
}

}  // namespace

// Each variable gets its two literal lists, sorted flags and source count up front, so an index
// that checkVariable accepts is valid in all of these arrays.
CoverGraph::CoverGraph(Env* env, int32_t numVariables)
    : env_(env),
      numVariables_(numVariables),
      covers_(moduleAllocator<Cover*>(env)),
      complementedLists_(static_cast<size_t>(numVariables), CoverList(moduleAllocator<Cover*>(env)),
                         moduleAllocator<CoverList>(env)),
      positiveLists_(static_cast<size_t>(numVariables), CoverList(moduleAllocator<Cover*>(env)),
                     moduleAllocator<CoverList>(env)),
      complementedSorted_(static_cast<size_t>(numVariables), 0, moduleAllocator<char>(env)),
      positiveSorted_(static_cast<size_t>(numVariables), 0, moduleAllocator<char>(env)),
      keyIndex_(moduleAllocator<uint64_t>(env)),
      tightKeys_(moduleAllocator<CoverKey>(env)),
      violatedKeys_(moduleAllocator<CoverKey>(env)),
      sourceCount_(static_cast<size_t>(numVariables), 0, moduleAllocator<int32_t>(env)),
      sourceIndex_(moduleAllocator<SourceIndex::value_type>(env)),
      literalMarks_(moduleAllocator<uint32_t>(env)),
      fixingMarks_(moduleAllocator<uint32_t>(env)),
      fixingValues_(moduleAllocator<double>(env)),
      fixingCounted_(moduleAllocator<uint8_t>(env)),
      slotMarks_(moduleAllocator<uint32_t>(env)),
      touchedSlots_(moduleAllocator<int32_t>(env)) {
    if (numVariables < 0) ThrowInternalError();
}

// Every list dies with the graph, so the covers are freed directly rather than
// taken out of each member's list one by one.
CoverGraph::~CoverGraph() {
    for (Cover*& c : covers_) {
        if (c) destroy(c);
        c = nullptr;
    }
}

// Constructs the cover in raw pool memory, so it has to be freed through destroy, not delete.
Cover* CoverGraph::newCover() {
    MemManager& manager = env_->GetMemory()->Manager();
    Cover* raw = manager.Allocate<Cover>(1, kFile, 1, MemModuleMipTreeWorkers);
    return new (raw) Cover(env_, numVariables_);
}

// Frees the cover alone. Its entries in the literal lists, the key index and the key sets are left
// for the caller to drop.
void CoverGraph::destroy(Cover* c) {
    c->~Cover();
    env_->GetMemory()->Manager().Deallocate<Cover>(c, kFile, 2, MemModuleMipTreeWorkers);
}

void CoverGraph::checkVariable(int32_t v) const {
    if (v < 0 || v >= numVariables_) ThrowInternalError();
}

void CoverGraph::AddTight(const CoverKey& entry) {
    Guarded([&] { tightKeys_.insert(entry); });
}

// Moves the entry from the tight set to the violated one. Inserting first means that a failed
// insertion leaves the tight set as it was.
void CoverGraph::AddViolated(const CoverKey& entry) {
    Guarded([&] {
        violatedKeys_.insert(entry);
        tightKeys_.erase(entry);
    });
}

// A negative row means no source and is ignored. Rows are checked against the same index range as
// variables, and sourceCount_ goes up with each pair added.
void CoverGraph::RegisterSource(int32_t row, uint64_t slot) {
    if (row < 0) return;
    checkVariable(row);
    Guarded([&] {
        // A multimap inserts after the entries of an equal key.
        sourceIndex_.emplace(row, slot);
        // Clear skips the per-variable arrays while this flag is true, so it must drop as soon as
        // one of them changes.
        variablesClear_ = false;
        ++sourceCount_[row];
    });
}

void CoverGraph::UnregisterSource(int32_t row, uint64_t slot) {
    if (row < 0 || row >= numVariables_ || sourceCount_[row] < 1) return;
    const auto range = sourceIndex_.equal_range(row);
    // One row can be the source of several covers, so the pair is found by its slot. The loop has
    // to stop at the erase, which invalidates the iterator.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == slot) {
            sourceIndex_.erase(it);
            break;
        }
    }
    if (sourceCount_[row] > 0) --sourceCount_[row];
}

// Detaches the row from its covers, which stay in the graph with source -1. Only a live cover that
// still names this row is changed.
void CoverGraph::ClearSourceRow(int32_t row) {
    if (row < 0 || row >= numVariables_ || sourceCount_[row] < 1) return;
    const auto range = sourceIndex_.equal_range(row);
    for (auto it = range.first; it != range.second; ++it) {
        const uint64_t slot = it->second;
        if (slot < covers_.size() && covers_[slot] && covers_[slot]->sourceRow_ == row)
            covers_[slot]->sourceRow_ = -1;
    }
    sourceIndex_.erase(range.first, range.second);
    sourceCount_[row] = 0;
}

void CoverGraph::ResetFixedCounts() {
    // A null slot holds no cover; slots are not closed up, since a cover's serial is its slot.
    for (Cover* c : covers_)
        if (c) c->ResetFixedCounts();
}

void CoverGraph::sortList(int32_t v, bool positive) {
    char& sorted = sortedFlagOf(v, positive);
    // Sorting is put off until a caller needs the order, and a list already in order costs one
    // test.
    if (sorted) return;
    CoverList& list = listOf(v, positive);
    // Serials are unique, so any sort gives the one ascending order.
    std::sort(list.begin(), list.end(), [](const Cover* a, const Cover* b) { return a->serial_ < b->serial_; });
    sorted = 1;
    // Even an empty list gets its flag set, which Clear then has to reset.
    variablesClear_ = false;
}

// Empties the graph for reuse with the same number of variables. Serials restart at 0 together
// with covers_, as each serial equals its slot.
void CoverGraph::Clear() {
    Guarded([&] {
        for (Cover*& c : covers_) {
            if (c) destroy(c);
            c = nullptr;
        }
        numCovers_ = 0;
        nextSerial_ = 0;
        infeasible_ = false;
        sourceIndex_.clear();
        covers_.clear();
        keyIndex_.Clear();
        tightKeys_.clear();
        violatedKeys_.clear();
        // The loop over the variables is skipped if nothing was touched since the last Clear. The
        // flag must be false whenever a list holds a cover, or that list would keep pointers to
        // covers freed above.
        if (!variablesClear_) {
            sourceCount_.assign(static_cast<size_t>(numVariables_), 0);
            for (int32_t v = 0; v < numVariables_; ++v) {
                complementedLists_[v].clear();
                positiveLists_[v].clear();
                complementedSorted_[v] = 0;
                positiveSorted_[v] = 0;
            }
            variablesClear_ = true;
        }
        changesSinceCheck_ = 0;
    });
}

// Throws at the first cover that the given solution breaks, after printing its members. With
// capacity 1, x_1 = 1 and x_2 = 0 break the cover of x_1 and 1 - x_2, as both literals are one.
void CoverGraph::CheckDebugSolution(int32_t m, int32_t /*n*/, const MipSolution& solution) const {
    constexpr double kTolerance = 1e-6;
    const double* values = solution.GetXxConst();
    for (const Cover* c : covers_) {
        if (!c) continue;
        int32_t ones = 0;
        for (int32_t i = 0; i < c->numMembers_; ++i) {
            const int32_t v = c->members_[i];
            if (v < m || v - m >= solution.GetNumCols()) ThrowInternalError();
            const double y = values[v - m];
            // A fractional value such as 0.5 counts for neither form of the variable.
            if (c->IsPositive(i) ? std::fabs(y - 1.0) < kTolerance : std::fabs(y) < kTolerance) ++ones;
        }
        if (ones <= c->capacity_) continue;
        std::cout << "Debug Cover : " << c->key_ << " nz : " << c->numMembers_ << " onefixes : " << ones
                  << " rhs : " << c->capacity_ << " row : " << c->sourceRow_ << std::endl;
        for (int32_t i = 0; i < c->numMembers_; ++i) {
            const int32_t v = c->members_[i];
            std::cout << "org oidx : " << v << " org idx : " << v - m << " dir : " << (c->IsPositive(i) ? 1 : 0)
                      << " sol : " << values[v - m] << std::endl;
        }
        ThrowInternalError();
    }
}

void CoverGraph::selfCheck() {
#ifndef NDEBUG
    // A full recheck every N changes, N growing with what the check walks
    // (every variable's lists and every member), keeps the checking cost per
    // change bounded: a graph of few long covers over many variables checked
    // every few changes made a run of removals quadratic.
    int64_t size = numVariables_ + numCovers_;
    // 1000 variables and 200 covers give a size of 1200 and a check at every 300th change; small
    // graphs are checked at every 16th.
    if (++changesSinceCheck_ < std::max<int64_t>(16, size / 4)) return;
    changesSinceCheck_ = 0;
    CheckConsistency();
#endif
}

// Recomputes from the covers what the graph keeps up to date, changes nothing and throws at the
// first mismatch.
void CoverGraph::CheckConsistency() const {
    const auto check = [](bool ok) {
        if (!ok) ThrowInternalError();
    };
    check(nextSerial_ == static_cast<int64_t>(covers_.size()));
    check(complementedLists_.size() == static_cast<size_t>(numVariables_));
    check(positiveLists_.size() == static_cast<size_t>(numVariables_));
    int64_t stored = 0;
    int64_t literals = 0;
    for (size_t s = 0; s < covers_.size(); ++s) {
        const Cover* c = covers_[s];
        if (!c) continue;
        ++stored;
        literals += c->numMembers_;
        check(c->serial_ == static_cast<int64_t>(s));
        check(c->members_.size() == static_cast<size_t>(c->numMembers_));
        check(c->key_ == CoverKeyOf(c->members_.data(), c->positive_.data(), c->numMembers_));
        int32_t complemented = 0;
        for (int32_t i = 0; i < c->numMembers_; ++i) {
            const int32_t v = c->members_[i];
            check(v >= 0 && v < numVariables_);
            // Equal neighbours are allowed, since a variable may occur more than once, for example
            // as x and 1 - x.
            check(i == 0 || c->members_[i - 1] <= v);
            if (!c->IsPositive(i)) ++complemented;
        }
        check(complemented == c->numComplemented_);
        int32_t entries = 0;
        // The index must give this cover once for its key; other covers may share the key only if
        // their literals differ.
        keyIndex_.ForEach(c->key_, [&](int32_t slot) {
            if (slot == static_cast<int32_t>(s)) ++entries;
            const Cover* other = covers_[slot];
            check(other != nullptr);
            check(other == c || !other->HasSameLiterals(*c));
            return false;
        });
        check(entries == 1);
    }
    check(stored == numCovers_);
    // With one entry found for each cover, an equal total rules out leftover entries.
    check(keyIndex_.Size() == numCovers_);

    // Every list entry is a stored cover holding the literal, no cover twice
    // in a list, and there are as many entries as member literals: so each
    // cover stands exactly once in the list of each of its literals.
    MemVector<int64_t> seen(covers_.size(), -1, moduleAllocator<int64_t>(env_));
    int64_t entries = 0;
    for (int32_t v = 0; v < numVariables_; ++v) {
        for (const bool positive : {false, true}) {
            const CoverList& list = positive ? positiveLists_[v] : complementedLists_[v];
            const char sorted = positive ? positiveSorted_[v] : complementedSorted_[v];
            // Every list has its own stamp, 6 and 7 for variable 3, so seen needs no reset between
            // lists; the initial -1 matches none.
            const int64_t stamp = 2 * static_cast<int64_t>(v) + (positive ? 1 : 0);
            entries += static_cast<int64_t>(list.size());
            for (size_t k = 0; k < list.size(); ++k) {
                const Cover* c = list[k];
                check(c != nullptr && c->serial_ >= 0 && c->serial_ < static_cast<int64_t>(covers_.size()) &&
                      covers_[c->serial_] == c);
                check(seen[c->serial_] != stamp);
                seen[c->serial_] = stamp;
                // The binary search relies on the member order checked above. The run can hold
                // both signs of v, so its positions are tried until one fits.
                const auto run = std::equal_range(c->members_.begin(), c->members_.end(), v);
                bool holds = false;
                for (auto it = run.first; it != run.second && !holds; ++it)
                    holds = c->IsPositive(static_cast<int32_t>(it - c->members_.begin())) == positive;
                check(holds);
                // A set flag promises ascending serials, which a merge of two lists depends on.
                if (sorted && k > 0) check(list[k - 1]->serial_ < c->serial_);
            }
        }
    }
    check(entries == literals);
    // An entry holds its own copy of the cover's key, so a cover whose key changes needs its entry
    // replaced.
    for (const CoverKeySet* set : {&tightKeys_, &violatedKeys_}) {
        for (const CoverKey& entry : *set) {
            check(entry.slot >= 0 && static_cast<size_t>(entry.slot) < covers_.size());
            check(covers_[entry.slot] != nullptr && covers_[entry.slot]->key_ == entry.key);
        }
    }
}

}  // namespace mipsolver
