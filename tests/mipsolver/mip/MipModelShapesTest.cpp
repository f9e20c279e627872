// The MIP solver on shapes of model that leave a model's answer alone but
// meet the presolve's and the propagation's tolerances head on, each against
// a reference the test works out itself:
// - the random MIPs of RandomMip.h with rows stated again (copied, scaled by
//   2, -1, 1e-3 or 1000, held apart at their twelfth digit, loosened,
//   summed), columns fixed inside rows, and integers in the objective alone
//   with tiny or huge costs (ShapedMip.h), against the exact reference of
//   the base model;
// - indicator rows M z - x >= 0 (M from 10 to 1e6) over continuous columns
//   with costs, rows of coefficients from 1e-3 to 1e5 beside integers in
//   the objective alone, and set systems whose columns are stated again
//   (equal and nearly equal costs, integer and negated copies), against CBC
//   and GLPK run in the test.
// No feasible model is proved infeasible, every optimum claimed is the
// reference's, and every incumbent returned meets the rows at 1e-6 (1 +
// |side|).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../support/KnownOpenFaults.h"
#include "MipProblem.h"
#include "MiplibMip.h"
#include "PeerSolvers.h"
#include "ShapedMip.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

MipProblem ToMipProblem(const ShapedMip& s) {
    const RandomMip& r = s.base;
    MipProblem p;
    p.maximise = r.maximise;
    for (int32_t j = 0; j < r.n; ++j) {
        const bool lo = r.hasLower(j), up = r.hasUpper(j);
        const int32_t key = lo && up ? (r.lower[j] == r.upper[j] ? VnlBndFx : VnlBndRa)
                            : lo     ? VnlBndLo
                            : up     ? VnlBndUp
                                     : VnlBndFr;
        p.AddCol(r.binary[j] ? VnlVarTypeBin : VnlVarTypeInt, key, lo ? double(r.lower[j]) : -kInf,
                 up ? double(r.upper[j]) : kInf, RandomMip::value(r.cost[j]));
    }
    for (const ShapedMip::Column& c : s.added)
        p.AddCol(c.integer ? VnlVarTypeInt : VnlVarTypeCont, c.lower == c.upper ? VnlBndFx : VnlBndRa, c.lower,
                 c.upper, c.cost);
    for (const ShapedMip::Row& row : s.rows) {
        const int32_t i = row.sense == RandomMip::Leq   ? p.AddRow(VnlBndUp, -kInf, row.rhs)
                          : row.sense == RandomMip::Geq ? p.AddRow(VnlBndLo, row.rhs, kInf)
                                                        : p.AddRow(VnlBndFx, row.rhs, row.rhs);
        for (size_t k = 0; k < row.columns.size(); ++k) p.Set(i, row.columns[k], row.values[k]);
    }
    return p;
}

// The problem as a CPLEX LP file that CBC reads; without its objective
// when withObjective is false (the feasibility question alone).
void WriteLp(const MipProblem& p, const std::string& file, bool withObjective = true) {
    std::ofstream out(file);
    out.precision(17);
    const auto name = [](int32_t j) { return "x" + std::to_string(j); };
    out << (p.maximise ? "Maximize\n obj:" : "Minimize\n obj:");
    for (int32_t j = 0; j < p.n; ++j)
        out << (p.cost[j] < 0 ? " - " : " + ") << (withObjective ? std::fabs(p.cost[j]) : 0.0) << ' ' << name(j);
    out << "\nSubject To\n";
    std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<size_t>(p.m));
    for (const MipProblem::Entry& e : p.entries) rows[static_cast<size_t>(e.row)].emplace_back(e.col, e.a);
    for (int32_t i = 0; i < p.m; ++i) {
        const auto terms = [&] {
            for (const auto& [j, a] : rows[static_cast<size_t>(i)])
                out << (a < 0 ? " - " : " + ") << std::fabs(a) << ' ' << name(j);
        };
        const int32_t key = p.rowKey[i];
        if (HasLowerBound(static_cast<uint8_t>(key))) {
            out << " r" << i << "l:";
            terms();
            out << (key == VnlBndFx ? " = " : " >= ") << p.rowLo[i] << '\n';
        }
        if (HasUpperBound(static_cast<uint8_t>(key)) && key != VnlBndFx) {
            out << " r" << i << "u:";
            terms();
            out << " <= " << p.rowUp[i] << '\n';
        }
    }
    out << "Bounds\n";
    for (int32_t j = 0; j < p.n; ++j) {
        const auto key = static_cast<uint8_t>(p.colKey[j]);
        out << ' ';
        if (HasLowerBound(key)) {
            out << p.colLo[j];
        } else {
            out << "-inf";
        }
        out << " <= " << name(j) << " <= ";
        if (HasUpperBound(key)) {
            out << p.colUp[j];
        } else {
            out << "+inf";
        }
        out << '\n';
    }
    out << "General\n";
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] != VnlVarTypeCont) out << ' ' << name(j) << '\n';
    out << "End\n";
}

