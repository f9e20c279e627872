/*
 * Builds from plain lists of columns and rows the views of a problem that a separator asks of its
 * tree worker, and records what the separator does in return. The constructor prepares bounds,
 * matrices, identity maps and cut pools. A test then sets node bounds, optionally reorders the LP,
 * and sets the point last, since the reordering copies the node bounds and the point is also
 * written into the reordered solution. Rows and columns share one position numbering, with row i
 * at i and column j at m + j; tightenings, fractional candidates and stored implications use it,
 * while points use column indices.
 */
#pragma once

// A small mixed-integer problem served to the structure separators as their
// tree worker. The node LP is the problem itself (same rows and columns) with
// the node's column bounds; cuts offered go through the real post-processing
// into two real pools and are recorded over problem columns; bound changes
// really change the global and node bounds. Settings are the worker's
// defaults per family unless a test overrides them.

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cuts/StructureCutWorker.h"
#include "matrix/Matrix.h"
#include "memmanager/MemManager.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

struct StructureColumn {
    uint8_t type;
    double lower, upper;  // an infinite value is a missing bound
};

// The key is supplied by the test, not derived from the bounds, so it has to name the sides that
// lower and upper really hold. Each entry pairs a problem column with its coefficient.
struct StructureRow {
    uint8_t key;
    double lower, upper;
    std::vector<std::pair<int32_t, double>> entries;
};

// Infinity of either sign counts as missing, so the key follows from the values alone: (0, 1)
// gives VnlBndRa, (2, 2) VnlBndFx, (0, inf) VnlBndLo and (-inf, inf) VnlBndFr. The equality test
// is exact, so bounds that differ only by rounding give a range.
inline uint8_t boundKeyOf(double lower, double upper) {
    const bool hasLower = !std::isinf(lower);
    const bool hasUpper = !std::isinf(upper);
    if (hasLower && hasUpper) return lower == upper ? VnlBndFx : VnlBndRa;
    if (hasLower) return VnlBndLo;
    return hasUpper ? VnlBndUp : VnlBndFr;
}

class StructureWorld : public StructureCutWorker {
public:
    // The arguments of one AddCut call, with the row as a map from index to coefficient so that a
    // test can compare it without regard to entry order.
    struct Cut {
        int32_t kind;
        CutMethod method;
        std::map<int32_t, double> row;
        uint8_t key;
        double lower, upper;
    };

    // The counts m and n are read from the moved-in members, which works because columnSpec and
    // rowSpec are declared, and so initialized, before them.
    StructureWorld(std::vector<StructureColumn> columns, std::vector<StructureRow> rows)
        : columnSpec(std::move(columns)),
          rowSpec(std::move(rows)),
          m(static_cast<int32_t>(rowSpec.size())),
          n(static_cast<int32_t>(columnSpec.size())),
          globalRows(&env),
          globalCols(&env),
          localCols(&env),
          rowMatrix(&env, MemModuleMatrix),
          colMatrix(&env, MemModuleMatrix),
          node(&env),
          lpCols(&env),
          lpRowMatrix(&env, MemModuleMatrix),
          lpSolution(&env),
          globalLogics(&env, m, n),
          localLogics(&env, m, n) {
        env.GetMemory()->Resize(static_cast<uint64_t>(m), static_cast<uint64_t>(n), static_cast<uint64_t>(m + n));
        db.SetDefaults();
        globalRows.Append(m);
        for (int32_t i = 0; i < m; ++i) {
            globalRows.SetBoundKey(i, rowSpec[i].key);
            globalRows.SetLowerBound(i, rowSpec[i].lower);
            globalRows.SetUpperBound(i, rowSpec[i].upper);
        }
        globalCols.Append(n);
        for (int32_t j = 0; j < n; ++j) {
            globalCols.SetType(j, columnSpec[j].type);
            globalCols.SetBoundKey(j, boundKeyOf(columnSpec[j].lower, columnSpec[j].upper));
            globalCols.SetLowerBound(j, columnSpec[j].lower);
            globalCols.SetUpperBound(j, columnSpec[j].upper);
        }
        // The node starts with the global bounds; SetNodeBounds and the local tightenings then
        // write to localCols.
        localCols = globalCols;
        // Each problem row is appended below as a major vector through AppendColumn, so the minor
        // dimension announced here is the number of columns, n. The orientation flag set
        // afterwards marks the vectors as rows, and it must be set before the transpose is taken.
        rowMatrix.AddRows(n);
        for (const StructureRow& r : rowSpec) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [c, a] : r.entries) {
                index.push_back(c);
                value.push_back(a);
            }
            rowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        rowMatrix.SetOrientationFlag(false);
        colMatrix.MakeTranspose(rowMatrix, false);
        // The solution needs its sizes here because SetPoint writes through its raw pointers
        // without growing anything.
        node.AddRows(m);
        node.AddColumns(n);
        identity.resize(static_cast<size_t>(std::max(m, n)));
        for (size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<int32_t>(k);
        // The size argument is kept at 1 or more, even for a problem without columns.
        mainPool = std::make_unique<CutPool>(&env, 0, std::max(n, 1));
        secondPool = std::make_unique<CutPool>(&env, 0, std::max(n, 1));
    }

