#pragma once

// A problem written out as plain data and the world that builds tree workers
// over it: a parent environment with sized pools, the stand-in driver and
// tree, row and column data, both matrices, parameter tables and a slack
// basis as root and node solution. Also the reference of what a worker's
// local bounds must be on a node: the global bounds with the branching
// changes of the path from the root applied in order. Used by the worker
// tests and bench/TreeWorkerBench, so it needs nothing of GoogleTest.

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver::test {

struct WorkerProblem {
    struct Entry {
        int32_t row, col;
        double a;
    };
    int32_t m = 0;
    int32_t n = 0;
    std::vector<uint8_t> rowKey, rowType, colKey, colType;
    std::vector<double> rowLo, rowUp, rowCost, colLo, colUp, colCost;
    std::vector<Entry> entries;
    std::vector<std::string> colNames;
    double objConstant = 0.0;

    int32_t AddRow(uint8_t key, double lo, double up, double cost = 0.0) {
        rowKey.push_back(key);
        rowType.push_back(VnlVarTypeCont);
        rowLo.push_back(lo);
        rowUp.push_back(up);
        rowCost.push_back(cost);
        return m++;
    }
    int32_t AddCol(uint8_t type, uint8_t key, double lo, double up, double cost = 0.0) {
        colType.push_back(type);
        colKey.push_back(key);
        colLo.push_back(lo);
        colUp.push_back(up);
        colCost.push_back(cost);
        char name[24];
        std::snprintf(name, sizeof name, "x%d", n);
        colNames.emplace_back(name);
        return n++;
    }
    void Set(int32_t row, int32_t col, double a) { entries.push_back({row, col, a}); }
};

// The problem of a loaded model; integer columns in [0, 1] become binary.
inline WorkerProblem ProblemOf(MipModel& model) {
    WorkerProblem p;
    const RowColData& rows = model.GetRowData();
    const RowColData& cols = model.GetColumnData();
    for (int32_t i = 0; i < model.NumRows(); ++i)
        p.AddRow(rows.GetBoundKeys()[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i]);
    for (int32_t j = 0; j < model.NumColumns(); ++j) {
        uint8_t type = cols.GetTypes()[j];
        const uint8_t key = cols.GetBoundKeys()[j];
        const double lo = cols.GetLowerBounds()[j];
        const double up = cols.GetUpperBounds()[j];
        if (type == VnlVarTypeInt && key == VnlBndRa && lo == 0.0 && up == 1.0) type = VnlVarTypeBin;
        p.AddCol(type, key, lo, up, cols.GetCosts()[j]);
        int32_t length = 0;
        model.GetColumnNameLength(j, &length);
        std::u16string name(static_cast<size_t>(length) + 1, u'\0');
        model.GetColumnName(j, name.data());
        p.colNames[j].clear();
        for (int32_t k = 0; k < length; ++k) p.colNames[j] += static_cast<char>(name[k]);
    }
    const Matrix& byRow = model.GetRowMatrix();
    for (int32_t i = 0; i < byRow.GetNumVectors(); ++i)
        for (int64_t e = byRow.GetBegins()[i]; e < byRow.GetBegins()[i] + byRow.GetLengths()[i]; ++e)
            if (byRow.GetValues()[e] != 0.0) p.Set(i, byRow.GetIndices()[e], byRow.GetValues()[e]);
    return p;
}

// A random problem: m rows over n columns (binaries, integers and a few
// continuous ones), each row a knapsack-like sum with a finite side.
inline WorkerProblem RandomProblem(uint32_t seed, int32_t m, int32_t n) {
    std::mt19937 rng(seed);
    WorkerProblem p;
    for (int32_t j = 0; j < n; ++j) {
        const int kind = static_cast<int>(rng() % 5);
        if (kind <= 2)
            p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, static_cast<double>(rng() % 7) - 3);
        else if (kind == 3)
            p.AddCol(VnlVarTypeInt, VnlBndRa, 0, static_cast<double>(2 + rng() % 8), static_cast<double>(rng() % 5));
        else
            p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5.5, 0.5);
    }
    for (int32_t i = 0; i < m; ++i) {
        double sum = 0;
        for (int32_t j = 0; j < n; ++j)
            if (rng() % 3 == 0) {
                const double a = static_cast<double>(1 + rng() % 4);
                p.Set(i, j, a);
                sum += a;
            }
        p.AddRow(VnlBndUp, -1e30, std::floor(sum * 0.6) + 1);
    }
    return p;
}

