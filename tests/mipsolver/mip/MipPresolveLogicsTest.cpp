// The facts presolve finds (cliques, covers, implications, variable bounds)
// reach branch and cut also when presolve removed rows and columns: random
// MIPs, enumerated point by point, solved with presolve on, end at the
// enumerated optimum, and the store branch and cut starts from counts what
// the presolve summary reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "model/BoundKey.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// The optimum over the integer points, the continuous columns (each in rows
// where it is the only continuous entry) taking their best value in the
// interval the rows leave them; nothing when infeasible.
struct Enumerated {
    bool feasible = false;
    double optimum = 0.0;
};

Enumerated Enumerate(const MipProblem& p) {
    const auto n = static_cast<size_t>(p.n);
    std::vector<std::vector<MipProblem::Entry>> rowsOf(static_cast<size_t>(p.m));
    for (const auto& e : p.entries) rowsOf[static_cast<size_t>(e.row)].push_back(e);
    std::vector<double> x(n, 0.0);
    Enumerated out;
    const auto evaluate = [&] {
        std::vector<double> lo(n, 0.0), up(n, 0.0);
        for (size_t j = 0; j < n; ++j) {
            lo[j] = p.colLo[j];
            up[j] = p.colUp[j];
        }
        for (int32_t i = 0; i < p.m; ++i) {
            double act = 0.0, a = 0.0;
            int32_t cont = -1;
            for (const auto& e : rowsOf[static_cast<size_t>(i)]) {
                if (p.colType[static_cast<size_t>(e.col)] == VnlVarTypeCont) {
                    cont = e.col;
                    a = e.a;
                } else {
                    act += e.a * x[static_cast<size_t>(e.col)];
                }
            }
            const auto k = static_cast<uint8_t>(p.rowKey[static_cast<size_t>(i)]);
            const double rl = HasLowerBound(k) ? p.rowLo[static_cast<size_t>(i)] - act : -kInf;
            const double ru = HasUpperBound(k) ? p.rowUp[static_cast<size_t>(i)] - act : kInf;
            if (cont < 0) {
                if (rl > 1e-9 || ru < -1e-9) return;
                continue;
            }
            const auto c = static_cast<size_t>(cont);
            if (a > 0) {
                if (rl > -kInf) lo[c] = std::max(lo[c], rl / a);
                if (ru < kInf) up[c] = std::min(up[c], ru / a);
            } else {
                if (ru < kInf) lo[c] = std::max(lo[c], ru / a);
                if (rl > -kInf) up[c] = std::min(up[c], rl / a);
            }
        }
        double z = p.objConstant;
        for (size_t j = 0; j < n; ++j) {
            if (p.colType[j] != VnlVarTypeCont) {
                z += p.cost[j] * x[j];
                continue;
            }
            if (lo[j] > up[j] + 1e-9) return;
            const bool low = p.maximise ? p.cost[j] < 0 : p.cost[j] > 0;
            z += p.cost[j] * (low ? lo[j] : up[j]);
        }
        if (!out.feasible || (p.maximise ? z > out.optimum : z < out.optimum)) out.optimum = z;
        out.feasible = true;
    };
    std::function<void(size_t)> walk = [&](size_t j) {
        if (j == n) return evaluate();
        if (p.colType[j] == VnlVarTypeCont) return walk(j + 1);
        for (double v = p.colLo[j]; v <= p.colUp[j]; v += 1.0) {
            x[j] = v;
            walk(j + 1);
        }
    };
    walk(0);
    return out;
}