    // The node point: column values, row activities from them, row duals.
    void SetPoint(const std::vector<double>& x, const std::vector<double>& duals = {}) {
        // Expects n values in x, and either no duals, which stores zeros, or one per row. A row
        // with entries 2 on column 0 and 3 on column 1 gets activity 4 at x = (0.5, 1).
        double* xx = node.GetXx();
        for (int32_t j = 0; j < n; ++j) xx[j] = x[j];
        double* xs = node.GetXs();
        double* y = node.GetY();
        for (int32_t i = 0; i < m; ++i) {
            double activity = 0;
            for (const auto& [c, a] : rowSpec[i].entries) activity += a * x[c];
            xs[i] = activity;
            y[i] = duals.empty() ? 0.0 : duals[i];
        }
        // The reordered solution lists columns in LP order: with order {2, 0, 1}, x = (5, 6, 7) is
        // stored as (7, 5, 6). Rows keep their order, so activities and duals are copied straight
        // across.
        if (permuted) {
            double* lx = lpSolution.GetXx();
            for (int32_t k = 0; k < n; ++k) lx[k] = x[lpToCol[k]];
            for (int32_t i = 0; i < m; ++i) {
                lpSolution.GetXs()[i] = xs[i];
                lpSolution.GetY()[i] = y[i];
            }
        }
        // Candidates are stored as positions: with m = 3, integer column 1 at 0.4 is listed as 4.
        // A value within 1e-6 of an integer is left out, so 0.9999995 is not a candidate. The list
        // is rebuilt at each call.
        fracVars.clear();
        for (int32_t j = 0; j < n; ++j)
            if (IsIntegerType(columnSpec[j].type) && std::fabs(x[j] - std::round(x[j])) > 1e-6)
                fracVars.push_back(m + j);
    }