struct TreeWorkerWorld {
    explicit TreeWorkerWorld(const WorkerProblem& problem, int32_t cutShareTimes10 = 5)
        : p(problem), env(&root), rows(&env), cols(&env), colMatrix(&env, MemModuleMatrix),
          rowMatrix(&env, MemModuleMatrix), solution(&env), driver(&env, p.m, p.n, 0) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(static_cast<uint64_t>(p.m + 20), static_cast<uint64_t>(p.n + 20),
                                static_cast<uint64_t>(p.m + p.n + 40));
        intPrm.SetDefaults();
        dbPrm.SetDefaults();
        dbPrm.Entry(VnlPrmDbMipCutMaxAdd).value = cutShareTimes10 / 10.0;
        intInfo.Init();
        dbInfo.Init();
        rows.Append(p.m);
        for (int32_t i = 0; i < p.m; ++i) {
            rows.SetType(i, p.rowType[i]);
            rows.SetBoundKey(i, p.rowKey[i]);
            rows.SetLowerBound(i, p.rowLo[i]);
            rows.SetUpperBound(i, p.rowUp[i]);
            rows.SetCost(i, p.rowCost[i]);
        }
        cols.Append(p.n);
        for (int32_t j = 0; j < p.n; ++j) {
            cols.SetType(j, p.colType[j]);
            cols.SetBoundKey(j, p.colKey[j]);
            cols.SetLowerBound(j, p.colLo[j]);
            cols.SetUpperBound(j, p.colUp[j]);
            cols.SetCost(j, p.colCost[j]);
        }
        std::vector<std::vector<int32_t>> idx(static_cast<size_t>(p.n));
        std::vector<std::vector<double>> val(static_cast<size_t>(p.n));
        for (const WorkerProblem::Entry& e : p.entries) {
            idx[e.col].push_back(e.row);
            val[e.col].push_back(e.a);
        }
        colMatrix.AddRows(p.m);
        for (int32_t j = 0; j < p.n; ++j)
            colMatrix.AppendColumn(static_cast<int32_t>(idx[j].size()), idx[j].data(), val[j].data(), false);
        rowMatrix.MakeTranspose(colMatrix, false);
        solution.AddRows(p.m);
        solution.AddColumns(p.n);
        solution.SetSlackBasis(rows, cols);
        tree = std::make_unique<Tree>(&env, &driver);
        tree->GetRoot();
    }

    TreeWorkerSetup Setup() {
        TreeWorkerSetup s;
        s.parentEnv = &env;
        s.intParams = &intPrm;
        s.dbParams = &dbPrm;
        s.intInfo = &intInfo;
        s.dbInfo = &dbInfo;
        s.numRows = p.m;
        s.numCols = p.n;
        s.rowData = &rows;
        s.colData = &cols;
        s.objOffset = p.objConstant;
        s.colMatrix = &colMatrix;
        s.rowMatrix = &rowMatrix;
        s.globalRowData = &rows;
        s.globalColData = &cols;
        s.rootSolution = &solution;
        s.nodeSolution = &solution;
        return s;
    }

    TreeWorker& AddWorker() { return *tree->AddWorker(Setup()); }

    WorkerProblem p;
    RootEnv root;
    Env env;
    PrmIntTable intPrm;
    PrmDbTable dbPrm;
    InfoIntTable intInfo;
    InfoDbTable dbInfo;
    RowColData rows;
    RowColData cols;
    Matrix colMatrix;
    Matrix rowMatrix;
    MipSolution solution;
    BranchCut driver;
    std::unique_ptr<Tree> tree;
};

// Key and bounds of one position.
struct Bound {
    uint8_t key;
    double lower, upper;
};

inline bool SameBound(const Bound& a, const Bound& b) {
    if (a.key != b.key) return false;
    if (HasLowerBound(a.key) && a.lower != b.lower) return false;
    return !HasUpperBound(a.key) || a.upper == b.upper;
}

// The bounds of every position on a node: the global ones with the changes
// of the path from the root applied in order.
inline std::vector<Bound> ReferenceBounds(TreeWorker& w, Node* node) {
    std::vector<Bound> b(static_cast<size_t>(w.GetNumRows() + w.GetNumCols()));
    for (int32_t p = 0; p < w.GetNumRows() + w.GetNumCols(); ++p) {
        Bound& x = b[static_cast<size_t>(p)];
        w.GetGlobalBound(p, x.key, x.lower, x.upper);
    }
    std::vector<Node*> path;
    for (Node* u = node; u && !u->IsRoot(); u = u->GetParent()) path.push_back(u);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const NodeStorage& s = *(*it)->GetStorage();
        if (s.list.empty())
            b[static_cast<size_t>(s.branchIndex)] = {s.change.keyAfter, s.change.lowerAfter, s.change.upperAfter};
        for (const BranchChange& c : s.list) b[static_cast<size_t>(c.position)] = {c.keyAfter, c.lowerAfter, c.upperAfter};
    }
    return b;
}

// The path's branching positions, each with the depth of the shallowest node
// that branched on it.
inline std::map<int32_t, int64_t> ReferencePathVars(Node* node) {
    std::map<int32_t, int64_t> vars;
    for (Node* u = node; u && !u->IsRoot(); u = u->GetParent()) vars[u->GetStorage()->branchIndex] = u->GetDepth();
    return vars;
}

// A branching record that moves column j (a worker position) from its
// bounds b on the parent to [lower, upper].
inline BranchVar Branching(int32_t position, const Bound& b, double lower, double upper, bool down) {
    BranchVar v;
    v.position = position;
    v.value = 0.5 * (lower + upper);
    v.change = {position, b.key, b.lower, b.upper, lower == upper ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lower,
                upper};
    v.direction = down ? 1 : 0;
    return v;
}