struct SweepCounts {
    int32_t optimal = 0, infeasible = 0, unbounded = 0, undecided = 0;
};

// Solves the shaped MIPs of seeds [first, last) and compares with the base
// model's reference.
SweepCounts SweepShapedMips(uint32_t first, uint32_t last) {
    SweepCounts counts;
    for (uint32_t seed = first; seed < last; ++seed) {
        const ShapedMip s = MakeShapedMip(seed);
        const RandomMip& r = s.base;
        if (s.answer == RandomMip::Undecided) {
            ++counts.undecided;
            continue;
        }
        const MipProblem p = ToMipProblem(s);
        MipSettings settings;
        settings.ints = {{VnlPrmIntMipMaxNodes, 200000}, {VnlPrmIntRandomSeed, static_cast<int32_t>(1 + seed % 16)}};
        const MipOutcome out = SolveMip(p, settings);
        const std::string what = "seed " + std::to_string(seed) + " (" + r.kind + ";" + s.kind + ")";
        EXPECT_EQ(out.code, 0) << what;
        bool open = false;
        for (int32_t j = 0; j < r.n; ++j) open = open || !r.hasLower(j) || !r.hasUpper(j);
        if (out.status == VnlSolStatOpt || out.status == VnlSolStatIntFeas) {
            std::vector<int64_t> x(static_cast<size_t>(r.n));
            for (int32_t j = 0; j < r.n; ++j) x[j] = static_cast<int64_t>(std::llround(out.x[j]));
            EXPECT_TRUE(r.feasible(x)) << what << ": the solution misses a row of the base model";
        }
        if (!open) {
            EXPECT_EQ(IncumbentsMissingModel(p, out, 1e-6), "") << what;
        }
        switch (s.answer) {
            case RandomMip::Optimal:
                ++counts.optimal;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what << ": optimum " << s.optimum;
                EXPECT_NEAR(out.objective, s.optimum, 1e-6 * std::max(1.0, std::fabs(s.optimum))) << what;
                break;
            case RandomMip::Infeasible:
                ++counts.infeasible;
                EXPECT_TRUE(out.status == VnlSolStatIntInf || out.status == VnlSolStatPrimInf ||
                            (open && out.status == VnlSolStatIntUnBndInf))
                    << what << ": status " << out.status;
                break;
            case RandomMip::Unbounded:
                ++counts.unbounded;
                EXPECT_TRUE(out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf ||
                            out.status == VnlSolStatIntFeas)
                    << what << ": status " << out.status;
                break;
            case RandomMip::Undecided:
                break;
        }
    }
    return counts;
}

TEST(MipModelShapesTest, RestatedRowsFixedColumnsAndObjectiveOnlyIntegersKeepTheAnswer) {
    const SweepCounts c = SweepShapedMips(1, 401);
    EXPECT_GT(c.optimal, 150);
    EXPECT_GT(c.infeasible, 50);
    EXPECT_GT(c.unbounded, 20);
}

TEST(MipModelShapesLongTest, RestatedRowsFixedColumnsAndObjectiveOnlyIntegersKeepTheAnswer) {
    const SweepCounts c = SweepShapedMips(401, 4401);
    EXPECT_GT(c.optimal, 1500);
    EXPECT_GT(c.infeasible, 500);
    EXPECT_GT(c.unbounded, 200);
}

// ---- Models with continuous columns, against CBC and GLPK ------------------

