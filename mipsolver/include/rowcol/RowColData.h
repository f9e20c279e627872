#pragma once

#include <cstdint>
#include <string>

#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "rowcol/RowColElem.h"

namespace mipsolver {

class Env;

// The per-entry data of the rows or of the columns of a problem: type
// (VnlVarType), bound key (VnlBnd), cost, lower and upper bound and branch
// weight as parallel arrays, with a packed RowColElem copy of key, cost and
// bounds per entry that the simplex reads in one sweep; every write of one of
// those also writes the element. Index lists by bound key and by type are
// built on demand and dropped by every change. All arrays allocate through the
// environment's memory manager under the store's memory module. A bound the
// key does not use is ignored wherever the key is read. Indices are not
// checked: callers pass indices in [0, count).
class RowColData {
public:
    RowColData(Env* env, MemModule module = MemModuleRowColData);
    // A deep copy on the same environment and module, index lists included.
    RowColData(const RowColData& other);
    ~RowColData();

    // Makes this store a copy of the source's entries: removal marks zeroed,
    // stamp 0, index lists to be rebuilt. Assigning a store to itself does
    // nothing.
    RowColData& Assign(const RowColData& source);
    RowColData& operator=(const RowColData& source) { return Assign(source); }
    // Makes this store what the copy constructor would make of the source
    // (index lists, removal marks and stamp included), in this store's own
    // storage and module: arrays that are large enough are written in place.
    void CopyFrom(const RowColData& source);
    // Exchanges the contents (module included) by copying through temporaries:
    // each store keeps its environment and allocates from it.
    void Swap(RowColData& other);

    int32_t GetCount() const { return count_; }
    Env* GetEnv() const { return env_; }
    MemModule GetModule() const { return module_; }

    // Room for n entries in every array.
    void Reserve(int32_t n);
    // n entries of type Cont, key Lo, cost 0, bounds 0 and weight 1.0 (x >= 0).
    void Append(int32_t n);
    // n entries from the arrays: null types give Cont, null costs 0, null
    // weights 1.0; a Bin type gets bounds 0 and 1 whatever the bounds say.
    void AppendWithData(int32_t n, const int32_t* types, const int32_t* keys, const double* costs,
                        const double* lowers, const double* uppers, const double* weights);
    // Drops the last n entries, then gives spare capacity back.
    void Shrink(int32_t n);
    // Removes the listed entries (repeats allowed); the others keep their order.
    void Remove(int32_t n, const int32_t* list);
    // No entries; with release the storage is given back too.
    void Clear(bool release);
    // Gives back the capacity of every array beyond 1.2 times its need.
    void ShrinkToFit();

    // The first element of each array, null when the store is empty.
    const uint8_t* GetTypes() const { return first(types_); }
    const uint8_t* GetBoundKeys() const { return first(boundKeys_); }
    const double* GetCosts() const { return first(costs_); }
    const double* GetLowerBounds() const { return first(lowers_); }
    const double* GetUpperBounds() const { return first(uppers_); }
    const double* GetBranchWeights() const { return first(branchWeights_); }
    const RowColElem* GetElems() const { return first(elems_); }

    // Writable arrays; the index lists are dropped. Writers through them keep
    // the elements consistent themselves.
    uint8_t* EditTypes() { return edit(types_); }
    uint8_t* EditBoundKeys() { return edit(boundKeys_); }
    double* EditCosts() { return edit(costs_); }
    double* EditLowerBounds() { return edit(lowers_); }
    double* EditUpperBounds() { return edit(uppers_); }
    double* EditBranchWeights() { return edit(branchWeights_); }
    RowColElem* EditElems() { return edit(elems_); }

    // One value of one entry, in its array and in its element.
    void SetBoundKey(int32_t i, uint8_t key);
    void SetCost(int32_t i, double cost);
    void SetLowerBound(int32_t i, double lower);
    void SetUpperBound(int32_t i, double upper);
    void SetType(int32_t i, uint8_t type);
    void SetBranchWeight(int32_t i, double weight);

