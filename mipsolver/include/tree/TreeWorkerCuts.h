#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "cuts/StructureCutWorker.h"
#include "cuts/TableauCutWorker.h"
#include "cuts/cutpool/CutPool.h"
#include "cuts/cutpool/CutQueue.h"
#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class TreeWorker;
struct TreeWorkerCutState;

using CutIdSet = std::set<uint64_t, std::less<uint64_t>, MemStl<uint64_t>>;
using CutIdMap = std::map<uint64_t, int32_t, std::less<uint64_t>, MemStl<std::pair<const uint64_t, int32_t>>>;

// What the worker keeps of one cut row of its node LP: whether it entered at
// the root (0) or below (-1), the node it entered at, and the counts of the
// re-solves that found its dual nonzero or zero, with the count total at the
// last nonzero one.
struct LpCutRecord {
    int64_t rootMarker = 0;
    int64_t node = 0;
    int64_t active = 0;
    int64_t inactive = 0;
    int64_t mark = 0;
    int64_t Age() const { return active + inactive - mark; }
};

// The separators' view of a tree worker: parameters, per-family tables, the
// problem, the node LP with its factor, fractional candidates, logical
// structures and the way into cut admission. Owned by its worker.
class TreeWorkerCutAccess final : public StructureCutWorker, public TableauCutWorker {
public:
    TreeWorkerCutAccess(TreeWorker& worker, TreeWorkerCutState& state) : w_(worker), s_(state) {}

    // Shared by both views.
    Env& GetEnv() override;
    int32_t GetNumRows() const override;
    const RowColData& GetGlobalColBounds() const override;
    const MipSolution& GetNodeSolution() const override;
    const int32_t* GetLpToColMap() const override;
    const int32_t* GetColToLpMap() const override;
    const Matrix& GetRowMatrix() const override;
    const RowColData& GetGlobalRowBounds() const override;
    const RowColData& GetLpRowBounds() const override;
    const Matrix& GetLpRowMatrix() const override;
    const MipSolution& GetLpSolution() const override;
    bool IsAtRoot() const override;
    int32_t GetIntParameter(VnlPrmInt parameter) const override;
    void StartCutClock() override;
    void StopCutClock() override;
    int64_t GetSepIntSetting(int32_t method, int32_t item) const override;
    double GetSepDbSetting(int32_t method, int32_t item) const override;
    int64_t GetSepRounds(int32_t method) const override;
    void AddSepRound(int32_t method) override;
    SeparatorState* GetSeparator(int32_t method) override;
    void SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) override;
    void CollectFractionals() override;
    int64_t GetFractionalCount() const override;
    int32_t GetFracCount() const override;
    const int32_t* GetFracVars() const override;

    // CutWorker.
    int32_t GetNumCols() const override;
    const PrmDbTable& GetDbParams() const override;
    const RowColData& GetLocalColBounds() const override;
    const RowColData& GetLpColBounds() const override;
    const DomainProp* GetDomainProp() const override;
    bool TightenLocalLower(int32_t position, double& value, bool alsoGlobal, bool unread, bool notify,
                           bool record) override;
    bool TightenLocalUpper(int32_t position, double& value, bool alsoGlobal, bool unread, bool notify,
                           bool record) override;
    bool TightenGlobalLower(int32_t position, double& value, bool record) override;
    bool TightenGlobalUpper(int32_t position, double& value, bool record) override;
    int32_t AddCut(int32_t kind, CutMethod method, uint64_t& id, uint8_t key, double lower, double upper,
                   int32_t length, const int32_t* indices, const double* values, int32_t flag) override;
    CutPool& GetCutPool() override;
    CutPool& GetSecondCutPool() override;
    bool IsCutInLp(uint64_t id) const override;
    bool IsCutHeldBack(uint64_t id) const override;

    // StructureCutWorker.
    int32_t GetRowCapacity() const override;
    const Logics& GetGlobalLogics() const override;
    const Logics& GetLocalLogics() const override;
    void CheckLogicsAgainstDebugSolution(const Logics& logics) const override;
    const RowColData& GetLocalRowBounds() const override;
    int32_t GetNumLpRowsWithCuts() const override;
    int32_t GetNumLpCols() const override;

    // CutContext and TableauCutWorker.
    int32_t GetNumColumns() const override;
    bool IsIntegralRow(int32_t row) const override;
    const Logics* GetLogics(bool global) const override;
    int32_t GetNumLpRows() const override;
    int32_t GetNumLpColumns() const override;
    const int32_t* GetLpToRowMap() const override;
    double GetFeasibilityTolerance() const override;
    double GetIntegralityTolerance() const override;
    LcgRandom& GetRandom() override;
    void ScaleRowToIntegral(SparseVector<double>& row, uint8_t& sense, double& lower, double& upper,
                            const RowColData& columns, double integralityTolerance, double threshold) override;
    void TightenRowCoefficients(SparseVector<double>& row, uint8_t& sense, double& lower, double& upper,
                                const RowColData& columns, double feasibilityTolerance, double threshold) override;
    void TightenBoundsFromRow(const SparseVector<double>& row, uint8_t sense, double lower, double upper, bool local,
                              bool lpIndexed, int32_t& count) override;
    int32_t GetNumPositions() const override;
    bool IsDualStartValid() const override;
    void SolveNodeLp() override;
    const int32_t* GetFracLpPositions() const override;
    const double* GetFracParts() const override;
    const double* GetFracScores() const override;
    int32_t GetRandomRank(int32_t position) const override;
    void ComputeBasisInverseRow(int32_t basisPosition, SparseVector<double>& row) override;
    double* GetEdgeWeights() override;
    const Matrix& GetLpColMatrix() const override;
    int32_t GetRowCount(int32_t row) const override;
    int32_t OfferCut(int32_t method, const SparseVector<double>& row, uint8_t sense, double lower, double upper,
                     bool localAllowed, bool isLocal, int32_t& count) override;

    // The separators' state objects, one slot per family.
    void ClearSeparatorStates();