// Indicator rows: binaries z_i with costs, continuous x_i (some bounded)
// with costs of both signs, M_i z_i - x_i >= 0, and rows over the x (and a
// few z) that link them.
MipProblem IndicatorMip(uint32_t seed) {
    std::mt19937 rng(seed * 2246822519u + 3266489917u);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto pick = [&](int a, int b) { return a + static_cast<int>(rng() % static_cast<uint32_t>(b - a + 1)); };
    static const double kBigM[] = {10, 37.5, 100, 1000, 2500, 16560, 1e5, 1e6};
    MipProblem p;
    const int nz = pick(2, 8);
    std::vector<int32_t> z(static_cast<size_t>(nz)), x(static_cast<size_t>(nz));
    for (int i = 0; i < nz; ++i) {
        const bool binary = pick(0, 3) != 0;
        z[i] = p.AddCol(binary ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0, binary ? 1 : 3,
                        std::round(uniform(-50, 500)));
    }
    for (int i = 0; i < nz; ++i) {
        const bool bounded = pick(0, 2) != 0;
        x[i] = p.AddCol(VnlVarTypeCont, bounded ? VnlBndRa : VnlBndLo, 0, bounded ? std::round(uniform(1, 2e6)) : kInf,
                        std::round(uniform(-30, 30) * 100) / 100);
    }
    for (int i = 0; i < nz; ++i) {
        const int32_t r = p.AddRow(VnlBndLo, 0, kInf);
        p.Set(r, z[i], kBigM[rng() % 8]);
        p.Set(r, x[i], -1);
    }
    const int links = pick(1, 5);
    for (int k = 0; k < links; ++k) {
        const int key = pick(0, 2);
        const double b = std::round(uniform(1, 3000));
        const int32_t r = p.AddRow(key == 0 ? VnlBndFx : key == 1 ? VnlBndLo : VnlBndUp, key == 2 ? -kInf : b,
                                   key == 1 ? kInf : b);
        for (int i = 0; i < nz; ++i) {
            if (pick(0, 2) == 0) continue;
            p.Set(r, x[i], pick(0, 3) ? 1 : std::round(uniform(-5, 5) * 4) / 4 + 0.5);
            if (pick(0, 4) == 0) p.Set(r, z[i], std::round(uniform(-20, 20)));
        }
    }
    const int32_t r = p.AddRow(VnlBndUp, -kInf, pick(1, nz));
    for (int i = 0; i < nz; ++i) p.Set(r, z[i], 1);
    p.maximise = pick(0, 1) != 0;
    return p;
}

// Rows of coefficients from 1e-3 to 1e5 at 3 to 6 significant digits over
// continuous and integer columns, and integers in the objective alone with
// tiny or huge costs.
MipProblem WideCoefficientMip(uint32_t seed) {
    std::mt19937 rng(seed * 1597334677u + 1013904223u);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto pick = [&](int a, int b) { return a + static_cast<int>(rng() % static_cast<uint32_t>(b - a + 1)); };
    const auto digits = [&](double v) {
        if (v == 0) return 0.0;
        const double scale = std::pow(10.0, pick(3, 6) - 1 - std::floor(std::log10(std::fabs(v))));
        return std::round(v * scale) / scale;
    };
    const auto wide = [&] { return digits((pick(0, 1) ? 1 : -1) * std::pow(10.0, uniform(-3, 5))); };
    MipProblem p;
    const int n = pick(3, 8);
    std::vector<double> point(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        // The first column is an integer: every model is a MIP.
        const int type = j == 0 ? 1 : pick(0, 2);
        const double lo = type == 0 ? 0.0 : -pick(0, 4);
        const double up = type == 0 ? digits(uniform(1, 500)) : lo + pick(1, 12);
        p.AddCol(type == 0 ? VnlVarTypeCont : type == 1 ? VnlVarTypeInt : VnlVarTypeBin, VnlBndRa,
                 type == 2 ? 0.0 : lo, type == 2 ? 1.0 : up, wide());
        point[j] = type == 0 ? uniform(lo, up) : type == 1 ? pick(static_cast<int>(lo), static_cast<int>(up)) : pick(0, 1);
    }
    // Rows through or near a point of the box, so that most models are
    // feasible.
    const int m = pick(1, 5);
    for (int i = 0; i < m; ++i) {
        std::vector<std::pair<int32_t, double>> terms;
        double activity = 0;
        for (int j = 0; j < n; ++j) {
            if (pick(0, 2) == 0) continue;
            const double a = wide();
            terms.emplace_back(j, a);
            activity += a * point[j];
        }
        if (terms.empty()) continue;
        const int key = pick(0, 2);
        const double rhs = digits(activity + (key == 0 ? 0.0 : (key == 1 ? -1 : 1) * std::fabs(activity) * uniform(0, 0.3)));
        const int32_t r = key == 0 ? p.AddRow(VnlBndFx, rhs, rhs)
                          : key == 1 ? p.AddRow(VnlBndLo, rhs, kInf)
                                     : p.AddRow(VnlBndUp, -kInf, rhs);
        for (const auto& [j, a] : terms) p.Set(r, j, a);
    }
    const int only = pick(0, 2);
    for (int k = 0; k < only; ++k) {
        const double lo = -pick(0, 1);
        const double magnitude = pick(0, 1) ? std::pow(10.0, uniform(-6, -3)) : std::pow(10.0, uniform(3, 5));
        p.AddCol(VnlVarTypeInt, VnlBndRa, lo, lo + pick(1, 12), digits((pick(0, 1) ? 1 : -1) * magnitude));
    }
    p.maximise = pick(0, 1) != 0;
    return p;
}