// Binaries with knapsack, set packing and cover rows, a few general
// integers, at times a continuous column switched on by a binary (a variable
// bound) and meeting a demand, and rows and columns presolve removes: a
// singleton row, a fixed column, a copy of a row, an unused column.
MipProblem RandomMip(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    MipProblem p;
    p.maximise = pick(0, 1) == 1;
    const int32_t binaries = pick(7, 11), generals = pick(0, 2);
    for (int32_t j = 0; j < binaries; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, pick(-9, 9));
    for (int32_t j = 0; j < generals; ++j) {
        const double l = pick(-1, 0);
        p.AddCol(VnlVarTypeInt, VnlBndRa, l, l + pick(1, 2), pick(-6, 6));
    }
    const int32_t integers = p.n;
    std::vector<int32_t> members;
    const auto choose = [&](int32_t count) {
        members.clear();
        for (int32_t j = 0; j < integers; ++j) members.push_back(j);
        std::shuffle(members.begin(), members.end(), rng);
        members.resize(static_cast<size_t>(std::min(count, integers)));
    };
    const int32_t rows = pick(3, 7);
    for (int32_t r = 0; r < rows; ++r) {
        const int kind = pick(0, 3);
        choose(pick(3, 6));
        double span = 0.0, low = 0.0;
        std::vector<double> a(members.size());
        for (size_t k = 0; k < members.size(); ++k) {
            a[k] = kind == 0 ? pick(1, 9) : kind == 3 ? pick(1, 5) * (pick(0, 2) == 0 ? -1 : 1) : 1;
            const auto j = static_cast<size_t>(members[k]);
            span += std::fabs(a[k]) * (p.colUp[j] - p.colLo[j]);
            low += a[k] > 0 ? a[k] * p.colLo[j] : a[k] * p.colUp[j];
        }
        int32_t i = 0;
        if (kind == 1)
            i = p.AddRow(VnlBndUp, -kInf, 1);
        else if (kind == 2)
            i = p.AddRow(VnlBndLo, 1, kInf);
        else
            i = p.AddRow(pick(0, 3) == 0 ? VnlBndLo : VnlBndUp, std::floor(low + span * pick(20, 60) / 100.0),
                         std::floor(low + span * pick(30, 80) / 100.0));
        if (p.rowKey.back() == VnlBndLo && kind != 2) p.rowUp.back() = kInf;
        if (p.rowKey.back() == VnlBndUp && kind != 1) p.rowLo.back() = -kInf;
        for (size_t k = 0; k < members.size(); ++k) p.Set(i, members[k], a[k]);
    }
    if (pick(0, 1) == 1) {
        // A continuous flow y <= u x on a binary x, with a demand on y plus
        // some integers.
        const double u = pick(2, 6);
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, u + pick(0, 3), pick(-4, 4) + 0.5);
        const int32_t on = p.AddRow(VnlBndUp, -kInf, 0);
        p.Set(on, y, 1);
        p.Set(on, pick(0, binaries - 1), -u);
        choose(pick(1, 3));
        const int32_t demand = p.AddRow(VnlBndLo, pick(1, 4), kInf);
        p.Set(demand, y, 1);
        for (const int32_t j : members) p.Set(demand, j, 1);
    }
    // What presolve takes away.
    if (pick(0, 1) == 1) {
        const int32_t j = pick(0, integers - 1);
        const int32_t s = p.AddRow(pick(0, 1) ? VnlBndUp : VnlBndLo, -kInf, kInf);
        if (p.rowKey.back() == VnlBndUp)
            p.rowUp.back() = p.colUp[static_cast<size_t>(j)] - (pick(0, 2) == 0 ? 1 : 0);
        else
            p.rowLo.back() = p.colLo[static_cast<size_t>(j)] + (pick(0, 2) == 0 ? 1 : 0);
        p.Set(s, j, 1);
    }
    if (pick(0, 1) == 1) {
        const int32_t f = p.AddCol(VnlVarTypeInt, VnlBndFx, 1, 1, pick(-3, 3));
        choose(2);
        const int32_t i = p.AddRow(VnlBndUp, -kInf, 2);
        p.Set(i, f, 1);
        for (const int32_t j : members) p.Set(i, j, 1);
    }
    if (pick(0, 1) == 1 && p.m > 0) {
        const int32_t from = pick(0, p.m - 1);
        const int32_t i = p.AddRow(p.rowKey[static_cast<size_t>(from)], p.rowLo[static_cast<size_t>(from)],
                                   p.rowUp[static_cast<size_t>(from)]);
        const size_t count = p.entries.size();
        for (size_t k = 0; k < count; ++k)
            if (p.entries[k].row == from) p.Set(i, p.entries[k].col, p.entries[k].a);
    }
    if (pick(0, 2) == 0) p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 2, pick(-2, 2));
    return p;
}

// The exact search, logged at the levels that print the presolve summary
// and the branch-and-cut start lines.
MipSettings LoggedExactSettings() {
    MipSettings s;
    s.ints = {{VnlPrmIntLogLevel, 3}, {VnlPrmIntMipLogLevel, 3}, {VnlPrmIntLogNoModuleMessage, 0}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    return s;
}

// The " - Name : count" lines under the first line that is the header.
std::map<std::string, int64_t> Block(const std::string& log, const std::string& header) {
    std::map<std::string, int64_t> out;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Lines carry their message level first.
        if (line.rfind("<", 0) == 0 && line.find("> ") != std::string::npos) line = line.substr(line.find("> ") + 2);
        if (!inside) {
            inside = line.rfind(header, 0) == 0;
            continue;
        }
        if (line.rfind(" - ", 0) != 0) break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        std::string name = line.substr(3, colon - 3);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        out[name] = std::stoll(line.substr(colon + 1));
    }
    return out;
}

// The four fact counts of a block (absent ones are 0).
std::vector<int64_t> Facts(const std::map<std::string, int64_t>& block) {
    std::vector<int64_t> out;
    for (const char* name : {"Covers", "Cliques", "Implications", "Variable bounds"}) {
        const auto it = block.find(name);
        out.push_back(it == block.end() ? 0 : it->second);
    }
    return out;
}

