#pragma once

#include <cstdint>

#include "rowcol/RowColData.h"
#include "rowcol/RowColElem.h"

namespace mipsolver {

class Env;

// A view over the rows or the columns of a problem (one RowColData store)
// through which the simplex reads bound keys, costs and bounds. Each of the
// four arrays answers from the store until it is made private: then a
// private copy, and a private copy of the element records, answer instead,
// so a run can perturb costs, shift bounds or change keys without touching
// the caller's data and drop each change on its own. Private arrays come from
// the environment's pools of the view's category (0 rows, 1 columns). The view
// never frees or changes the store. One thread at a time.
class FakeRowCol {
public:
    FakeRowCol(const RowColData* store, int32_t category);
    FakeRowCol(const FakeRowCol&) = delete;
    FakeRowCol& operator=(const FakeRowCol&) = delete;

    // Points the view at another store; private arrays and flags stay.
    void SetSource(const RowColData* store) { source_ = store; }
    const RowColData* GetSource() const { return source_; }
    int32_t GetCount() const { return source_->GetCount(); }

    bool HasPrivateBoundKeys() const { return keysPrivate_; }
    bool HasPrivateCosts() const { return costsPrivate_; }
    bool HasPrivateLowerBounds() const { return lowerPrivate_; }
    bool HasPrivateUpperBounds() const { return upperPrivate_; }

    // The private array when its flag is set, else the store's. A caller may
    // write through a private array and then call SyncElems.
    const uint8_t* GetBoundKeys() const { return keysPrivate_ ? keys_ : source_->GetBoundKeys(); }
    const double* GetCosts() const { return costsPrivate_ ? costs_ : source_->GetCosts(); }
    const double* GetLowerBounds() const { return lowerPrivate_ ? lower_ : source_->GetLowerBounds(); }
    const double* GetUpperBounds() const { return upperPrivate_ ? upper_ : source_->GetUpperBounds(); }
    uint8_t* EditBoundKeys() { return keys_; }
    double* EditCosts() { return costs_; }
    double* EditLowerBounds() { return lower_; }
    double* EditUpperBounds() { return upper_; }
    const uint8_t* GetTypes() const { return source_->GetTypes(); }
    const double* GetBranchWeights() const { return source_->GetBranchWeights(); }
    const RowColElem* GetElems() const { return anyPrivate() ? elems_ : source_->GetElems(); }

    // Makes one array private, with the given values or (null) the store's;
    // a second call overwrites the values.
    void MakePrivateBoundKeys(const uint8_t* keys);
    void MakePrivateCosts(const double* values);
    void MakePrivateLowerBounds(const double* values);
    void MakePrivateUpperBounds(const double* values);
    // Writes a private cost and its element's cost.
    void SetCost(int32_t i, double value) {
        costs_[i] = value;
        elems_[i].cost = value;
    }
    // Rewrites every element from the current getters (nothing when no
    // array is private).
    void SyncElems();

    // Gives one private array back; the elements follow the store again in
    // that field, or go back when no array stays private.
    void DropPrivateBoundKeys();
    void DropPrivateCosts();
    void DropPrivateLowerBounds();
    void DropPrivateUpperBounds();
    void DropAllPrivate();
    // Gives every private array and the elements back; the flags stay, so a
    // released view is not read again.
    void Release();

    // Log lines describing entry i at the message level: number, key, cost
    // and the bounds its key has.
    void Print(int32_t level, int32_t i) const;

private:
    bool anyPrivate() const { return keysPrivate_ || costsPrivate_ || lowerPrivate_ || upperPrivate_; }
    void ensureElems();
    template <class T, class Field>
    void makePrivate(T*& array, bool& flag, const T* values, const T* storeValues, Field field);
    template <class T, class Field>
    void dropPrivate(T*& array, bool& flag, const T* storeValues, Field field);

    Env* env_;
    bool keysPrivate_ = false;
    bool costsPrivate_ = false;
    bool lowerPrivate_ = false;
    bool upperPrivate_ = false;
    int32_t category_;
    const RowColData* source_;
    uint8_t* keys_ = nullptr;
    double* costs_ = nullptr;
    double* lower_ = nullptr;
    double* upper_ = nullptr;
    RowColElem* elems_ = nullptr;
};

}  // namespace mipsolver
