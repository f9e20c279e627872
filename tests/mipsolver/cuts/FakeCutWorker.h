/*
 * Stands in for the tree worker in tests by keeping bounds, cuts and a node solution in plain
 * members that a test can set and read back. The setters prepare columns, bounds and node values,
 * the overridden getters hand that state to the code under test, and the tightening calls write to
 * the same bound tables, so later reads see their effect. Bound positions count rows first, so
 * column j is position rows + j. New cuts go into one of two real pools, while the in-LP and
 * held-back sets change only when the test edits them.
 */
#pragma once

#include <cmath>
#include <set>
#include <vector>

#include "cuts/cutpool/CutWorker.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

// A tree worker reduced to what the cut store and the cut delivery use: column
// bounds that the tightening calls really change, two cut pools, the sets of
// cuts in the LP and held back, and a log of every bound call.
class FakeCutWorker : public CutWorker {
public:
    // One logged tightening request, recorded before it is applied, so requests that change
    // nothing appear too. The position still includes the row offset, and alsoGlobal is false for
    // the purely global calls.
    struct BoundCall {
        bool global;
        bool lower;
        int32_t position;
        double value;
        bool alsoGlobal;
    };

    FakeCutWorker(int32_t rows, int32_t cols, const SystemHeap& heap = CHeap())
        : env_(nullptr, heap),
          m_(rows), n_(cols), global_(&env_), local_(&env_), node_(&env_), main_(nullptr), second_(nullptr) {
        env_.GetMemory()->Resize(rows + 1, cols, rows + cols + 1);
        db_.SetDefaults();
        global_.Append(cols);
        local_.Append(cols);
        node_.AddColumns(cols);
        for (int32_t j = 0; j < cols; ++j) {
            // The map starts as the identity, so node-LP and problem indices agree until
            // SetLpToColMap replaces it.
            lpToCol_.push_back(j);
            SetColumn(j, VnlVarTypeCont, VnlBndRa, 0.0, 1.0);
        }
        main_ = std::make_unique<CutPool>(&env_, 0, cols);
        second_ = std::make_unique<CutPool>(&env_, 0, cols);
    }

    // Global and node bounds of column j; infinite sides drop out of the key.
    void SetColumn(int32_t j, uint8_t type, uint8_t key, double lower, double upper, double cost = 0.0) {
        // Both tables are overwritten, so SetNodeBounds has to come after this call for a column
        // whose node bounds differ.
        for (RowColData* s : {&global_, &local_}) {
            s->SetType(j, type);
            s->SetBoundKey(j, key);
            s->SetLowerBound(j, lower);
            s->SetUpperBound(j, upper);
            s->SetCost(j, cost);
        }
    }
    void SetNodeBounds(int32_t j, uint8_t key, double lower, double upper) {
        local_.SetBoundKey(j, key);
        local_.SetLowerBound(j, lower);
        local_.SetUpperBound(j, upper);
    }
    void SetAtRoot(bool on) { atRoot_ = on; }
    // The node LP's columns as a permutation of the problem's; its column
    // bounds stay the node's, read by node-LP index.
    void SetLpToColMap(std::vector<int32_t> map) { lpToCol_ = std::move(map); }
    double* Values() { return node_.GetXx(); }
    std::set<uint64_t>& InLp() { return inLp_; }
    std::set<uint64_t>& HeldBack() { return heldBack_; }
    const std::vector<BoundCall>& Calls() const { return calls_; }
    // Counts attempts, including cuts the pool turned down.
    int32_t AddCutCalls() const { return addCutCalls_; }
    PrmDbTable& DbParams() { return db_; }

    Env& GetEnv() override { return env_; }
    int32_t GetNumRows() const override { return m_; }
    int32_t GetNumCols() const override { return n_; }
    const PrmDbTable& GetDbParams() const override { return db_; }
    const RowColData& GetGlobalColBounds() const override { return global_; }
    const RowColData& GetLocalColBounds() const override { return local_; }
    const RowColData& GetLpColBounds() const override { return local_; }
    const int32_t* GetLpToColMap() const override { return lpToCol_.data(); }
    const MipSolution& GetNodeSolution() const override { return node_; }
    const DomainProp* GetDomainProp() const override { return prop_; }
    void SetDomainProp(const DomainProp* prop) { prop_ = prop; }
    bool IsAtRoot() const override { return atRoot_; }