// Grows a random tree below the root: each node changes one column (or, one
// time in eight, a list of two) to a narrower range inside its parent's
// bounds; one node in eight carries a difference record. Half the time the
// newest node is extended, so paths get deep.
inline std::vector<Node*> GrowTree(TreeWorkerWorld& world, TreeWorker& w, std::mt19937& rng, int32_t count) {
    std::vector<Node*> nodes{world.tree->GetRoot()};
    const int32_t m = w.GetNumRows();
    while (static_cast<int32_t>(nodes.size()) < count) {
        Node* parent = rng() % 2 == 0 ? nodes.back() : nodes[rng() % nodes.size()];
        const std::vector<Bound> b = ReferenceBounds(w, parent);
        const auto narrow = [&](int32_t j, BranchChange* change) {
            const int32_t p = m + j;
            const Bound& x = b[static_cast<size_t>(p)];
            if (x.key == VnlBndFx || x.lower >= x.upper) return false;
            double lo = x.lower, up = x.upper;
            const bool down = rng() % 2 == 0;
            if (world.p.colType[j] == VnlVarTypeCont) {
                (down ? up : lo) = 0.5 * (x.lower + x.upper);
            } else {
                const auto width = static_cast<uint32_t>(x.upper - x.lower);
                const double cut = static_cast<double>(rng() % width);
                if (down)
                    up = x.lower + cut;
                else
                    lo = x.upper - cut;
            }
            *change = {p, x.key, x.lower, x.upper, lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lo, up};
            return true;
        };
        BranchVar v;
        const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(w.GetNumCols()));
        if (!narrow(j, &v.change)) continue;
        v.position = m + j;
        if (rng() % 8 == 0) {
            const int32_t j2 = static_cast<int32_t>(rng() % static_cast<uint32_t>(w.GetNumCols()));
            BranchChange second;
            if (j2 != j && narrow(j2, &second)) v.list = {v.change, second};
        }
        v.withDiff = rng() % 8 == 0;
        nodes.push_back(world.tree->CreateChild(parent, v));
    }
    return nodes;
}

// The node LP written in the LP format (no objective constant), for CLP.
inline void WriteNodeLp(TreeWorker& w, const std::string& path) {
    std::ofstream out(path);
    out.precision(17);
    const RowColData& rows = w.GetLpRowBounds();
    const RowColData& cols = w.GetLpColBounds();
    const int32_t m = w.GetNumLpRows() + w.GetNumLpCuts();
    const int32_t n = w.GetNumLpCols();
    // A variable may appear once per row: an empty row reads "0 c0".
    out << "Minimize\n obj: " << cols.GetCosts()[0] << " c0\n";
    for (int32_t j = 1; j < n; ++j) out << " + " << cols.GetCosts()[j] << " c" << j << '\n';
    // The rows from the column matrix.
    std::vector<std::vector<std::pair<int32_t, double>>> byRow(static_cast<size_t>(m));
    const Matrix& a = w.GetLpColMatrix();
    for (int32_t j = 0; j < n; ++j)
        for (int64_t e = a.GetBegins()[j]; e < a.GetBegins()[j] + a.GetLengths()[j]; ++e)
            byRow[static_cast<size_t>(a.GetIndices()[e])].emplace_back(j, a.GetValues()[e]);
    out << "Subject To\n";
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t k = rows.GetBoundKeys()[i];
        if (k == VnlBndFr) continue;
        out << " r" << i << ": ";
        if (k == VnlBndRa) out << rows.GetLowerBounds()[i] << " <= ";
        if (byRow[static_cast<size_t>(i)].empty()) out << "0 c0";
        for (const auto& [j, v] : byRow[static_cast<size_t>(i)]) out << " + " << v << " c" << j << '\n';
        switch (k) {
            case VnlBndLo:
                out << " >= " << rows.GetLowerBounds()[i] << '\n';
                break;
            case VnlBndFx:
                out << " = " << rows.GetLowerBounds()[i] << '\n';
                break;
            default:
                out << " <= " << rows.GetUpperBounds()[i] << '\n';
                break;
        }
    }
    out << "Bounds\n";
    for (int32_t j = 0; j < n; ++j) {
        const double lo = cols.GetLowerBounds()[j], up = cols.GetUpperBounds()[j];
        switch (cols.GetBoundKeys()[j]) {
            case VnlBndLo:
                out << " c" << j << " >= " << lo << '\n';
                break;
            case VnlBndUp:
                out << " -inf <= c" << j << " <= " << up << '\n';
                break;
            case VnlBndRa:
                out << " " << lo << " <= c" << j << " <= " << up << '\n';
                break;
            case VnlBndFx:
                out << " c" << j << " = " << lo << '\n';
                break;
            default:
                out << " c" << j << " free\n";
                break;
        }
    }
    out << "End\n";
}

}  // namespace mipsolver::test
