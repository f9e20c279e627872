// The solve with the LP/MIP task ("global") against CBC and GLPK on random
// MIPs of the shapes that break a solver's assumptions (SweepMip.h), each
// given three ways: to the tarvek program as an LP file and as an MPS file,
// and built through the flat interface as sums of products compared with
// constants, the close's patterns on. Judged against the peers' verdict:
// OPTIMAL is the optimum (within 1e-5, relative), a FEASIBLE point lies no
// farther past it than its misses of the rows, within their tolerance, buy,
// INCONSISTENT means no solution, an unbounded model is never OPTIMAL or
// INCONSISTENT, and every solution returned is finite and meets its rows
// and bounds.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/KnownOpenFaults.h"
#include "PeerSolvers.h"
#include "ProgramRunner.h"
#include "SweepMip.h"
#include "api/qzapi.h"

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;
using mipsolver::test::JudgeByPeers;
using mipsolver::test::MakeSweepMip;
using mipsolver::test::MipShape;
using mipsolver::test::MipShapeName;
using mipsolver::test::PeerVerdict;
using mipsolver::test::SweepMip;

// Enough for the task to prove any of these models; a model it leaves open
// (an unbounded one) ends here, in a fraction of a second.
constexpr int kIterationLimit = 300000;
// Only a guard against a hang: every solve ends by its proof or its
// iteration limit long before.
constexpr int kTimeGuard = 60;

// What one way of solving a model ended with.
struct Outcome {
    int status = -1;  // QZ_STATUS_*, -1 when the run failed
    double objective = NAN;
    std::vector<double> x;
    std::string failure;  // why the run gave no outcome
};

int statusOfWord(const std::string& word) {
    if (word == "optimal") return QZ_STATUS_OPTIMAL;
    if (word == "feasible") return QZ_STATUS_FEASIBLE;
    if (word == "infeasible") return QZ_STATUS_INFEASIBLE;
    if (word == "inconsistent") return QZ_STATUS_INCONSISTENT;
    return -1;
}

// Reads a solution file: its status, its one objective and the decisions by
// name ("x7"). A value the writer gives as "inf" or "nan" reads as such.
Outcome readSolutionFile(const fs::path& file, int32_t n) {
    Outcome out;
    std::ifstream in(file);
    std::string line, section;
    out.x.assign(static_cast<size_t>(n), NAN);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            section = line;
            continue;
        }
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (section == "status") {
            out.status = statusOfWord(first);
        } else if (section == "objectives") {
            out.objective = std::strtod((second.empty() ? first : second).c_str(), nullptr);
        } else if (section == "decisions" && first.size() > 1 && first[0] == 'x') {
            const int32_t j = std::atoi(first.c_str() + 1);
            if (j >= 0 && j < n) out.x[static_cast<size_t>(j)] = std::strtod(second.c_str(), nullptr);
        }
    }
    if (out.status < 0) out.failure = "no status in the solution file";
    return out;
}

Outcome solveProgram(const SweepMip& m, const fs::path& dir, const std::string& file, int searchSeed) {
    const fs::path sol = dir / (file + ".sol");
    fs::remove(sol);
    const ProgramRun run = runProgram({file, "qzAdvancedParams=useAdvancedFormats:1,global:1", "qzNbThreads=1",
                                       "qzSeed=" + std::to_string(searchSeed),
                                       "qzIterationLimit=" + std::to_string(kIterationLimit),
                                       "qzTimeLimit=" + std::to_string(kTimeGuard), "qzSolutionFile=" + sol.string()},
                                      dir.string());
    if (run.exitCode != 0) {
        Outcome out;
        out.failure = "exit code " + std::to_string(run.exitCode) + ": " + run.err;
        return out;
    }
    return readSolutionFile(sol, m.n());
}

std::vector<std::string>* errorSink = nullptr;

