#pragma once

// What a tree node keeps so that a tree worker can move into and out of it:
// its own branching (the bound change, or the list of changes, that made it
// from its parent) and its difference record, created on demand.

#include <cstddef>
#include <cstdint>

#include "model/BoundKey.h"

namespace mipsolver {

class Env;
class MemManager;
class NodeDiff;

// One bound change of a branching: the worker position, and its key and
// bounds before and after.
struct BranchChange {
    int32_t position = -1;
    uint8_t keyBefore = VnlBndFr;
    double lowerBefore = 0.0;
    double upperBefore = 0.0;
    uint8_t keyAfter = VnlBndFr;
    double lowerAfter = 0.0;
    double upperAfter = 0.0;
};

// A branching that changes several variables: n entries of eight parallel
// arrays (position, value, old key and bounds, new key and bounds), copied
// from the caller's arrays into one block of the memory manager (module
// "MIP Tree", with the storage record that owns it).
class BranchVarList {
public:
    BranchVarList(MemManager* manager, int32_t n, const int32_t* indices, const double* values,
                  const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                  const double* newLowers, const double* newUppers);
    ~BranchVarList();
    BranchVarList(const BranchVarList&) = delete;
    BranchVarList& operator=(const BranchVarList&) = delete;

    int32_t GetCount() const { return n_; }
    const int32_t* GetIndices() const { return indices_; }
    const double* GetValues() const { return values_; }
    const uint8_t* GetOldKeys() const { return oldKeys_; }
    const double* GetOldLowers() const { return oldLowers_; }
    const double* GetOldUppers() const { return oldUppers_; }
    const uint8_t* GetNewKeys() const { return newKeys_; }
    const double* GetNewLowers() const { return newLowers_; }
    const double* GetNewUppers() const { return newUppers_; }

private:
    MemManager* manager_;
    int32_t n_;
    void* block_ = nullptr;
    int32_t* indices_ = nullptr;
    double* values_ = nullptr;
    uint8_t* oldKeys_ = nullptr;
    double* oldLowers_ = nullptr;
    double* oldUppers_ = nullptr;
    uint8_t* newKeys_ = nullptr;
    double* newLowers_ = nullptr;
    double* newUppers_ = nullptr;
};

// A read view of a node's branching list entry by entry, as BranchChange
// records; empty for a single-change branching.
class BranchChangeList {
public:
    class Iterator {
    public:
        Iterator(const BranchChangeList* l, int32_t i) : l_(l), i_(i) {}
        BranchChange operator*() const { return (*l_)[static_cast<size_t>(i_)]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const BranchChangeList* l_;
        int32_t i_;
    };

    bool empty() const { return size() == 0; }
    size_t size() const { return list_ ? static_cast<size_t>(list_->GetCount()) : 0; }
    BranchChange operator[](size_t i) const {
        const auto k = static_cast<int32_t>(i);
        return {list_->GetIndices()[k], list_->GetOldKeys()[k], list_->GetOldLowers()[k], list_->GetOldUppers()[k],
                list_->GetNewKeys()[k], list_->GetNewLowers()[k], list_->GetNewUppers()[k]};
    }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, static_cast<int32_t>(size())}; }

private:
    friend class NodeStorage;
    BranchVarList* list_ = nullptr;
};

// The storage record of one node. Allocated by its node (module "MIP Tree");
// owns its branching list and its difference record.
class NodeStorage {
public:
    explicit NodeStorage(Env* env);
    ~NodeStorage();
    NodeStorage(const NodeStorage&) = delete;
    NodeStorage& operator=(const NodeStorage&) = delete;

    // The branching of a single-variable child; VnlRetPosBug when a list is
    // attached (also for SetIndexValue and SetList).
    void SetSingle(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                   double newLower, double newUpper);
    void SetIndexValue(int32_t index, double value);
    void SetList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                 const double* oldLowers, const double* oldUppers, const uint8_t* newKeys, const double* newLowers,
                 const double* newUppers);
    // VnlRetPosBug when a list is attached.
    void GetSingle(uint8_t& oldKey, double& oldLower, double& oldUpper, uint8_t& newKey, double& newLower,
                   double& newUpper) const;
    // VnlRetPosBug when none is attached.
    const BranchVarList& GetList() const;
    int32_t GetIndex() const { return branchIndex; }
    double GetValue() const { return value_; }
    bool HasList() const { return list.list_ != nullptr; }
    bool HasDiff() const { return diff_ != nullptr; }
    // VnlRetPosBug when there is none.
    NodeDiff& GetDiff() const;
    // Creates the difference record unless one exists.
    NodeDiff& CreateDiff(int32_t rows, int32_t columns);
    // Releases the difference record and the list.
    void Free();

    // The branching for reading: the position (-1 unset), the single change
    // (its position the branching's) and the list.
    int32_t branchIndex = -1;
    BranchChange change;
    BranchChangeList list;

private:
    Env* env_;
    double value_ = 0.0;
    NodeDiff* diff_ = nullptr;
};

}  // namespace mipsolver