    // A node LP that lists the columns in the given order (LP column k is
    // problem column order[k]) with the node's bounds, over the same rows.
    // Call before SetPoint.
    void UsePermutedLp(const std::vector<int32_t>& order) {
        permuted = true;
        lpToCol = order;
        // The order must hold each of the n columns once. An entry left at -1 would otherwise be
        // used as a column index when the rows are rewritten below.
        colToLp.assign(static_cast<size_t>(n), -1);
        for (int32_t k = 0; k < n; ++k) colToLp[order[k]] = k;
        lpCols.Clear(false);
        lpCols.Append(n);
        for (int32_t k = 0; k < n; ++k) {
            // The bounds are copied as they stand now, so SetNodeBounds has to come before this
            // call for the reordered LP to see its change.
            const int32_t j = order[k];
            lpCols.SetType(k, localCols.GetTypes()[j]);
            lpCols.SetBoundKey(k, localCols.GetBoundKeys()[j]);
            lpCols.SetLowerBound(k, localCols.GetLowerBounds()[j]);
            lpCols.SetUpperBound(k, localCols.GetUpperBounds()[j]);
        }
        lpRowMatrix.AddRows(n);
        for (const StructureRow& r : rowSpec) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [c, a] : r.entries) {
                // Entries are renumbered to LP columns: order {2, 0, 1} gives colToLp {1, 2, 0},
                // so a coefficient on problem column 2 moves to LP column 0.
                index.push_back(colToLp[c]);
                value.push_back(a);
            }
            lpRowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        lpRowMatrix.SetOrientationFlag(false);
        lpSolution.AddRows(m);
        lpSolution.AddColumns(n);
    }

    // The node's bounds of a column (below the root).
    void SetNodeBounds(int32_t j, double lower, double upper) {
        // The key is derived again with the values, so fixing a column through equal bounds also
        // turns its key into VnlBndFx.
        localCols.SetBoundKey(j, boundKeyOf(lower, upper));
        localCols.SetLowerBound(j, lower);
        localCols.SetUpperBound(j, upper);
    }

    // ---- CutWorker ------------------------------------------------------------------
    Env& GetEnv() override { return env; }
    int32_t GetNumRows() const override { return m; }
    int32_t GetNumCols() const override { return n; }
    const PrmDbTable& GetDbParams() const override { return db; }
    const RowColData& GetGlobalColBounds() const override { return globalCols; }
    const RowColData& GetLocalColBounds() const override { return localCols; }
    // Without a reordering the LP shares localCols, so a node bound change shows up at once; with
    // one it serves the copy made by UsePermutedLp.
    const RowColData& GetLpColBounds() const override { return permuted ? lpCols : localCols; }
    const int32_t* GetLpToColMap() const override { return permuted ? lpToCol.data() : identity.data(); }
    const MipSolution& GetNodeSolution() const override { return node; }
    const DomainProp* GetDomainProp() const override { return nullptr; }
    bool IsAtRoot() const override { return atRoot; }
    // Subtracting m turns the position into a column, so with m = 3 position 5 is column 2; a row
    // position is not accepted. The result tells only whether the node bound moved, even when the
    // global one was tightened too. The caller's v is left unchanged.
    bool TightenLocalLower(int32_t pos, double& v, bool alsoGlobal, bool, bool, bool) override {
        if (alsoGlobal) tighten(globalCols, pos - m, v, true);
        return tighten(localCols, pos - m, v, true);
    }
    bool TightenLocalUpper(int32_t pos, double& v, bool alsoGlobal, bool, bool, bool) override {
        if (alsoGlobal) tighten(globalCols, pos - m, v, false);
        return tighten(localCols, pos - m, v, false);
    }
    // The global variants change globalCols alone and report whether that bound moved.
    bool TightenGlobalLower(int32_t pos, double& v, bool) override { return tighten(globalCols, pos - m, v, true); }
    bool TightenGlobalUpper(int32_t pos, double& v, bool) override { return tighten(globalCols, pos - m, v, false); }
    int32_t AddCut(int32_t kind, CutMethod method, uint64_t& id, uint8_t key, double lower, double upper,
                   int32_t length, const int32_t* indices, const double* values, int32_t) override {
        Cut cut{kind, method, {}, key, lower, upper};
        // Summing makes repeated indices add up in the record: 2 and 3 on the same index are kept
        // as 5. The pool below receives the arrays as they came.
        for (int32_t k = 0; k < length; ++k) cut.row[indices[k]] += values[k];
        // The cut is recorded before the pool decides, so the list also holds cuts for which this
        // method returns 0.
        cuts.push_back(cut);
        // Only kind 2 below the root goes to the second pool; the other kinds, and everything at
        // the root, go to the main one.
        CutPool& pool = kind == 2 && !atRoot ? *secondPool : *mainPool;
        // The counter is raised before use, so each call passes a new number starting from 1, and
        // the id is handed back to the caller whether or not the pool takes the cut.
        id = pool.GenerateId(1000 + kind, ++idCounter);
        return pool.AddCut(method, key, lower, upper, length, indices, values, id, true, CutPool::kZeroTol,
                           CutPool::kRatioTol, CutPool::kThirdTol)
                   ? 1
                   : 0;
    }
    CutPool& GetCutPool() override { return *mainPool; }
    CutPool& GetSecondCutPool() override { return *secondPool; }
    bool IsCutInLp(uint64_t) const override { return false; }
    bool IsCutHeldBack(uint64_t) const override { return false; }

    // ---- StructureCutWorker ---------------------------------------------------------
    int32_t GetIntParameter(VnlPrmInt p) const override {
        // A parameter missing from the map reads as 0, and looking it up does not insert it.
        const auto it = parameters.find(p);
        return it == parameters.end() ? 0 : it->second;
    }
    void StartCutClock() override { ++clockStarts; }
    void StopCutClock() override { ++clockStops; }
    int32_t GetRowCapacity() const override { return m; }
    int64_t GetSepIntSetting(int32_t method, int32_t item) const override {
        // A test's override for the exact pair of method and item wins over the defaults below.
        const auto it = intSettings.find({method, item});
        if (it != intSettings.end()) return it->second;
        // Items 0, 3, 4, 5, 8, 9, 12 of the worker's defaults.
        switch (method) {
            case CutMethodFlow:
                return item == 0 ? 10 : item == 3 ? 1000 : item == 12 ? 1 : 0;
            case CutMethodDantzig:
                return item == 0 ? 10 : item == 3 ? 10 : item == 4 ? 5000 : item == 8 ? 10 : item == 9 ? 100
                                                                                           : item == 12 ? 1 : 0;
            default:
                // Methods other than the two above land here. Item 5, for example, reads 2 here
                // but 0 for CutMethodFlow, and an item not named, such as 1, reads 0.
                return item == 0 ? 100 : item == 3 ? 500 : item == 5 ? 2 : item == 8 ? 10 : item == 12 ? 1 : 0;
        }
    }
    double GetSepDbSetting(int32_t, int32_t item) const override { return item == 0 ? 0.2 : 0.1; }
    int64_t GetSepRounds(int32_t method) const override {
        // A method without recorded rounds reads 0; AddSepRound creates its entry on first use and
        // counts from there.
        const auto it = rounds.find(method);
        return it == rounds.end() ? 0 : it->second;
    }
    void AddSepRound(int32_t method) override { ++rounds[method]; }
    // Null until SetSeparator has stored a state for the method, which must index the 16 slots.
    // Storing a new state destroys the previous one, so pointers obtained earlier end with it.
    SeparatorState* GetSeparator(int32_t method) override { return separators[method].get(); }
    void SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) override {
        separators[method] = std::move(state);
    }
    // Only counts the request. The candidates themselves come from the last SetPoint, so a test
    // must set the point before the separator reads them.
    void CollectFractionals() override { ++collects; }
    int64_t GetFractionalCount() const override { return static_cast<int64_t>(fracVars.size()); }
    int32_t GetFracCount() const override { return static_cast<int32_t>(fracVars.size()); }
    const int32_t* GetFracVars() const override { return fracVars.data(); }
    const Logics& GetGlobalLogics() const override { return globalLogics; }
    const Logics& GetLocalLogics() const override { return localLogics; }
    void CheckLogicsAgainstDebugSolution(const Logics&) const override {}
    const Matrix& GetRowMatrix() const override { return rowMatrix; }
    const RowColData& GetGlobalRowBounds() const override { return globalRows; }
    const RowColData& GetLocalRowBounds() const override { return globalRows; }
    int32_t GetNumLpRowsWithCuts() const override { return m; }
    int32_t GetNumLpCols() const override { return n; }
    const RowColData& GetLpRowBounds() const override { return globalRows; }
    const Matrix& GetLpRowMatrix() const override { return permuted ? lpRowMatrix : rowMatrix; }
    const MipSolution& GetLpSolution() const override { return permuted ? lpSolution : node; }
    const int32_t* GetColToLpMap() const override { return permuted ? colToLp.data() : identity.data(); }

    // Records x_a = va implies x_b >= w (side 0) or <= w (side 1) in the global
    // store, for column indices a (binary) and b.
    void AddImplication(int32_t a, int32_t va, int32_t b, int32_t side, double w) {
        // With m = 3, the call (0, 1, 2, 1, 4.0) stores that column 0 at 1 implies column 2 <= 4,
        // using positions 3 and 5. The value va picks the store method: 0 takes the first,
        // anything else the second.
        const int32_t pa = m + a;
        const int32_t pb = m + b;
        const StructureColumn& cb = columnSpec[b];
        // The key and bounds passed along are those of the column's specification, not the
        // possibly tightened ones in globalCols.
        const uint8_t key = boundKeyOf(cb.lower, cb.upper);
        if (va == 0)
            globalLogics.AddImplication(pa, side, pb, cb.type, key, cb.lower, cb.upper, w, false);
        else
            globalLogics.AddImplication2(pa, side, pb, cb.type, key, cb.lower, cb.upper, w, false);
    }

    // Fills the global store from the rows, as the MIP driver does before the
    // tree starts.
    void DetectLogics() {
        const double tol = 1e-9;
        // The searches read globalCols as it is at the time of the call, so global bounds meant to
        // count must be tightened first.
        globalLogics.FindVariableBounds(&env, m, n, globalRows, globalCols, colMatrix, rowMatrix, tol);
        globalLogics.FindImplications(&env, m, n, globalRows, globalCols, colMatrix, rowMatrix, tol);
        globalLogics.FindCliques(&env, m, n, globalRows, globalCols, colMatrix, rowMatrix, tol);
        globalLogics.FindCovers(&env, m, n, globalRows, globalCols, colMatrix, rowMatrix, tol);
    }

    // The root comes before the environment, and both before the members built on &env, because
    // members are constructed in this order and destroyed in reverse.
    RootEnv root;
    Env env{&root};
    std::vector<StructureColumn> columnSpec;
    std::vector<StructureRow> rowSpec;
    int32_t m;
    int32_t n;
    PrmDbTable db;
    RowColData globalRows;
    RowColData globalCols;
    RowColData localCols;
    Matrix rowMatrix;
    Matrix colMatrix;
    MipSolution node;
    bool permuted = false;
    std::vector<int32_t> lpToCol;
    std::vector<int32_t> colToLp;
    RowColData lpCols;
    Matrix lpRowMatrix;
    MipSolution lpSolution;
    Logics globalLogics;
    Logics localLogics;
    std::vector<int32_t> identity;
    std::vector<int32_t> fracVars;
    std::unique_ptr<CutPool> mainPool;
    std::unique_ptr<CutPool> secondPool;
    std::vector<Cut> cuts;
    // Tests switch a family by editing this map; erasing an entry has the same effect as setting
    // it to 0.
    std::map<int32_t, int32_t> parameters{{VnlPrmIntMipCuts, 4},          {VnlPrmIntMipLocalNodeCuts, 4},
                                          {VnlPrmIntMipTwoMIRCuts, 2},    {VnlPrmIntMipKnapsackCoverCuts, 2},
                                          {VnlPrmIntMipFlowCoverCuts, 2}, {VnlPrmIntMipImpliedBoundCuts, 2},
                                          {VnlPrmIntMipCoeffCuts, 2}};
    std::map<std::pair<int32_t, int32_t>, int64_t> intSettings;
    std::map<int32_t, int64_t> rounds;
    std::unique_ptr<SeparatorState> separators[16];
    // Steers both IsAtRoot and the choice of pool in AddCut, so a test of node cuts clears it
    // before separating.
    bool atRoot = true;
    int32_t clockStarts = 0;
    int32_t clockStops = 0;
    int32_t collects = 0;
    uint64_t idCounter = 0;

private:
    // Accepts a bound only if it was missing or the new value is strictly better, with no
    // tolerance. On [0, 10], a lower bound of 0 returns false and changes nothing, 3 gives a
    // range, and 10 makes the column fixed.
    static bool tighten(RowColData& s, int32_t j, double v, bool lower) {
        const uint8_t k = s.GetBoundKeys()[j];
        if (lower) {
            if (HasLowerBound(k) && !(v > s.GetLowerBounds()[j])) return false;
            s.SetLowerBound(j, v);
            const double u = s.GetUpperBounds()[j];
            // The opposite value counts only if the old key says that side exists; otherwise the
            // column becomes one-sided whatever number is stored there.
            s.SetBoundKey(j, HasUpperBound(k) ? (u == v ? VnlBndFx : VnlBndRa) : VnlBndLo);
        } else {
            if (HasUpperBound(k) && !(v < s.GetUpperBounds()[j])) return false;
            s.SetUpperBound(j, v);
            const double l = s.GetLowerBounds()[j];
            s.SetBoundKey(j, HasLowerBound(k) ? (l == v ? VnlBndFx : VnlBndRa) : VnlBndUp);
        }
        return true;
    }
};

}  // namespace mipsolver::test
