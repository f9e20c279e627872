#pragma once

#include <cstdint>
#include <vector>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "rowcol/RowColData.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;

// The family of a cut; it indexes the tree worker's per-family separator
// tables.
enum CutMethod : int32_t {
    CutMethodUser = 0,
    CutMethodImpliedBnd = 1,
    CutMethodImpliedSlackBnd = 2,
    CutMethodGomory = 3,
    CutMethodGfc = 4,
    CutMethodMir = 5,
    CutMethodTwoMir = 6,
    CutMethodTightCoeff = 7,
    CutMethodFlow = 8,
    CutMethodZeroHalf = 9,
    CutMethodDantzig = 10,
    CutMethodKnapsackCover = 11,
    CutMethodClique = 12,
    CutMethodEnd = 13,
};

// A store of cutting planes lower <= a.x <= upper over the problem's columns:
// the rows of a row-wise sparse matrix, each with its bound key, its family, a
// 64-bit id and a hash of its support. A cut that merely repeats a stored one
// (same support, proportional coefficients, no tighter side) is refused, the
// coefficients of a stored cut are brought into a fixed range, and cuts are
// found by id in constant expected time. Used by one thread at a time; the pool
// takes no lock.
class CutPool {
public:
    // The tolerances every caller passes to AddCut.
    static constexpr double kZeroTol = 1e-16;
    static constexpr double kRatioTol = 1e-8;
    static constexpr double kThirdTol = 1e-6;

    CutPool(Env* env, uint64_t idBase, int32_t numCols);
    ~CutPool();
    CutPool(const CutPool&) = delete;
    CutPool& operator=(const CutPool&) = delete;

    // The scaling switch may change at any time; the two duplicate switches
    // only while the pool is empty (VnlRetPosBug otherwise, switch unchanged).
    // Updating duplicates in place is not built: switching it on is
    // VnlRetPosBug.
    void SetScaleCoefficients(bool on) { scale_ = on; }
    void SetDetectDuplicates(bool on);
    void SetUpdateDuplicates(bool on);
    bool GetScaleCoefficients() const { return scale_; }
    bool GetDetectDuplicates() const { return detect_; }

    // Room for n cuts in every container.
    void Reserve(int32_t n);

    // Stores the cut unless it is empty, has no coefficient above zeroTol or
    // repeats a stored cut; returns whether it was stored. The caller's arrays
    // are not changed. The third tolerance belongs to the duplicate-updating
    // mode, which is not built; it is not read.
    bool AddCut(CutMethod method, uint8_t key, double lower, double upper, int32_t count, const int32_t* indices,
                const double* values, uint64_t id, bool hasId, double zeroTol, double ratioTol, double thirdTol);
    bool AddSparseCut(CutMethod method, uint8_t key, double lower, double upper, const SparseVector<double>& row,
                      uint64_t id, bool hasId, double zeroTol, double ratioTol, double thirdTol);

    int32_t GetNumCuts() const { return count_; }
    int32_t GetNumColumns() const { return numCols_; }
    // Cut i into the caller's arrays (room for one entry per column), pending
    // matrix entries included; VnlRetPosBug when i is out of range.
    void GetCut(int32_t i, uint8_t& key, double& lower, double& upper, int32_t& count, int32_t* indices,
                double* values);
    void GetCutBounds(int32_t i, uint8_t& key, double& lower, double& upper) const;
    uint64_t GetCutId(int32_t i) const { return ids_[i]; }
    uint64_t GetCutHash(int32_t i) const { return hashes_[i]; }
    CutMethod GetCutMethod(int32_t i) const { return methods_[i]; }
    // The index of the cut with the id (the one stored last when several
    // share it), -1 when none.
    int32_t FindById(uint64_t id) const;

    // A new id from two inputs, the cut count and the salt; no effect.
    uint64_t GenerateId(uint64_t a, uint64_t b) const;
    void RenewIdSalt();
    uint64_t GetIdSalt() const { return salt_; }
    uint64_t GetAddCounter() const { return addCounter_; }

    // Removes the listed cuts; the others keep their order and take
    // consecutive indices. An index out of range, or listed twice while
    // duplicates are detected, is VnlRetPosBug and removes nothing.
    void RemoveCuts(int32_t n, const int32_t* list);

    // The coefficients column-wise: without append, out's vector j lists the
    // cuts with a coefficient in column j (by cut index); with append, the
    // pool's cuts are added after out's existing ones.
    void GetCutMatrix(Matrix& out, bool append);
    void FlushMatrix();

    // The support hash of sorted column indices.
    static uint64_t SupportHash(int32_t count, const int32_t* sortedIndices);
    // The ids of the cuts with a support hash, in the order stored (empty
    // when none).
    std::vector<uint64_t> GetHashList(uint64_t hash) const;
    // The cuts' coefficients as the row-wise matrix stores them.
    const Matrix& GetMatrix() const { return matrix_; }

private:
    struct Parallel {
        bool found;
        double ratio;
    };
    // The parallel test of the sorted new row against stored cut s.
    Parallel parallelTo(int32_t s, int32_t count, const int32_t* indices, const double* values,
                        double zeroTol, double ratioTol) const;
    // Whether the new cut (in its own scale) is tighter than stored cut s
    // once multiplied by ratio; the new bounds in s's scale come back.
    bool tighterThan(int32_t s, double ratio, uint8_t key, double lower, double upper, uint8_t& newKey,
                     double& newLower, double& newUpper) const;
    void normalise(uint8_t key, double& lower, double& upper, int32_t count, double* values, double zeroTol) const;
    void store(CutMethod method, uint8_t key, double lower, double upper, int32_t count, const int32_t* indices,
               const double* values, uint64_t id, uint64_t hash);
    // Rebuilds the id table and the hash lists from the cuts, in order.
    void rebuildIndexes();
    void indexCut(int32_t i);

    // An open-addressing table from a 64-bit key to two int32 values (a = -1
    // marks a free slot), for inserting and finding; rebuilt to remove. One
    // probe sequence per lookup and no allocation per insert keep a large
    // pool as fast to add to as a small one.
    class FlatTable {
    public:
        struct Slot {
            uint64_t key;
            int32_t a;
            int32_t b;
        };
        explicit FlatTable(Env* env);
        // Room for n keys without growing; may allocate.
        void Reserve(int32_t n);
        void Clear();
        Slot* Find(uint64_t key);
        const Slot* Find(uint64_t key) const;
        // The key's slot, taken (a = -1) when new; needs room for one more key.
        Slot& Take(uint64_t key);
        int32_t Size() const { return used_; }

    private:
        size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
        MemVector<Slot> slots_;
        int32_t used_ = 0;
        int32_t shift_ = 64;
    };

    Env* env_;
    uint64_t addCounter_ = 0;
    uint64_t idBase_;
    int32_t count_ = 0;
    int32_t numCols_;
    MemVector<uint64_t> ids_;
    MemVector<uint64_t> hashes_;
    MemVector<CutMethod> methods_;
    RowColData rows_;
    Matrix matrix_;
    // Id to the last stored cut with that id (a) and how many cuts share it
    // (b).
    FlatTable idIndex_;
    // Support hash to the first (a) and last (b) cut with it; each cut links
    // to the next one of its hash, so that the list keeps storing order.
    FlatTable hashLists_;
    MemVector<int32_t> nextSameHash_;
    uint64_t salt_ = 0;
    MemVector<IdxPair<double>> sortWork_;
    MemVector<int32_t> removeMark_;
    bool update_ = false;
    bool scale_ = true;
    bool detect_ = true;
};

}  // namespace mipsolver