Outcome solveFlat(const SweepMip& m, int searchSeed) {
    Outcome out;
    std::vector<std::string> errors;
    errorSink = &errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const auto dc = [&](double v) { return qz_create_double_constant(s, v); };
    const auto ic = [&](int64_t v) { return qz_create_int_constant(s, v); };
    std::vector<int> x(static_cast<size_t>(m.n()));
    for (int32_t j = 0; j < m.n(); ++j) {
        const SweepMip::Column& c = m.columns[j];
        if (c.type == SweepMip::Binary) {
            x[j] = qz_create_expression(s, QZ_OP_BOOL);
        } else if (c.type == SweepMip::Integer) {
            x[j] = qz_create_expression(s, QZ_OP_INT);
            qz_expr_add_operand(s, x[j], ic(std::isinf(c.lower) ? LLONG_MIN + 1 : static_cast<int64_t>(c.lower)));
            qz_expr_add_operand(s, x[j], ic(std::isinf(c.upper) ? LLONG_MAX : static_cast<int64_t>(c.upper)));
        } else {
            // The flat interface takes no infinite constant: a user states a
            // missing bound as the largest double.
            constexpr double kHuge = std::numeric_limits<double>::max();
            x[j] = qz_create_expression(s, QZ_OP_FLOAT);
            qz_expr_add_operand(s, x[j], dc(std::isinf(c.lower) ? -kHuge : c.lower));
            qz_expr_add_operand(s, x[j], dc(std::isinf(c.upper) ? kHuge : c.upper));
        }
    }
    const auto linear = [&](const std::vector<int32_t>& columns, const std::vector<double>& values) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (values[k] == 0.0) continue;
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, dc(values[k]));
            qz_expr_add_operand(s, t, x[columns[k]]);
            qz_expr_add_operand(s, e, t);
        }
        return e;
    };
    for (const SweepMip::Row& row : m.rows) {
        const QzOperator op = row.sense == SweepMip::Leq ? QZ_OP_LEQ : row.sense == SweepMip::Geq ? QZ_OP_GEQ : QZ_OP_EQ;
        const int c = qz_create_expression(s, op);
        qz_expr_add_operand(s, c, linear(row.columns, row.values));
        qz_expr_add_operand(s, c, dc(row.rhs));
        qz_add_constraint(s, c);
    }
    std::vector<int32_t> all;
    std::vector<double> costs;
    for (int32_t j = 0; j < m.n(); ++j) {
        all.push_back(j);
        costs.push_back(m.columns[j].cost);
    }
    const int objective = linear(all, costs);
    // A constant term keeps the objective a sum when every cost is 0.
    qz_expr_add_operand(s, objective, dc(0.0));
    qz_add_objective(s, objective, m.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, searchSeed);
    const int phase = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, phase, kIterationLimit);
    qz_phase_set_time_limit(s, phase, kTimeGuard);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    out.x.assign(static_cast<size_t>(m.n()), NAN);
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (int32_t j = 0; j < m.n(); ++j)
            out.x[j] = m.columns[j].type == SweepMip::Continuous ? qz_expr_get_double_value(s, x[j])
                                                                   : static_cast<double>(qz_expr_get_int_value(s, x[j]));
    }
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    if (!errors.empty()) {
        out.status = -1;
        out.failure = errors.front();
    }
    return out;
}

struct Tally {
    int optimal = 0, infeasible = 0, unbounded = 0, undecided = 0;
    int proved = 0, provedInconsistent = 0, solves = 0;
};

// The peers' optimum of m with each row loosened by as much as x misses it
// (SweepMip::rowsLoosenedTo), solved in dir; NaN when they find none.
double loosenedOptimum(const SweepMip& m, const std::vector<double>& x, const fs::path& dir, std::string& output) {
    const SweepMip loosened = m.rowsLoosenedTo(x);
    std::ofstream(dir / "loosened.lp") << loosened.lp();
    std::ofstream(dir / "loosened-feasibility.lp") << loosened.lp(false);
    const PeerVerdict v = JudgeByPeers((dir / "loosened.lp").string(), (dir / "loosened-feasibility.lp").string());
    output = v.output;
    return v.kind == PeerVerdict::Optimal ? v.objective : NAN;
}