// Whether CBC's optimal point of the file meets the problem's rows at
// 1e-6 (1 + |side|), as every point the solver returns must: CBC judges its
// rows in its own scaled units and once called optimal a point of integers
// alone that misses 0.00103465 x3 = 0.00103 by 4.7e-6, which no point meets
// at that tolerance. Its values of continuous columns are printed to eight
// digits, so a row is allowed the rounding of their terms besides.
bool PeerPointMeetsRows(const MipProblem& p, const std::string& file) {
    const PeerSolution cbc = RunCbcSolution(file);
    if (!cbc.result.optimal) return false;
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    for (const auto& [name, value] : cbc.values) {
        const int32_t j = std::stoi(name.substr(1));
        if (j >= 0 && j < p.n) x[static_cast<size_t>(j)] = value;
    }
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0), rounding(static_cast<size_t>(p.m), 0.0);
    for (const MipProblem::Entry& e : p.entries) {
        const auto j = static_cast<size_t>(e.col);
        if (p.colType[j] != VnlVarTypeCont) x[j] = std::round(x[j]);
        activity[static_cast<size_t>(e.row)] += e.a * x[j];
        if (p.colType[j] == VnlVarTypeCont) rounding[static_cast<size_t>(e.row)] += std::fabs(e.a * x[j]) * 1e-7;
    }
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto key = static_cast<uint8_t>(p.rowKey[k]);
        const double v = activity[k];
        if (HasLowerBound(key) && v < p.rowLo[k] - 1e-6 * (1 + std::fabs(p.rowLo[k])) - rounding[k]) return false;
        if (HasUpperBound(key) && v > p.rowUp[k] + 1e-6 * (1 + std::fabs(p.rowUp[k])) + rounding[k]) return false;
    }
    return true;
}

// Solves each model of the generator for seeds [first, last) and judges it
// against the optimum CBC and GLPK agree on: such a model is proved optimal
// at that value (1e-6 relative), so never infeasible; every incumbent meets
// the rows. A model where the solve disagrees with the peers is judged only
// if CBC's point meets the rows at the solver's tolerance. Returns how many
// models had a reference.
template <class Generator>
int32_t SweepAgainstPeers(Generator generate, uint32_t first, uint32_t last,
                          const std::vector<uint32_t>& knownOpen = {}) {
    char folder[] = "/tmp/mip-shapes-XXXXXX";
    if (!mkdtemp(folder)) return 0;
    const std::string file = std::string(folder) + "/model.lp";
    int32_t solved = 0;
    for (uint32_t seed = first; seed < last; ++seed) {
        const auto checks = [&] {
            const MipProblem p = generate(seed);
            WriteLp(p, file);
            // The reference is an optimum CBC and GLPK agree on: CBC's
            // preprocessing alone once ended 0.1 % short of a maximum both GLPK
            // and CBC without it reach.
            const PeerResult cbc = RunCbc(file);
            const PeerResult glpk = RunGlpsol(file, "--lp");
            const bool agreed =
                cbc.optimal && glpk.optimal && CloseRelative(cbc.objective, glpk.objective, 1e-6);
            MipSettings settings;
            settings.ints = {{VnlPrmIntMipMaxNodes, 200000},
                             {VnlPrmIntRandomSeed, static_cast<int32_t>(1 + seed % 16)}};
            const MipOutcome out = SolveMip(p, settings);
            const std::string what = "seed " + std::to_string(seed);
            EXPECT_EQ(out.code, 0) << what;
            EXPECT_EQ(IncumbentsMissingModel(p, out, 1e-6), "") << what;
            const bool matches =
                out.status == VnlSolStatOpt &&
                std::fabs(out.objective - cbc.objective) <= 1e-6 * std::max(1.0, std::fabs(cbc.objective));
            if (agreed && (matches || PeerPointMeetsRows(p, file))) {
                ++solved;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what << ": CBC's optimum " << cbc.objective;
                EXPECT_NEAR(out.objective, cbc.objective, 1e-6 * std::max(1.0, std::fabs(cbc.objective))) << what;
            }
        };
        if (tarvek::testing::isKnownOpen(knownOpen, seed))
            tarvek::testing::runKnownOpen("seed " + std::to_string(seed), checks);
        else
            checks();
    }
    std::remove(file.c_str());
    rmdir(folder);
    return solved;
}