    // Entries of type Cont (0), Int (1) or Bin (2); 0 for any other type.
    int32_t CountByType(int32_t type);
    // Whether any entry is Bin or Int (semi types do not count).
    bool HasIntegers();
    // The entries not fixed, by type: Bin to binaries, Int and SemiInt to
    // integers, Cont and SemiCont to others. The lists are cleared first.
    template <class List>
    void SplitByType(List& binaries, List& integers, List& others) const;
    // Negates every cost.
    void NegateCosts();

    // Whether a new lower bound x (rounded up within tol for integer types)
    // tightens entry pos: above the current one by more than tol, or the
    // entry had none. A ranged result within fixTol of the upper bound fixes
    // the entry at x. With apply the change is made.
    bool TightenLowerBound(int32_t pos, double x, bool apply, double tol, double fixTol);
    // The mirror; a fixed result fixes the entry at its lower bound.
    bool TightenUpperBound(int32_t pos, double x, bool apply, double tol, double fixTol);

    // Writes entry index as labelled debug lines at the log level: the label
    // line, the name when a name store is given (its GetName returns the
    // entry's name or null), type, key, cost, the bounds its key uses and, for
    // integer types, the branch weight.
    template <class NameStore>
    void Print(int32_t level, int32_t index, const std::string& label, const NameStore* names) const {
        if (!names) {
            print(level, index, label, false, nullptr);
            return;
        }
        print(level, index, label, true, nameUtf8(names->GetName(index)));
    }
    void Print(int32_t level, int32_t index, const std::string& label) const {
        print(level, index, label, false, nullptr);
    }

private:
    template <class T>
    using Array = MemVector<T>;

    template <class T>
    static const T* first(const Array<T>& a) {
        return a.empty() ? nullptr : a.data();
    }
    template <class T>
    T* edit(Array<T>& a) {
        indexListsValid_ = false;
        return a.empty() ? nullptr : a.data();
    }
    void buildIndexLists();
    void print(int32_t level, int32_t index, const std::string& label, bool withName, const char* name) const;
    // The name of a name store as UTF-8: as it is, or converted from UTF-16.
    static const char* nameUtf8(const char* name) { return name; }
    const char* nameUtf8(const char16_t* name) const;
    // Every array, for operations on all of them.
    template <class Op>
    void forEachArray(Op&& op);

    Env* env_;
    MemModule module_;
    int32_t count_ = 0;
    Array<uint8_t> types_;
    Array<uint8_t> boundKeys_;
    Array<double> costs_;
    Array<double> lowers_;
    Array<double> uppers_;
    Array<double> branchWeights_;
    Array<int32_t> removalMarks_;
    int32_t removalStamp_ = 0;
    Array<RowColElem> elems_;
    bool indexListsValid_ = false;
    // Entry indices by key (Fx, Fr, Lo, Up, Ra), then by type (Cont, Bin, Int).
    Array<int32_t> indexLists_;
    // Entries per key Fx, Fr, Lo, Up, Ra and per type Cont, Bin, Int.
    int32_t keyCounts_[5] = {};
    int32_t typeCounts_[3] = {};
    mutable std::string nameBuffer_;
};

template <class List>
void RowColData::SplitByType(List& binaries, List& integers, List& others) const {
    binaries.clear();
    integers.clear();
    others.clear();
    for (int32_t i = 0; i < count_; ++i) {
        if (boundKeys_[i] == VnlBndFx) continue;
        switch (types_[i]) {
            case VnlVarTypeBin:
                binaries.push_back(i);
                break;
            case VnlVarTypeInt:
            case VnlVarTypeSemiInt:
                integers.push_back(i);
                break;
            case VnlVarTypeCont:
            case VnlVarTypeSemiCont:
                others.push_back(i);
                break;
            default:
                break;
        }
    }
}

}  // namespace mipsolver