// Judges one way's outcome against the verdict, solving in dir what it
// needs solved; every fault is an EXPECT naming the model.
void judge(const SweepMip& m, const PeerVerdict& verdict, const Outcome& out, const std::string& what,
           const fs::path& dir, Tally& tally) {
    ++tally.solves;
    ASSERT_GE(out.status, 0) << what << ": " << out.failure;
    const bool solved = out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL;
    if (solved) {
        ASSERT_TRUE(std::isfinite(out.objective)) << what << ": the objective is " << out.objective;
        const std::string miss = m.miss(out.x);
        EXPECT_TRUE(miss.empty()) << what << ": the solution misses: " << miss;
        if (miss.empty()) {
            double size = 0.0;
            for (int32_t j = 0; j < m.n(); ++j) size += std::fabs(m.columns[j].cost * out.x[j]);
            EXPECT_NEAR(out.objective, m.objective(out.x), 1e-6 * (1.0 + size)) << what << ": the objective's value";
        }
    }
    switch (verdict.kind) {
        case PeerVerdict::Optimal: {
            const double tolerance = 1e-5 * std::max(1.0, std::fabs(verdict.objective));
            EXPECT_NE(out.status, QZ_STATUS_INCONSISTENT) << what << ": the peers' optimum is " << verdict.objective;
            if (out.status == QZ_STATUS_OPTIMAL) {
                ++tally.proved;
                EXPECT_NEAR(out.objective, verdict.objective, tolerance) << what << ": OPTIMAL off the peers' optimum";
            } else if (out.status == QZ_STATUS_FEASIBLE) {
                const double beyond = m.maximise ? out.objective - verdict.objective : verdict.objective - out.objective;
                // A point that meets its rows only within their tolerance
                // gains objective past the exact optimum (1.2e-4 short on a
                // row, through a coefficient of 1.25 and a cost of 4, is
                // 3.9e-4): as much as its misses of the rows buy, and no more.
                // A point that meets its columns exactly and claims no more
                // than its own objective is a point of that loosened model:
                // its optimum, however a peer fares on it (GLPK put one with
                // 1e-7 beside 1e7 in a row at 35574 where the point has
                // 19132), is then no worse than the point.
                const double own = m.objective(out.x);
                const double pastOwn = m.maximise ? out.objective - own : own - out.objective;
                const bool witness =
                    m.meetsColumnsExactly(out.x) && pastOwn <= 1e-5 * std::max(1.0, std::fabs(own));
                if (beyond > tolerance && !witness) {
                    std::string output;
                    const double loosened = loosenedOptimum(m, out.x, dir, output);
                    const double past = m.maximise ? out.objective - loosened : loosened - out.objective;
                    EXPECT_LE(past, 1e-5 * std::max(1.0, std::fabs(loosened)))
                        << what << ": a point past the peers' optimum " << verdict.objective << " and past their optimum "
                        << loosened << " with its rows loosened by as much as the point misses them\n"
                        << output;
                }
            }
            break;
        }
        case PeerVerdict::Infeasible:
            EXPECT_FALSE(solved) << what << ": a solution of an infeasible model";
            tally.provedInconsistent += out.status == QZ_STATUS_INCONSISTENT;
            break;
        case PeerVerdict::Unbounded:
            EXPECT_NE(out.status, QZ_STATUS_OPTIMAL) << what << ": OPTIMAL on an unbounded model";
            EXPECT_NE(out.status, QZ_STATUS_INCONSISTENT) << what << ": INCONSISTENT on an unbounded model";
            break;
        case PeerVerdict::Undecided:
            break;
    }
}

// The search seeds each model is solved under: one, and several where the
// faults a shape finds showed under some search seeds only (a wrong proof
// from a tiny coefficient beside huge ones on 9 seeds in 20).
std::vector<int> searchSeeds(MipShape shape) {
    if (shape == MipShape::TinyBesideHuge) return {0, 1, 2};
    return {0};
}

// Seeds whose fault is known and not yet mended (see KnownOpenFaults.h).
std::vector<uint32_t> knownOpenSeeds(MipShape shape) {
    switch (shape) {
        // Made infeasible by 0.001 on a row of terms near 6750: within the
        // search's own comparison of floats, which holds the point feasible.
        case MipShape::Infeasible: return {1186};
        default: return {};
    }
}