TEST(MipModelShapesTest, IndicatorRowsMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    EXPECT_GT(SweepAgainstPeers(IndicatorMip, 1, 201), 80);
}

TEST(MipModelShapesTest, WideCoefficientsAndObjectiveOnlyIntegersMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    EXPECT_GT(SweepAgainstPeers(WideCoefficientMip, 1, 201), 120);
}

// Wide-coefficient models that once ended wrong, each for its own reason:
// a continuous column pinned to a range of 4e-7 by a row of 2350 x and fixed
// at one end, which left an integer beside it no feasible value (930, 2437,
// 2544); costs that came back from substitutions through entries of 0.003
// beside 32703 with the round-off of 5e11 and failed the postsolve's check
// (1518, 1670); an infeasible relaxation whose duals ran past 1e8, whose
// residuals no absolute tolerance passed, so that its ray was never tried
// (679); a column doubleton eliminated through its entry of 0.135 beside one
// of 80840, which left entries of 1.7e10 and an LP no factor solved (2994);
// rows of large entries and small sides scaled down so far that the
// primal tolerance in their units allowed a hundred times what their sides
// do, and an optimum was returned on points that missed them by 0.005
// (4301, 4522, 7592); an equation whose columns were all fixed, left with
// 1.3e-5 of round-off as its side, read as a miss of a side of 0 (17792),
// and one left with 0.01 x = 1.8e-4 on an integer x, which no integer met
// at the rounding margin but x = 0 meets at the row's own tolerance
// (14705); a column fixed by its bounds, not yet taken out of its rows,
// taken for a duplicate column and an internal error (8626, 13554); a
// continuous column made an implied integer by a factor that took its cost
// below the dual tolerance, which the LP then read as zero, and an optimum
// 0.16 % short was claimed (3617, 12055, 13122).
TEST(MipModelShapesTest, WideCoefficientModelsThatMetTheTolerancesHeadOnMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    int32_t solved = 0;
    for (const uint32_t seed : {930u, 2437u, 2544u, 1518u, 1670u, 679u, 2994u, 4301u, 4522u, 7592u, 17792u, 14705u,
                                8626u, 13554u, 3617u, 12055u, 13122u})
        solved += SweepAgainstPeers(WideCoefficientMip, seed, seed + 1);
    EXPECT_EQ(solved, 10);
}

// ---- Set systems with duplicated columns, against CBC and GLPK ------------

