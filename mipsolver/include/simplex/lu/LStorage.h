#pragma once

#include <cstdint>

namespace mipsolver {

class Env;

// The L part of an LU factor as a sequence of etas in shared entry arrays:
// first the factorisation's column etas (pivot p, entries (i, v): the forward
// solve reduces x[i] by v x[p]), then the row etas of the updates (pivot p,
// entries (i, v): the forward solve reduces x[p] by the sum of v x[i]), oldest
// first. A row-wise copy of the factorisation's etas serves the backward solve:
// row i of the copy holds (p, v) for every entry (i, v) of an eta with pivot p.
// Arrays are booked under memory module "LU Factor".
class LStorage {
public:
    explicit LStorage(Env* env);
    ~LStorage();
    LStorage(const LStorage&) = delete;
    LStorage& operator=(const LStorage&) = delete;

    // Sizes the store for dimension n with room for max(n + 1000, hint) etas,
    // dropping every eta; nothing when n is the current one and hint is 0.
    void Init(int32_t n, int64_t capacityHint);
    // No eta; every index without eta (run before a factorisation).
    void Clear();
    // No eta and no nonzeros.
    void ResetCounts();
    // Room for need entries: grows to need + 0.3 x the capacity, contents kept.
    void ReserveEntries(int64_t need);
    // Room for need entries; short of room the entries at least double, so
    // that a factor whose fill creeps up over a run grows them a few times
    // and then never (the arrays are kept across factorisations).
    void GrowEntries(int64_t need);
    // Opens an eta with room for k >= 1 entries on the pivot (GrowEntries);
    // returns the position of its first entry. The caller writes the entries
    // and may end the eta earlier by lowering its end.
    int64_t AppendEta(int32_t k, int32_t pivot, bool isFactorEta);
    // Rebuilds the row copy of the factorisation's etas under the final
    // triangular order (order: position to index; position: index to
    // position), and sets nonzeros to the factorisation's entries. The copy's
    // arrays are kept from one factorisation to the next and only grow.
    void BuildRowCopy(const int32_t* order, const int32_t* position);
    // Makes this store an exact copy of other.
    void CopyFrom(const LStorage& other);
    // Frees every array; unless final, one-entry start arrays holding 0 stay,
    // so that an empty store is readable.
    void Release(bool final);

    int32_t Dimension() const { return n_; }
    int64_t EtaCapacity() const { return etaCapacity_; }
    int64_t EntryCapacity() const { return entryCapacity_; }
    int64_t RowCopyCapacity() const { return rowCapacity_; }
    int32_t FactorEtaCount() const { return factorEtaCount_; }
    int32_t UpdateEtaCount() const { return updateEtaCount_; }
    int32_t EtaCount() const { return factorEtaCount_ + updateEtaCount_; }
    int64_t Nonzeros() const { return nonzeros_; }
    int64_t FactorNonzeros() const { return factorNonzeros_; }
    void SetFactorNonzeros(int64_t v) { factorNonzeros_ = v; }
    void AddNonzeros(int64_t v) { nonzeros_ += v; }
    // Drops the newest (update) eta, which holds nothing.
    void DropLastUpdateEta() { --updateEtaCount_; }

    int64_t* EtaStart() { return etaStart_; }
    const int64_t* EtaStart() const { return etaStart_; }
    int32_t* EntryIndex() { return entryIndex_; }
    const int32_t* EntryIndex() const { return entryIndex_; }
    double* EntryValue() { return entryValue_; }
    const double* EntryValue() const { return entryValue_; }
    const int32_t* EtaPivot() const { return etaPivot_; }
    const int32_t* EtaOfIndex() const { return etaOfIndex_; }
    int32_t FirstFactorPosition() const { return firstFactorPosition_; }
    int32_t RowCopyRowCount() const { return rowCopyRowCount_; }
    int32_t RowCopyFirstPosition() const { return rowCopyFirstPosition_; }
    int32_t RowCopyLastPosition() const { return rowCopyLastPosition_; }
    const int64_t* RowStart() const { return rowStart_; }
    const int32_t* RowPivot() const { return rowPivot_; }
    const double* RowValue() const { return rowValue_; }
    const int32_t* OrderCopy() const { return orderCopy_; }
    const int32_t* PositionCopy() const { return positionCopy_; }

private:
    void growEtas(int64_t capacity);

    Env* env_;
    int32_t n_ = -1;
    int64_t etaCapacity_ = 0;
    int64_t entryCapacity_ = 0;
    int64_t nonzeros_ = 0;
    int64_t factorNonzeros_ = 0;
    int64_t* etaStart_ = nullptr;
    int32_t* entryIndex_ = nullptr;
    double* entryValue_ = nullptr;
    int32_t factorEtaCount_ = 0;
    int32_t updateEtaCount_ = 0;
    int32_t firstFactorPosition_ = 0;
    int32_t* etaPivot_ = nullptr;
    int32_t* etaOfIndex_ = nullptr;
    int32_t rowCopyRowCount_ = 0;
    int32_t rowCopyFirstPosition_ = 0;
    int32_t rowCopyLastPosition_ = 0;
    int64_t* rowStart_ = nullptr;
    int64_t rowCapacity_ = 0;  // cells of rowPivot and rowValue
    int32_t* rowPivot_ = nullptr;
    double* rowValue_ = nullptr;
    int32_t* orderCopy_ = nullptr;
    int32_t* positionCopy_ = nullptr;
};

}  // namespace mipsolver
