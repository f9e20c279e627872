// Node difference records: recording, compression, the packed status codes
// and the tree worker's side of apply and revert.
#include "tree/NodeDiff.h"

#include <new>

#include "cuts/cutpool/CutPool.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/tree/nodediff";

// The 3-bit codes of the statuses Lo to Un: bit 0 is the code's first bit.
// The patterns 000 and 101 name no status.
constexpr uint32_t kCodes[6] = {0b010, 0b100, 0b001, 0b011, 0b110, 0b111};

}  // namespace

// Leaves one entry per index, at the place of its first occurrence. Arrays 1, 3, 5 and 7 keep the
// first entry's values, and 2, 4 and 6 take the last entry's, so a chain of changes to one index
// shrinks to its two ends. With indices 5, 8, 5 the result is 5, 8, where entry 5 mixes values of
// positions 0 and 2.
void BoundDiffList::Compress(bool isRowList, int32_t size) {
    (void)isRowList;
    const int64_t n = Size();
    if (n < 2) return;
    // Index-to-entry maps of the first and the last entry of every index.
    const MemStl<int64_t> alloc(lists_.Manager(), MemModuleMipTreeNodeDiffBound);
    MemVector<int64_t> first(static_cast<size_t>(size), -1, alloc), last(static_cast<size_t>(size), -1, alloc);
    bool repeated = false;
    for (int64_t k = 0; k < n; ++k) {
        const int32_t index = lists_.Data<0>()[k];
        // Checked before the index is used as a subscript into the two maps. The second loop
        // relies on this check and does not repeat it.
        if (index < 0 || index >= size) ThrowInternalError();
        const auto i = static_cast<size_t>(index);
        if (first[i] < 0)
            first[i] = k;
        else
            repeated = true;
        last[i] = k;
    }
    if (!repeated) return;
    // Rebuild in place: the write position never passes the read position.
    int64_t w = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int32_t index = lists_.Data<0>()[k];
        // Later occurrences write nothing of their own; they count only through the last map.
        if (first[static_cast<size_t>(index)] != k) continue;
        // The last entry lies at or after k, and so at or after w, which means it has not been
        // overwritten when it is read here.
        const int64_t e = last[static_cast<size_t>(index)];
        lists_.Data<0>()[w] = index;
        lists_.Data<1>()[w] = lists_.Data<1>()[k];
        lists_.Data<2>()[w] = lists_.Data<2>()[e];
        lists_.Data<3>()[w] = lists_.Data<3>()[k];
        lists_.Data<4>()[w] = lists_.Data<4>()[e];
        lists_.Data<5>()[w] = lists_.Data<5>()[k];
        lists_.Data<6>()[w] = lists_.Data<6>()[e];
        lists_.Data<7>()[w] = lists_.Data<7>()[k];
        ++w;
    }
    lists_.Truncate(w);
    // Storage is given back only when more than about 5% of the entries went: of 100 entries, 97
    // left keep the capacity, while 90 left shrink it.
    if (static_cast<double>(n) * 0.95 > static_cast<double>(w)) lists_.ShrinkToFit();
}

// Each position takes six bits, the old status as code 2k and the new one as code 2k + 1. Both
// statuses are checked before anything is stored, so a refused pair leaves the record unchanged.
void SolDiff::AddStatus(int32_t position, int8_t oldStatus, int8_t newStatus) {
    if (oldStatus < VnlStaLo || oldStatus > VnlStaUn || newStatus < VnlStaLo || newStatus > VnlStaUn)
        ThrowInternalError();
    const int64_t k = positions_.Size();
    // Rounds the new bit count up to whole words: the sixth pair raises 30 bits to 36, and (30 +
    // 37) / 32 gives 2 words.
    const int64_t words = (bits_ + 6 + 31) / 32;
    if (words != words_.Size()) words_.Resize(words);
    positions_.PushBack(position);
    bits_ += 6;
    // The bits of the last word above the count are kept clear.
    const int64_t used = bits_ % 32;
    // The test for zero matters: at a multiple of 32, such as 96 bits, the mask would be 0 and
    // would wipe a full word.
    if (used != 0) words_.Data<0>()[words - 1] &= (uint32_t{1} << used) - 1;
    encode(2 * k, oldStatus);
    encode(2 * k + 1, newStatus);
}