    bool TightenLocalLower(int32_t pos, double& v, bool alsoGlobal, bool, bool, bool) override {
        calls_.push_back({false, true, pos, v, alsoGlobal});
        // The global outcome is dropped: the return value tells only whether the node bound moved.
        // With 3 rows, position 5 is column 2 in both tables.
        if (alsoGlobal) tighten(global_, pos - m_, v, true);
        return tighten(local_, pos - m_, v, true);
    }
    bool TightenLocalUpper(int32_t pos, double& v, bool alsoGlobal, bool, bool, bool) override {
        calls_.push_back({false, false, pos, v, alsoGlobal});
        if (alsoGlobal) tighten(global_, pos - m_, v, false);
        return tighten(local_, pos - m_, v, false);
    }
    bool TightenGlobalLower(int32_t pos, double& v, bool) override {
        calls_.push_back({true, true, pos, v, false});
        return tighten(global_, pos - m_, v, true);
    }
    bool TightenGlobalUpper(int32_t pos, double& v, bool) override {
        calls_.push_back({true, false, pos, v, false});
        return tighten(global_, pos - m_, v, false);
    }

    int32_t AddCut(int32_t kind, CutMethod method, uint64_t& id, uint8_t key, double lower, double upper,
                   int32_t length, const int32_t* indices, const double* values, int32_t) override {
        ++addCutCalls_;
        // Only kind 2 away from the root goes to the second pool; at the root that kind joins the
        // others in the main one.
        CutPool& pool = kind == 2 && !atRoot_ ? *second_ : *main_;
        // The id is written back before the pool decides, so the caller gets one even when the
        // result is 0. The counter grows on every call, which gives each attempt a new number.
        id = pool.GenerateId(1000 + kind, ++idCounter_);
        return pool.AddCut(method, key, lower, upper, length, indices, values, id, true, CutPool::kZeroTol,
                           CutPool::kRatioTol, CutPool::kThirdTol)
                   ? 1
                   : 0;
    }
    CutPool& GetCutPool() override { return *main_; }
    CutPool& GetSecondCutPool() override { return *second_; }
    bool IsCutInLp(uint64_t id) const override { return inLp_.count(id) > 0; }
    bool IsCutHeldBack(uint64_t id) const override { return heldBack_.count(id) > 0; }

private:
    static bool tighten(RowColData& s, int32_t j, double v, bool lower) {
        const uint8_t k = s.GetBoundKeys()[j];
        if (lower) {
            // An existing bound must strictly improve: with lower bound 2, a value of 2 returns
            // false and 3 is stored. Without a lower bound, whatever value comes is taken.
            if (HasLowerBound(k) && !(v > s.GetLowerBounds()[j])) return false;
            s.SetLowerBound(j, v);
            // The key has to gain the new side or readers would ignore the stored value. A column
            // with only an upper bound of 4 that receives lower bound 1 becomes the range 1 to 4.
            s.SetBoundKey(j, HasUpperBound(k) ? VnlBndRa : VnlBndLo);
        } else {
            if (HasUpperBound(k) && !(v < s.GetUpperBounds()[j])) return false;
            s.SetUpperBound(j, v);
            s.SetBoundKey(j, HasLowerBound(k) ? VnlBndRa : VnlBndUp);
        }
        return true;
    }

    // Declared first because the bound tables and the node solution are constructed with its
    // address; it is also destroyed after them and the pools.
    Env env_;
    int32_t m_;
    int32_t n_;
    PrmDbTable db_;
    RowColData global_;
    RowColData local_;
    MipSolution node_;
    std::vector<int32_t> lpToCol_;
    std::unique_ptr<CutPool> main_;
    std::unique_ptr<CutPool> second_;
    std::set<uint64_t> inLp_;
    std::set<uint64_t> heldBack_;
    std::vector<BoundCall> calls_;
    const DomainProp* prop_ = nullptr;
    bool atRoot_ = false;
    int32_t addCutCalls_ = 0;
    uint64_t idCounter_ = 0;
};

}  // namespace mipsolver::test