// The presolved problem's size from its log line, -1 when not logged.
int64_t PresolvedSize(const std::string& log) {
    const std::string key = "Presolved problem has ";
    const size_t at = log.find(key);
    if (at == std::string::npos) return -1;
    std::istringstream in(log.substr(at + key.size()));
    int64_t rows = 0, cols = 0;
    std::string word;
    in >> rows >> word >> cols;
    return rows + cols;
}

bool Feasible(const MipProblem& p, const std::vector<double>& x) {
    for (int32_t j = 0; j < p.n; ++j) {
        const auto c = static_cast<size_t>(j);
        if (x[c] < p.colLo[c] - 1e-6 || x[c] > p.colUp[c] + 1e-6) return false;
        if (p.colType[c] != VnlVarTypeCont && std::fabs(x[c] - std::round(x[c])) > 1e-6) return false;
    }
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const auto r = static_cast<size_t>(i);
        const auto k = static_cast<uint8_t>(p.rowKey[r]);
        if (HasLowerBound(k) && act[r] < p.rowLo[r] - 1e-6) return false;
        if (HasUpperBound(k) && act[r] > p.rowUp[r] + 1e-6) return false;
    }
    return true;
}

TEST(MipPresolveLogicsTest, FactsOfACompressedPresolveReachBranchAndCut) {
    int64_t compressedWithFacts = 0, variableBounds = 0, cliques = 0, feasible = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const MipProblem p = RandomMip(seed);
        const Enumerated e = Enumerate(p);
        const MipOutcome o = SolveMip(p, LoggedExactSettings());
        ASSERT_EQ(o.code, 0) << o.log;
        if (!e.feasible) {
            EXPECT_TRUE(o.status == VnlSolStatIntInf || o.status == VnlSolStatPrimInf) << o.status;
            continue;
        }
        ++feasible;
        ASSERT_EQ(o.status, VnlSolStatOpt) << o.log;
        EXPECT_TRUE(Feasible(p, o.x));
        EXPECT_NEAR(o.objective, e.optimum, 1e-6 * (1.0 + std::fabs(e.optimum))) << o.log;
        const std::vector<int64_t> found = Facts(Block(o.log, "Presolve summary     : "));
        const bool anyFact = std::any_of(found.begin(), found.end(), [](int64_t c) { return c > 0; });
        const int64_t presolved = PresolvedSize(o.log);
        // Branch and cut runs only on what presolve left undecided.
        if (!anyFact || presolved < 0 || o.log.find("treeworker in branch and cut") == std::string::npos) continue;
        EXPECT_EQ(Facts(Block(o.log, "Branch and cut initial   : ")), found) << o.log;
        if (presolved < p.m + p.n) {
            ++compressedWithFacts;
            variableBounds += found[3] > 0;
            cliques += found[1] > 0;
        }
    }
    EXPECT_GT(feasible, 1500);
    EXPECT_GT(compressedWithFacts, 1200);
    EXPECT_GT(variableBounds, 800);
    EXPECT_GT(cliques, 1000);
    std::cout << "feasible " << feasible << ", compressed with facts " << compressedWithFacts
              << ", with variable bounds " << variableBounds << ", with cliques " << cliques << '\n';
}

// MIPLIB 3 models whose presolve removes rows and columns and finds facts:
// branch and cut starts from the facts the summary counts and ends at CBC's
// optimum (without restarts, whose child presolves and logs again).
TEST(MipPresolveLogicsTest, MiplibModelsStartBranchAndCutFromThePresolvedFacts) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    for (const char* name : {"p0033", "p0201", "p0282", "lseu", "egout"}) {
        SCOPED_TRACE(name);
        MipProblem p;
        ASSERT_TRUE(ReadMiplibMip(name, p));
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 300");
        ASSERT_TRUE(cbc.optimal);
        MipSettings s = LoggedExactSettings();
        s.ints.insert(s.ints.end(),
                      {{VnlPrmIntMipMaxNodes, 20000},
                       {VnlPrmIntNumThreads, 1},
                       {VnlPrmIntMipMaxSimIter, 50000000},
                       {VnlPrmIntMipMaxRestarts, 0}});
        const MipOutcome o = SolveMip(p, s);
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(o.status, VnlSolStatOpt);
        EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
        const int64_t presolved = PresolvedSize(o.log);
        ASSERT_GE(presolved, 0);
        EXPECT_LT(presolved, p.m + p.n);
        const std::vector<int64_t> found = Facts(Block(o.log, "Presolve summary     : "));
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](int64_t c) { return c > 0; }));
        EXPECT_EQ(Facts(Block(o.log, "Branch and cut initial   : ")), found);
    }
}

}  // namespace
}  // namespace mipsolver::test