// Works bit by bit because a code can straddle two words: entry 10 takes bits 30 and 31 of word 0
// and bit 0 of word 1. Zeros are written as well as ones, so the old content of the bits does not
// matter.
void SolDiff::encode(int64_t entry, int8_t status) {
    uint32_t* w = words_.Data<0>();
    const uint32_t code = kCodes[status];
    for (int64_t b = 0; b < 3; ++b) {
        const int64_t bit = 3 * entry + b;
        const uint32_t mask = uint32_t{1} << (bit % 32);
        if ((code >> b) & 1u)
            w[bit / 32] |= mask;
        else
            w[bit / 32] &= ~mask;
    }
}

// Entries are counted in codes, not pairs: with one pair stored, entries 0 and 1 fit in the 6 bits
// and entry 2 would need 9, so it throws. A pattern that names no status also ends in the error.
int8_t SolDiff::decode(int64_t entry) const {
    if (entry < 0 || 3 * entry + 3 > bits_) ThrowInternalError();
    const uint32_t* w = words_.Data<0>();
    uint32_t code = 0;
    for (int64_t b = 0; b < 3; ++b) {
        const int64_t bit = 3 * entry + b;
        code |= ((w[bit / 32] >> (bit % 32)) & 1u) << b;
    }
    for (int8_t s = VnlStaLo; s <= VnlStaUn; ++s)
        if (kCodes[s] == code) return s;
    ThrowInternalError();
}

NodeDiff::NodeDiff(Env* env, int32_t rows, int32_t columns)
    : env_(env),
      rowBounds_(&env->GetMemory()->Manager()),
      colBounds_(&env->GetMemory()->Manager()),
      rowTypes_(&env->GetMemory()->Manager()),
      colTypes_(&env->GetMemory()->Manager()),
      sol_(&env->GetMemory()->Manager()) {
    (void)rows;
    (void)columns;
}

// The optional lists and pools were built by placement new in the manager's memory, so each is
// destroyed by hand before its block goes back. The environment must therefore outlive the record.
NodeDiff::~NodeDiff() {
    destroy(cutSlots_);
    destroy(activations_);
    MemManager& manager = env_->GetMemory()->Manager();
    for (CutPool** pool : {&pool2_, &pool3_}) {
        if (!*pool) continue;
        (*pool)->~CutPool();
        manager.Deallocate<CutPool>(*pool, kFile, __LINE__, MemModuleMipTreeNodeDiff);
        *pool = nullptr;
    }
}

template <class L>
L* NodeDiff::make() {
    MemManager& manager = env_->GetMemory()->Manager();
    L* raw = manager.Allocate<L>(1, kFile, __LINE__, MemModuleMipTreeNodeDiff);
    return new (raw) L(&manager);
}

template <class L>
void NodeDiff::destroy(L*& list) {
    if (!list) return;
    list->~L();
    env_->GetMemory()->Manager().Deallocate<L>(list, kFile, __LINE__, MemModuleMipTreeNodeDiff);
    list = nullptr;
}

void NodeDiff::AddCutSlot(int32_t slot, uint64_t oldId, uint64_t newId) {
    if (!cutSlots_) cutSlots_ = make<CutSlotList>();
    cutSlots_->PushBack(OrderVecElement{slot, oldId, newId});
}

// The sign of the stored kind tells activation from deactivation. Adding 1 first keeps kind 0
// distinguishable: it becomes 1 here and -1 in AddCutDeactivated, while kind 2 becomes 3 or -3.
void NodeDiff::AddCutActivated(int32_t kind, uint64_t id) {
    if (!activations_) activations_ = make<CutActivationList>();
    activations_->PushBack(CutActivation{kind + 1, id});
}

void NodeDiff::AddCutDeactivated(int32_t kind, uint64_t id) {
    if (!activations_) activations_ = make<CutActivationList>();
    activations_->PushBack(CutActivation{-kind - 1, id});
}