private:
    // Slots of the scaling memo (a power of two).
    static constexpr uint32_t kScaleMemoSlots = 1024;

    TreeWorker& w_;
    TreeWorkerCutState& s_;
    std::unique_ptr<SeparatorState> states_[CutMethodEnd];
    // The multipliers the scaling of derived cuts found per coefficient: the
    // derivations of one base row under different multipliers and retries
    // meet most coefficients again.
    double scaleMemoValues_[kScaleMemoSlots] = {};
    double scaleMemoMultipliers_[kScaleMemoSlots] = {};
};

// The worker's cut registry: the two pools, the queue over them, the sets
// that say where each known cut is, the LP cut slots and the records of the
// current node. Declared pools first: the queue refers to them.
// What the admissions of one separator call came to, kept while the root
// cut log is on: cuts handed in, stored, refused by the pool (a duplicate or
// a row the pool rejects) or for an id clash, and the efficacy (violation at
// the node solution over the Euclidean norm) of the stored ones.
struct CutAdmissionTally {
    bool on = false;
    int64_t offered = 0;
    int64_t stored = 0;
    int64_t refusedByPool = 0;
    int64_t refusedForId = 0;
    double efficacySum = 0.0;
    double efficacyMax = 0.0;
};

struct TreeWorkerCutState {
    TreeWorkerCutState(TreeWorker& worker, Env& env, Env& poolEnv, int32_t numRows, int32_t numCols,
                       int32_t rowCapacity);

    CutAdmissionTally tally;

    TreeWorkerCutAccess access;
    CutPool cutPool;
    CutPool localCutPool;
    CutQueue cutQueue;
    CutIdSet activeCutIds;
    CutIdSet parkedCutIds;
    CutIdSet lpCutAdmitted;
    CutIdSet offLpCuts;
    CutIdMap nodeNewCuts;
    CutIdSet nodeCutsEntered;
    CutIdSet nodeCutsLeft;
    CutIdMap lpCutSlot;
    MemVector<LpCutRecord> lpCutRecords;
    // Slot -> id of the cut that left it (ids stored bit for bit).
    SparseVector<int64_t> freeCutSlots;
    MemVector<uint64_t> pendingLpCuts;
    MemVector<uint64_t> exportCutIds;
    MemVector<uint64_t> exportCutIds2;
    // Cut rows over LP columns, one major vector per LP cut (row-major).
    Matrix cutMatrix;
    // Scratch of one cut over the problem's columns.
    MemVector<int32_t> indices;
    MemVector<double> values;
    MemVector<int32_t> deleteGlobal;
    MemVector<int32_t> deleteLocal;
};

}  // namespace mipsolver