// Set partitioning, covering and packing rows over binaries (a planted
// partition keeps most models feasible), with columns stated again: copies
// of equal cost, of a cost apart by 1e-13 (merged), 1e-9 (within the dual
// tolerance), 2e-6 (just past it) or 0.5; copies made general integers in
// [0, 2], [0, 3] or [-1, 1]; negated copies with the negated cost; copies
// scaled by 2; several copies of one column. Costs are small integers or
// scaled by 1e5 beside costs of 1e-3; now and then a copy is a continuous
// column, or a general integer without an upper bound whose cost makes the
// model unbounded, or a row asks for more than the columns can give.
MipProblem DuplicateColumnSetMip(uint32_t seed) {
    std::mt19937 rng(seed * 2654435761u + 40503u);
    const auto pick = [&](int a, int b) { return a + static_cast<int>(rng() % static_cast<uint32_t>(b - a + 1)); };
    MipProblem p;
    p.maximise = pick(0, 3) == 0;
    const int m = pick(3, 8);
    std::vector<int> kinds(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const int k = pick(0, 9);
        kinds[static_cast<size_t>(i)] = k < 6 ? 0 : k < 8 ? 1 : 2;  // partitioning, covering, packing
        if (kinds[static_cast<size_t>(i)] == 0) p.AddRow(VnlBndFx, 1, 1);
        if (kinds[static_cast<size_t>(i)] == 1) p.AddRow(VnlBndLo, 1, kInf);
        if (kinds[static_cast<size_t>(i)] == 2) p.AddRow(VnlBndUp, -kInf, 1);
    }
    // Costs of 1e-3 come only beside those of 1e5: alone they would lie
    // within the dual tolerance, where a column on an open ray proves
    // nothing unbounded.
    const double scale = pick(0, 4) == 0 ? 1e5 : 1.0;
    const auto cost = [&] {
        const double c = pick(1, 20) * scale;
        return scale > 1.0 && pick(0, 9) == 0 ? c * 1e-8 : c;
    };
    std::vector<std::vector<int32_t>> support;
    const auto addColumn = [&](const std::vector<int32_t>& rows, double a, int32_t type, int32_t key, double lo,
                               double up, double c) {
        const int32_t j = p.AddCol(type, key, lo, up, p.maximise ? -c : c);
        for (int32_t i : rows) p.Set(i, j, a);
        support.push_back(rows);
        return j;
    };
    // A planted partition of the rows, then random columns.
    std::vector<int32_t> order(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < m;) {
        const int size = std::min(m - i, pick(1, 3));
        addColumn(std::vector<int32_t>(order.begin() + i, order.begin() + i + size), 1, VnlVarTypeBin, VnlBndRa, 0,
                  1, cost());
        i += size;
    }
    const int extra = pick(3, 10);
    for (int k = 0; k < extra; ++k) {
        std::vector<int32_t> rows;
        for (int i = 0; i < m; ++i)
            if (pick(0, 2) == 0) rows.push_back(i);
        if (rows.empty()) rows.push_back(pick(0, m - 1));
        addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, cost());
    }
    // The copies.
    const int base = p.n;
    const int copies = pick(2, 8);
    for (int k = 0; k < copies; ++k) {
        const int32_t j = pick(0, base - 1);
        const std::vector<int32_t> rows = support[static_cast<size_t>(j)];
        const double c = p.maximise ? -p.cost[static_cast<size_t>(j)] : p.cost[static_cast<size_t>(j)];
        switch (pick(0, 11)) {
            case 0:
            case 1:
                addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c);
                break;
            case 2:
                addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c + 1e-13 * std::max(1.0, c));
                break;
            case 3:
                addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c + (pick(0, 1) ? 1e-9 : -1e-9));
                break;
            case 4:
                addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c + (pick(0, 1) ? 2e-6 : -2e-6));
                break;
            case 5:
                addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c + 0.5);
                break;
            case 6: {
                const int kind = pick(0, 2);
                addColumn(rows, 1, VnlVarTypeInt, VnlBndRa, kind == 2 ? -1 : 0, kind == 0 ? 2 : kind == 1 ? 3 : 1, c);
                break;
            }
            case 7:
                addColumn(rows, -1, VnlVarTypeBin, VnlBndRa, 0, 1, -c);
                break;
            case 8:
                addColumn(rows, 2, VnlVarTypeBin, VnlBndRa, 0, 1, 2 * c);
                break;
            case 9:
                for (int t = pick(2, 3); t > 0; --t) addColumn(rows, 1, VnlVarTypeBin, VnlBndRa, 0, 1, c);
                break;
            case 10:
                addColumn(rows, 1, VnlVarTypeCont, VnlBndRa, 0, 1, c);
                break;
            case 11: {
                // Without an upper bound on the covering rows alone, and a
                // cost that pays for growing, the model is unbounded.
                std::vector<int32_t> covering;
                for (int32_t i : rows)
                    if (kinds[static_cast<size_t>(i)] == 1) covering.push_back(i);
                addColumn(covering.empty() ? rows : covering, 1, VnlVarTypeInt, VnlBndLo, 0, kInf,
                          pick(0, 2) ? -c : c);
                break;
            }
        }
    }
    // Now and then a row no column set can meet.
    if (pick(0, 11) == 0) {
        const int32_t r = p.AddRow(VnlBndLo, p.n + 1.0, kInf);
        for (int32_t j = 0; j < std::min(p.n, 3); ++j) p.Set(r, j, 1);
    }
    return p;
}