// Only kinds 2 and 3 have a pool; another kind returns false and stores nothing. The pool is
// created with the first cut of its kind, so GetCutPool2 and GetCutPool3 throw for a record that
// never got that far.
bool NodeDiff::AddCut(int64_t nodeSequence, int32_t columns, int32_t kind, int32_t cutMethod, uint64_t id,
                      uint8_t sense, double lower, double upper, int32_t nnz, const int32_t* indices,
                      const double* values) {
    if (kind != 2 && kind != 3) return false;
    CutPool*& pool = kind == 2 ? pool2_ : pool3_;
    if (!pool) {
        MemManager& manager = env_->GetMemory()->Manager();
        CutPool* raw = manager.Allocate<CutPool>(1, kFile, __LINE__, MemModuleMipTreeNodeDiff);
        // If the constructor throws, the pool pointer is still null, so only the raw block has to
        // go back and the destructor will skip this pool.
        try {
            pool = new (raw) CutPool(env_, static_cast<uint64_t>(nodeSequence), columns);
        } catch (...) {
            manager.Deallocate<CutPool>(raw, kFile, __LINE__, MemModuleMipTreeNodeDiff);
            throw;
        }
        pool->SetScaleCoefficients(false);
        pool->SetDetectDuplicates(false);
        pool->SetUpdateDuplicates(false);
    }
    const bool stored = pool->AddCut(static_cast<CutMethod>(cutMethod), sense, lower, upper, nnz, indices, values, id,
                                     true, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol);
    // Merged at once, so that reading the pool never rebuilds it.
    if (stored) pool->FlushMatrix();
    return stored;
}

// Only the bound lists merge repeated indices. The status record just gives up spare storage, so
// its positions and their order stay as recorded.
void NodeDiff::Compress(int32_t rows, int32_t columns) {
    rowBounds_.Compress(true, rows);
    colBounds_.Compress(false, columns);
    sol_.ShrinkToFit();
}

CutPool& NodeDiff::GetCutPool2() const {
    if (!pool2_) ThrowInternalError();
    return *pool2_;
}

CutPool& NodeDiff::GetCutPool3() const {
    if (!pool3_) ThrowInternalError();
    return *pool3_;
}

const NodeDiff::CutSlotList& NodeDiff::GetCutSlots() const {
    if (!cutSlots_) ThrowInternalError();
    return *cutSlots_;
}

// Throws for a record without cut changes, since the list exists only after the first
// AddCutActivated or AddCutDeactivated.
const NodeDiff::CutActivationList& NodeDiff::GetCutActivations() const {
    if (!activations_) ThrowInternalError();
    return *activations_;
}

namespace {

// The tree worker as the target of a record: bounds, types, statuses and
// weights, the node's local cuts (imported on entry, parked on exit), its
// cut activations and its LP cut slots.
class WorkerTarget {
public:
    explicit WorkerTarget(TreeWorker& w) : w_(w) {}

    int32_t GetNumRows() const { return w_.GetNumRows(); }
    int32_t GetNumCols() const { return w_.GetNumCols(); }
    void SetLocalBound(int32_t p, uint8_t key, double lower, double upper, bool a, bool b, bool c, bool d, bool e) {
        w_.SetLocalBound(p, key, lower, upper, a, b, c, d, e);
    }
    void SetVarType(int32_t p, uint8_t type, bool a, bool b, bool c) { w_.SetVarType(p, type, a, b, c); }
    void SetBasisStatus(int32_t p, int8_t status, double value, double dual) {
        w_.SetSolutionStatus(p, status, value, dual);
    }
    double* GetEdgeWeightArray() { return w_.GetEdgeWeights().data(); }
    void AddNodeCuts(int32_t kind, const CutPool& pool) { w_.ImportCutPool(kind, pool); }
    void RemoveNodeCuts(int32_t, const CutPool& pool) { w_.ParkCutPool(pool); }
    // Activation and deactivation go through one worker method and differ only in the flag passed
    // to it.
    void ActivateCut(uint64_t id, bool record) { w_.ReplayCutChange(id, true, record); }
    void DeactivateCut(uint64_t id, bool record) { w_.ReplayCutChange(id, false, record); }
    void SetCutSlot(int32_t slot, uint64_t previousId, uint64_t id) { w_.SetRefLpCut(slot, previousId, id); }

private:
    TreeWorker& w_;
};

}  // namespace

// The adapter lives on the stack for this one call and holds a reference to the worker, so ApplyTo
// must not keep it.
void NodeDiff::Apply(TreeWorker& worker, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                     const int32_t* indices, const uint8_t* keys, const double* lowers,
                     const double* uppers) const {
    WorkerTarget target(worker);
    ApplyTo(target, position, key, lower, upper, n, indices, keys, lowers, uppers);
}

void NodeDiff::Revert(TreeWorker& worker, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                      const int32_t* indices, const uint8_t* keys, const double* lowers,
                      const double* uppers) const {
    WorkerTarget target(worker);
    RevertTo(target, position, key, lower, upper, n, indices, keys, lowers, uppers);
}

}  // namespace mipsolver