Tally sweep(MipShape shape, uint32_t first, uint32_t last) {
    Tally tally;
    char pattern[] = "/tmp/tarvek-shaped-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return tally;
    }
    const fs::path dir(made);
    for (uint32_t seed = first; seed < last; ++seed) {
        const SweepMip m = MakeSweepMip(shape, seed);
        std::ofstream(dir / "model.lp") << m.lp();
        std::ofstream(dir / "model.mps") << m.mps();
        std::ofstream(dir / "feasibility.lp") << m.lp(false);
        const PeerVerdict verdict = JudgeByPeers((dir / "model.lp").string(), (dir / "feasibility.lp").string());
        switch (verdict.kind) {
            case PeerVerdict::Optimal: ++tally.optimal; break;
            case PeerVerdict::Infeasible: ++tally.infeasible; break;
            case PeerVerdict::Unbounded: ++tally.unbounded; break;
            case PeerVerdict::Undecided: ++tally.undecided; break;
        }
        const std::string model = m.shape + " seed " + std::to_string(seed);
        // Every failure below prints the model it was found on.
        SCOPED_TRACE("the model:\n" + m.lp());
        const auto checks = [&] {
            for (const int searchSeed : searchSeeds(shape)) {
                const std::string under = searchSeed == 0 ? "" : " under search seed " + std::to_string(searchSeed);
                judge(m, verdict, solveProgram(m, dir, "model.lp", searchSeed), model + " as an LP file" + under, dir,
                      tally);
                judge(m, verdict, solveProgram(m, dir, "model.mps", searchSeed), model + " as an MPS file" + under,
                      dir, tally);
                judge(m, verdict, solveFlat(m, searchSeed), model + " through the flat interface" + under, dir,
                      tally);
            }
        };
        if (tarvek::testing::isKnownOpen(knownOpenSeeds(shape), seed))
            tarvek::testing::runKnownOpen(model, checks);
        else
            checks();
    }
    // A single seed's files stay for a look at them.
    if (std::getenv("TARVEK_SHAPED_SEED") == nullptr) fs::remove_all(dir);
    else std::printf("the model's files are in %s\n", dir.c_str());
    return tally;
}

// The judge on hand-made outcomes of one model whose optimum, -1, needs
// x1 = 0.25 exactly (8 x0 + 1.25 x1 = 72.3125 with x0 = 9, cost -4 on x1):
// it lets a point lie past the optimum by what its misses of the rows buy
// within their tolerance, and catches one past it by more.
TEST(SweepMipJudgeTest, APointPastTheOptimumByWhatItsRowMissesBuy) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "CBC or GLPK missing";
    SweepMip m;
    m.shape = "judged";
    m.maximise = true;
    m.columns = {{SweepMip::Integer, 9.0, 9.0, 0.0},
                 {SweepMip::Continuous, -3.0, 5.0, -4.0},
                 // A cost large beside the optimum, on a column a bound
                 // holds: 1e-6 past that bound is worth 1e-3.
                 {SweepMip::Continuous, 0.0, 1.0, 1000.0},
                 {SweepMip::Continuous, 1.0, 1.0, -1000.0}};
    m.rows = {{{0, 1}, {8.0, 1.25}, SweepMip::Eq, 72.3125}};
    char pattern[] = "/tmp/tarvek-judged-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir(pattern);
    std::ofstream(dir / "model.lp") << m.lp();
    std::ofstream(dir / "feasibility.lp") << m.lp(false);
    const PeerVerdict verdict = JudgeByPeers((dir / "model.lp").string(), (dir / "feasibility.lp").string());
    ASSERT_EQ(verdict.kind, PeerVerdict::Optimal) << verdict.output;
    ASSERT_NEAR(verdict.objective, -1.0, 1e-9);
    struct Case {
        const char* what;
        std::vector<double> x;
        double claimed;  // the objective the outcome reports, NaN: the point's own
        bool caught;
    };
    const std::vector<Case> cases = {
        // 1.2e-4 short on the row, within its tolerance of 1.46e-4: 3.9e-4
        // past the optimum (what the search held on an equality sweep).
        {"a point that meets its row within the tolerance", {9.0, 0.2499023437494543, 1.0, 1.0}, NAN, false},
        {"the optimum", {9.0, 0.25, 1.0, 1.0}, NAN, false},
        // 3.75e-4 short on the row.
        {"a point that misses its row", {9.0, 0.2497, 1.0, 1.0}, NAN, true},
        // Within the room miss() gives the bound (2e-6), but no miss of a
        // row buys the 1.5e-3 its cost brings.
        {"a point past a bound", {9.0, 0.25, 1.0 + 1.5e-6, 1.0}, NAN, true},
        {"an objective past its point's", {9.0, 0.25, 1.0, 1.0}, -1.0 + 1e-3, true},
        // 5e-4 more than the row's miss buys, within the check of the
        // objective against its point (2e-3 on terms of 2001).
        {"an objective past what its point's miss buys", {9.0, 0.2499023437494543, 1.0, 1.0}, -1.0 + 3.90625e-4 + 5e-4,
         true},
    };
    for (const Case& c : cases) {
        Outcome out;
        out.status = QZ_STATUS_FEASIBLE;
        out.x = c.x;
        out.objective = std::isnan(c.claimed) ? m.objective(c.x) : c.claimed;
        Tally tally;
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            judge(m, verdict, out, c.what, dir, tally);
        }
        EXPECT_EQ(failures.size() > 0, c.caught)
            << c.what << (failures.size() > 0 ? std::string(": ") + failures.GetTestPartResult(0).summary() : "");
    }
    fs::remove_all(dir);
}

