// A node's storage record: its branching and its difference record.
#include "tree/NodeStorage.h"

#include <cstring>
#include <new>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "tree/NodeDiff.h"

namespace mipsolver {

namespace {

// Keeps how a node was branched from its parent, either as one variable's change or as a list of
// changes, and on demand the node's difference record. The two branching forms exclude each other:
// once a list is stored, the single setters and getter throw, while the list getter throws without
// one. A list packs its arrays into one block from the memory manager. List and difference record
// are built by placement new in manager memory and owned by the storage, so both are destroyed by
// hand in Free, which the destructor runs.
constexpr const char* kFile = "src/tree/nodestorage";

// Takes the next n elements off the block and moves the caller's cursor past them, so the order of
// the calls is the layout. It does not align the cursor; wider types have to be carved before
// narrower ones.
template <class T>
T* carve(char*& at, int32_t n) {
    T* p = reinterpret_cast<T*>(at);
    at += static_cast<size_t>(n) * sizeof(T);
    return p;
}

template <class T>
void copy(T* to, const T* from, int32_t n) {
    // memcpy must not be given null pointers, even for zero bytes.
    if (n > 0) std::memcpy(to, from, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

// The input arrays are copied, so a caller may pass scratch buffers and reuse them afterwards. An
// empty list returns before anything is allocated.
BranchVarList::BranchVarList(MemManager* manager, int32_t n, const int32_t* indices, const double* values,
                             const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers,
                             const uint8_t* newKeys, const double* newLowers, const double* newUppers)
    : manager_(manager), n_(n) {
    if (n < 0) ThrowInternalError();
    if (n == 0) return;
    // Doubles first, then the indices, then the key bytes: every array keeps
    // its alignment in one block.
    const size_t bytes = static_cast<size_t>(n) * (5 * sizeof(double) + sizeof(int32_t) + 2);
    // The byte count is rounded up to whole 8-byte words, which also gives the doubles their
    // alignment. For n = 3 that is 3 * 46 = 138 bytes, hence 18 words: doubles from offset 0,
    // indices from 120, old keys from 132, new keys from 135.
    block_ = manager_->Allocate<uint64_t>((bytes + 7) / 8, kFile, __LINE__, MemModuleMipTree);
    char* at = static_cast<char*>(block_);
    values_ = carve<double>(at, n);
    oldLowers_ = carve<double>(at, n);
    oldUppers_ = carve<double>(at, n);
    newLowers_ = carve<double>(at, n);
    newUppers_ = carve<double>(at, n);
    indices_ = carve<int32_t>(at, n);
    oldKeys_ = carve<uint8_t>(at, n);
    newKeys_ = carve<uint8_t>(at, n);
    copy(indices_, indices, n);
    copy(values_, values, n);
    copy(oldKeys_, oldKeys, n);
    copy(oldLowers_, oldLowers, n);
    copy(oldUppers_, oldUppers, n);
    copy(newKeys_, newKeys, n);
    copy(newLowers_, newLowers, n);
    copy(newUppers_, newUppers, n);
}

BranchVarList::~BranchVarList() {
    manager_->Deallocate<uint64_t>(static_cast<uint64_t*>(block_), kFile, __LINE__, MemModuleMipTree);
}

NodeStorage::NodeStorage(Env* env) : env_(env) {}

NodeStorage::~NodeStorage() { Free(); }

void NodeStorage::SetSingle(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper,
                            uint8_t newKey, double newLower, double newUpper) {
    if (list.list_) ThrowInternalError();
    branchIndex = index;
    value_ = value;
    change = {index, oldKey, oldLower, oldUpper, newKey, newLower, newUpper};
}

// Has to run before SetList when a node gets both, because it throws once a list is stored.
void NodeStorage::SetIndexValue(int32_t index, double value) {
    if (list.list_) ThrowInternalError();
    branchIndex = index;
    change.position = index;
    value_ = value;
}

void NodeStorage::SetList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                          const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                          const double* newLowers, const double* newUppers) {
    if (list.list_) ThrowInternalError();
    MemManager& manager = env_->GetMemory()->Manager();
    BranchVarList* raw = manager.Allocate<BranchVarList>(1, kFile, __LINE__, MemModuleMipTree);
    try {
        list.list_ = new (raw) BranchVarList(&manager, n, indices, values, oldKeys, oldLowers, oldUppers, newKeys,
                                        newLowers, newUppers);
    } catch (...) {
        // The constructor threw, so there is no object to destroy, only raw memory to return.
        // list_ is still null and Free will not touch it.
        manager.Deallocate<BranchVarList>(raw, kFile, __LINE__, MemModuleMipTree);
        throw;
    }
}

void NodeStorage::GetSingle(uint8_t& oldKey, double& oldLower, double& oldUpper, uint8_t& newKey,
                            double& newLower, double& newUpper) const {
    if (list.list_) ThrowInternalError();
    oldKey = change.keyBefore;
    oldLower = change.lowerBefore;
    oldUpper = change.upperBefore;
    newKey = change.keyAfter;
    newLower = change.lowerAfter;
    newUpper = change.upperAfter;
}

const BranchVarList& NodeStorage::GetList() const {
    if (!list.list_) ThrowInternalError();
    return *list.list_;
}

NodeDiff& NodeStorage::GetDiff() const {
    if (!diff_) ThrowInternalError();
    return *diff_;
}

// A second call returns the existing record and ignores the sizes passed. diff_ is set only after
// the constructor succeeds, so a failure leaves the storage without a record.
NodeDiff& NodeStorage::CreateDiff(int32_t rows, int32_t columns) {
    if (diff_) return *diff_;
    MemManager& manager = env_->GetMemory()->Manager();
    NodeDiff* raw = manager.Allocate<NodeDiff>(1, kFile, __LINE__, MemModuleMipTree);
    try {
        diff_ = new (raw) NodeDiff(env_, rows, columns);
    } catch (...) {
        manager.Deallocate<NodeDiff>(raw, kFile, __LINE__, MemModuleMipTree);
        throw;
    }
    return *diff_;
}

// Each pointer is reset after its release, which makes a repeated call, such as the destructor's
// after an explicit one, do nothing.
void NodeStorage::Free() {
    MemManager& manager = env_->GetMemory()->Manager();
    if (diff_) {
        diff_->~NodeDiff();
        manager.Deallocate<NodeDiff>(diff_, kFile, __LINE__, MemModuleMipTree);
        diff_ = nullptr;
    }
    if (list.list_) {
        list.list_->~BranchVarList();
        manager.Deallocate<BranchVarList>(list.list_, kFile, __LINE__, MemModuleMipTree);
        list.list_ = nullptr;
    }
}

}  // namespace mipsolver