struct VerdictCounts {
    int32_t optimal = 0, infeasible = 0, unbounded = 0;
};

// Solves each model of the generator for seeds [first, last) and judges it
// against what CBC and GLPK agree on: their optimum (1e-6 relative) is
// proved at that value, a model both find infeasible is never given a
// solution, an unbounded one never proved optimal or infeasible; every
// incumbent meets the rows.
template <class Generator>
VerdictCounts SweepVerdictsAgainstPeers(Generator generate, uint32_t first, uint32_t last) {
    char folder[] = "/tmp/mip-shapes-XXXXXX";
    VerdictCounts counts;
    if (!mkdtemp(folder)) return counts;
    const std::string file = std::string(folder) + "/model.lp";
    const std::string feasibility = std::string(folder) + "/feasibility.lp";
    for (uint32_t seed = first; seed < last; ++seed) {
        const MipProblem p = generate(seed);
        WriteLp(p, file);
        WriteLp(p, feasibility, false);
        const PeerVerdict verdict = JudgeByPeers(file, feasibility);
        MipSettings settings;
        settings.ints = {{VnlPrmIntMipMaxNodes, 200000}, {VnlPrmIntRandomSeed, static_cast<int32_t>(1 + seed % 16)}};
        const MipOutcome out = SolveMip(p, settings);
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_EQ(out.code, 0) << what;
        EXPECT_EQ(IncumbentsMissingModel(p, out, 1e-6), "") << what;
        switch (verdict.kind) {
            case PeerVerdict::Optimal:
                ++counts.optimal;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what << ": the peers' optimum " << verdict.objective;
                EXPECT_NEAR(out.objective, verdict.objective, 1e-6 * std::max(1.0, std::fabs(verdict.objective)))
                    << what;
                break;
            case PeerVerdict::Infeasible:
                ++counts.infeasible;
                EXPECT_TRUE(out.status == VnlSolStatIntInf || out.status == VnlSolStatPrimInf ||
                            out.status == VnlSolStatIntUnBndInf)
                    << what << ": status " << out.status;
                break;
            case PeerVerdict::Unbounded:
                ++counts.unbounded;
                EXPECT_TRUE(out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf ||
                            out.status == VnlSolStatIntFeas)
                    << what << ": status " << out.status;
                break;
            case PeerVerdict::Undecided:
                break;
        }
    }
    std::remove(file.c_str());
    std::remove(feasibility.c_str());
    rmdir(folder);
    return counts;
}

TEST(MipModelShapesTest, SetSystemsWithDuplicatedColumnsMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const VerdictCounts c = SweepVerdictsAgainstPeers(DuplicateColumnSetMip, 1, 301);
    std::printf("optimal %d, infeasible %d, unbounded %d\n", c.optimal, c.infeasible, c.unbounded);
    EXPECT_GT(c.optimal, 150);
    EXPECT_GT(c.infeasible, 10);
    EXPECT_GT(c.unbounded, 5);
}

TEST(MipModelShapesLongTest, SetSystemsWithDuplicatedColumnsMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const VerdictCounts c = SweepVerdictsAgainstPeers(DuplicateColumnSetMip, 301, 3301);
    std::printf("optimal %d, infeasible %d, unbounded %d\n", c.optimal, c.infeasible, c.unbounded);
    EXPECT_GT(c.optimal, 1500);
    EXPECT_GT(c.infeasible, 100);
    EXPECT_GT(c.unbounded, 50);
}

// The long sweep in three parts, each well inside a test's time limit.
class MipModelShapesWideLongTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MipModelShapesWideLongTest, WideCoefficientsAndObjectiveOnlyIntegersMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    // Seeds whose fault is known and not yet mended (see KnownOpenFaults.h).
    EXPECT_GT(SweepAgainstPeers(WideCoefficientMip, GetParam(), GetParam() + 1000, {1074}), 600);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MipModelShapesWideLongTest, ::testing::Values(201u, 1201u, 2201u));

TEST(MipModelShapesLongTest, IndicatorRowsMatchThePeers) {
    if (!PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    EXPECT_GT(SweepAgainstPeers(IndicatorMip, 201, 3201), 1200);
}




}  // namespace
}  // namespace mipsolver::test