class SweepMipDifferentialTest : public ::testing::TestWithParam<MipShape> {};

void runSweep(MipShape shape, uint32_t first, uint32_t last) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "CBC or GLPK missing";
    // TARVEK_SHAPED_SEED=N runs that seed alone, to look at one failure
    // (N-M: the seeds N to M).
    if (const char* one = std::getenv("TARVEK_SHAPED_SEED")) {
        char* end = nullptr;
        first = static_cast<uint32_t>(std::strtoul(one, &end, 10));
        last = (*end == '-' ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : first) + 1;
    }
    const Tally t = sweep(shape, first, last);
    std::printf("%s: optimal %d (proved %d of %d solves), infeasible %d (proved %d), unbounded %d, undecided %d\n",
                MipShapeName(shape), t.optimal, t.proved, 3 * static_cast<int>(searchSeeds(shape).size()) * t.optimal,
                t.infeasible, t.provedInconsistent, t.unbounded, t.undecided);
    // The peers decide most models, so the sweep judges what it means to.
    EXPECT_LE(t.undecided * 5, static_cast<int>(last - first) + 1) << "too many models the peers leave undecided";
}

// 200 seeds a shape; under the sanitizers, whose solves are several times
// slower, the first 40 of them (the long suite, left out there, takes the rest).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kRegularSeeds = 40;
#else
constexpr uint32_t kRegularSeeds = 200;
#endif

TEST_P(SweepMipDifferentialTest, VerdictsMatchThePeers) { runSweep(GetParam(), 1, 1 + kRegularSeeds); }

const std::vector<MipShape> kShapes = {
    MipShape::Equalities,       MipShape::BigM,         MipShape::SetSystems,
    MipShape::NegativeKnapsack, MipShape::HalfContinuous, MipShape::WideCoefficients,
    MipShape::FreeIntegers,     MipShape::DerivedRows,  MipShape::ObjectiveOnlyIntegers,
    MipShape::Infeasible,       MipShape::Unbounded,      MipShape::TinyBesideHuge,
};

std::string shapeName(const ::testing::TestParamInfo<MipShape>& info) { return MipShapeName(info.param); }

INSTANTIATE_TEST_SUITE_P(Shapes, SweepMipDifferentialTest, ::testing::ValuesIn(kShapes), shapeName);

// Seeds 201 to 2200, in quarters of 500 seeds a test, each within a test's
// time however slow its shape.
class SweepMipDifferentialLongTest : public ::testing::TestWithParam<std::tuple<MipShape, uint32_t>> {};

TEST_P(SweepMipDifferentialLongTest, VerdictsMatchThePeers) {
    const uint32_t first = std::get<1>(GetParam());
    runSweep(std::get<0>(GetParam()), first, first + 500);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SweepMipDifferentialLongTest,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Values(201u, 701u, 1201u, 1701u)),
                         [](const ::testing::TestParamInfo<std::tuple<MipShape, uint32_t>>& info) {
                             return std::string(MipShapeName(std::get<0>(info.param))) + "From" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tarvek::program
