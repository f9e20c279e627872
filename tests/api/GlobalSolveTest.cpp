// The "global" solve: the LP/MIP task runs beside the search, its solution
// is read back, its proven bound tightens the objective's bound and the phase
// ends once that bound is attained. The LP/MIP solver's optimize is answered
// here with the optimum worked out by hand.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/ConfinedWrites.h"
#include "ApiTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "matrix/Matrix.h"
#include "model/OptimizeDriver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "search/LpBuilder.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"
#include "solution/MipSolution.h"

namespace tarvek {
namespace {

// Answers the LP/MIP solver's optimize with the given values of decisions
// (expressions of s), written into the columns the relaxation gave them;
// every other column follows from the equality rows that define it.
void answerAt(mipsolver::OptimizeDriver& d, BSolver* s, const std::vector<std::pair<int, double>>& decisions) {
    MipThreadEnv& env = *s->mipThreadEnv();
    const TransformedModel& kernel = *s->model().transformedModel();
    const int32_t n = d.numColumns;
    std::vector<double> value(static_cast<size_t>(n), 0.0);
    std::vector<bool> known(static_cast<size_t>(n), false);
    for (const auto& [e, v] : decisions) {
        // A decision the close fixed has no node, and no column.
        if (kernel.nodeOfExpression[e] < 0) continue;
        const int32_t c = env.lpBuilder->columnOf(static_cast<uint32_t>(kernel.nodeOfExpression[e]));
        if (c < 0) {
            d.returnCode = mipsolver::VnlRetPosBug;
            return;
        }
        value[c] = v;
        known[c] = true;
    }
    for (int32_t pass = 0; pass < n; ++pass) {
        for (int32_t i = 0; i < d.numRows; ++i) {
            double rest = d.rowData->GetLowerBounds()[i];
            int32_t unknown = -1, unknowns = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double a = d.matrix->GetCoefficient(i, j);
                if (a == 0.0) continue;
                if (known[j]) {
                    rest -= a * value[j];
                } else {
                    unknown = j;
                    ++unknowns;
                }
            }
            if (unknowns != 1) continue;
            value[unknown] = rest / d.matrix->GetCoefficient(i, unknown);
            known[unknown] = true;
        }
    }
    for (int32_t j = 0; j < n; ++j) d.solution->GetXx()[j] = value[j];
    d.solution->SetStatus(mipsolver::VnlSolStatOpt);
    d.returnCode = mipsolver::VnlRetOk;
}

// Minimise x + y, x and y floats in [0, 10], x + 2y >= 4, 3x + y >= 7: the
// vertices (0, 7), (2, 1) and (4, 0) give 7, 3 and 4; the optimum is 3 at
// (2, 1), which interval reasoning alone does not find.
struct TwoRows {
    BSolver* s = qz_create_solver();
    int x = -1, y = -1, objective = -1;

    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }

    TwoRows() {
        qz_set_verbosity(s, 0);
        x = make(QZ_OP_FLOAT, {dc(0.0), dc(10.0)});
        y = make(QZ_OP_FLOAT, {dc(0.0), dc(10.0)});
        qz_add_constraint(s, make(QZ_OP_GEQ, {make(QZ_OP_SUM, {x, make(QZ_OP_PROD, {dc(2.0), y})}), dc(4.0)}));
        qz_add_constraint(s, make(QZ_OP_GEQ, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(3.0), x}), y}), dc(7.0)}));
        objective = make(QZ_OP_SUM, {x, y});
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        // The script below answers every LP solved in the process: the
        // search's own simplex and sub-MIP moves are off, so that it answers
        // the task's.
        qz_set_advanced_param(s, "moveFloatSimplexEnabled", 0);
        qz_set_advanced_param(s, "moveFloatFullSimplexEnabled", 0);
        qz_set_advanced_param(s, "moveSubMipEnabled", 0);
        qz_close(s);
    }
    ~TwoRows() {
        mipsolver::OptimizeDriver::SetScript(nullptr, nullptr);
        qz_delete_solver(s);
    }

    // The LP optimum, written into the columns the relaxation gave x and y.
    static void answer(mipsolver::OptimizeDriver& d, bool, void* self) {
        auto* t = static_cast<TwoRows*>(self);
        ++t->solves;
        answerAt(d, t->s, {{t->x, t->answerX}, {t->y, t->answerY}});
    }

    std::atomic<int> solves{0};
    // The point the script answers with as the optimum.
    double answerX = 2.0, answerY = 1.0;
};

TEST(GlobalSolveTest, TheRelaxationsOptimumIsTakenAndEndsThePhaseAsOptimal) {
    TwoRows m;
    mipsolver::OptimizeDriver::SetScript(&TwoRows::answer, &m);
    qz_set_advanced_param(m.s, "global", 1);
    qz_set_nb_threads(m.s, 2);
    qz_set_seed(m.s, 3);
    // Without the task's bound the search would run to the time limit.
    const int p = qz_add_phase(m.s);
    qz_phase_set_time_limit(m.s, p, 20);
    qz_solve(m.s);
    EXPECT_EQ(m.solves.load(), 1);
    ASSERT_NE(m.s->mipThreadEnv(), nullptr);
    EXPECT_TRUE(m.s->mipThreadEnv()->task->isBoundValid());
    // The search may end a little below 3 within the constraints' tolerance.
    EXPECT_NEAR(qz_expr_get_double_value(m.s, m.objective), 3.0, 1e-5);
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_LT(qz_stats_get_running_time(m.s, p), 20);
}

// A proof the optimum lies past: the script answers a feasible point that
// is no optimum, (4, 0) at 4 or (2.0001, 1) at 3.0001, as the optimum of the
// exact relaxation. The search starts at (2, 1), at 3, which meets both
// rows exactly. The task's read-back attained the bound it proved and was
// the answer, OPTIMAL at 4 or at 3.0001. A search solution strictly better
// than the read-back that meets every row exactly is never dropped: 3 at
// 25% past the proof refutes it (FEASIBLE, the proof bounds nothing), and 3
// within 1e-4 of it reaches the bound (OPTIMAL).
TEST(GlobalSolveTest, AStartBetterThanTheTasksProofThatMeetsItsRowsExactlyIsKept) {
    const struct {
        double x, y;
        QzSolutionStatus status;
    } cases[] = {{4.0, 0.0, QZ_STATUS_FEASIBLE}, {2.0001, 1.0, QZ_STATUS_OPTIMAL}};
    for (const auto& c : cases) {
        TwoRows m;
        m.answerX = c.x;
        m.answerY = c.y;
        mipsolver::OptimizeDriver::SetScript(&TwoRows::answer, &m);
        qz_set_advanced_param(m.s, "global", 1);
        qz_set_nb_threads(m.s, 1);
        qz_set_seed(m.s, 0);
        qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 20000);
        qz_expr_set_double_value(m.s, m.x, 2.0);
        qz_expr_set_double_value(m.s, m.y, 1.0);
        qz_solve(m.s);
        const std::string what = "the task's point (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        EXPECT_GE(m.solves.load(), 1) << what;
        EXPECT_NEAR(qz_expr_get_double_value(m.s, m.objective), 3.0, 1e-5) << what;
        EXPECT_EQ(qz_get_solution_status(m.s), c.status) << what;
    }
}

// Minimise 10 y + 20000 v - p - q - r, w, y, v floats (w in [0, 1], y in
// [0, 1000], v in [0, 2e9]), p, q, r integers in [0, 1], over 1e9 w +
// 0.001 y + v >= 1e9 + 0.5 and p + q + r <= 2: the optimum is w = 1, y = 500
// with two of p, q, r, at 4998, which the script answers (the close bounds
// the objective by -3 only, so that the search cannot end the phase; v's
// reach keeps it from fixing w within its tolerance). The start w = 1,
// y = v = 0, p = q = 1 misses the first row by 0.5, 2.5e-10 of its sides:
// the search holds it feasible, at -2. That miss lies within the LP's
// round-off of such a row (1e-9 of its terms) but far beyond what the
// graph's own values round off: the start meets the row only through the
// search's tolerance and leaves the answer to the exact optimum at its
// integers, OPTIMAL at 4998.
TEST(GlobalSolveTest, AStartBeyondTheProofOnlyWithinAHugeRowsRoundOffLeavesTheExactOptimum) {
    struct Model {
        BSolver* s = qz_create_solver();
        int w, y, v, p, q, r, objective;
        std::atomic<int> solves{0};
        int make(QzOperator op, const std::vector<int>& operands) {
            const int e = qz_create_expression(s, op);
            for (int o : operands) qz_expr_add_operand(s, e, o);
            return e;
        }
        int dc(double x) { return qz_create_double_constant(s, x); }
        int ic(long long x) { return qz_create_int_constant(s, x); }
        Model() {
            qz_set_verbosity(s, 0);
            w = make(QZ_OP_FLOAT, {dc(0.0), dc(1.0)});
            y = make(QZ_OP_FLOAT, {dc(0.0), dc(1000.0)});
            v = make(QZ_OP_FLOAT, {dc(0.0), dc(2e9)});
            p = make(QZ_OP_INT, {ic(0), ic(1)});
            q = make(QZ_OP_INT, {ic(0), ic(1)});
            r = make(QZ_OP_INT, {ic(0), ic(1)});
            const int row = make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(1e9), w}), make(QZ_OP_PROD, {dc(0.001), y}), v});
            qz_add_constraint(s, make(QZ_OP_GEQ, {row, dc(1000000000.5)}));
            qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {p, q, r}), ic(2)}));
            objective = make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(10.0), y}), make(QZ_OP_PROD, {dc(20000.0), v}),
                                         make(QZ_OP_PROD, {dc(-1.0), p}), make(QZ_OP_PROD, {dc(-1.0), q}),
                                         make(QZ_OP_PROD, {dc(-1.0), r})});
            qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
            qz_set_advanced_param(s, "moveFloatSimplexEnabled", 0);
            qz_set_advanced_param(s, "moveFloatFullSimplexEnabled", 0);
            qz_set_advanced_param(s, "moveSubMipEnabled", 0);
            qz_close(s);
        }
        ~Model() {
            mipsolver::OptimizeDriver::SetScript(nullptr, nullptr);
            qz_delete_solver(s);
        }
        // The optimum, for the relaxation and for every fixing of p, q, r
        // at two ones.
        // The relaxation keeps integer columns: the MIP driver answers, its
        // solution goes into the pool the model reads back, and branch and
        // cut reports the optimum as its best bound.
        static void answer(mipsolver::OptimizeDriver& d, bool mip, void* self) {
            auto* m = static_cast<Model*>(self);
            ++m->solves;
            answerAt(d, m->s, {{m->w, 1.0}, {m->y, 500.0}, {m->v, 0.0}, {m->p, 1.0}, {m->q, 1.0}, {m->r, 0.0}});
            if (mip) {
                d.solution->SetDefined();
                d.primalPool->Insert(*d.solution, *d.rowData, *d.columnData, d.objConstant, nullptr, 0, 0, false);
                d.primalPool->SetStatus(mipsolver::VnlSolStatOpt);
                d.dblInfo->MarkSet(mipsolver::VnlInfoDbMipBoundLP).value = 4998.0;
            }
            d.dblInfo->MarkSet(mipsolver::VnlInfoDbPrimObj).value = 4998.0;
        }
    };
    for (int seed = 0; seed < 3; ++seed) {
        Model m;
        mipsolver::OptimizeDriver::SetScript(&Model::answer, &m);
        qz_set_advanced_param(m.s, "global", 1);
        qz_set_nb_threads(m.s, 1);
        qz_set_seed(m.s, seed);
        qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 20000);
        qz_expr_set_double_value(m.s, m.w, 1.0);
        qz_expr_set_double_value(m.s, m.y, 0.0);
        qz_expr_set_double_value(m.s, m.v, 0.0);
        qz_expr_set_int_value(m.s, m.p, 1);
        qz_expr_set_int_value(m.s, m.q, 1);
        qz_expr_set_int_value(m.s, m.r, 0);
        qz_solve(m.s);
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_GE(m.solves.load(), 1) << what;
        EXPECT_NEAR(qz_expr_get_double_value(m.s, m.objective), 4998.0, 1e-6) << what;
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL) << what;
    }
}

// Comparisons inside a sum, an iif and the objective, over x float in
// [0, 10] and y integer in [0, 10]. The relaxation held each comparison at
// its value when it was built and proved a bound the optimum lies past
// (12 where it is 20, 10 where it is 12); its read-back attained that bound
// and was the answer, although the search held the optimum (here from its
// start; from the default start it reaches 20 within 4 iterations). Each
// optimum is the best over y of the objective with x at its best for that
// y, worked out below.
TEST(GlobalSolveTest, ASearchSolutionPastAWrongProofIsKept) {
    struct Model {
        BSolver* s = qz_create_solver();
        int x, y;
        Model() {
            qz_set_verbosity(s, 0);
            x = make(QZ_OP_FLOAT, {dc(0.0), dc(10.0)});
            y = make(QZ_OP_INT, {ic(0), ic(10)});
        }
        ~Model() { qz_delete_solver(s); }
        int make(QzOperator op, const std::vector<int>& operands) {
            const int e = qz_create_expression(s, op);
            for (int o : operands) qz_expr_add_operand(s, e, o);
            return e;
        }
        int dc(double v) { return qz_create_double_constant(s, v); }
        int ic(long long v) { return qz_create_int_constant(s, v); }
        // 10 (y <= 2), or the same through an iif.
        int tenIfSmall(bool viaIif) {
            const int small = make(QZ_OP_LEQ, {y, ic(2)});
            return viaIif ? make(QZ_OP_IIF, {small, ic(10), ic(0)}) : make(QZ_OP_PROD, {ic(10), small});
        }
    };
    struct Case {
        const char* name;
        // Adds the constraint and returns the objective and its sense.
        std::function<int(Model&, QzObjectiveDirection&)> build;
        // The objective's best value at y, and the x that gives it.
        std::function<double(int)> bestX;
        std::function<double(double, int)> value;
    };
    const auto smallCuts = [](int y) { return std::min(10.0, 12.0 - (y <= 2 ? 10.0 : 0.0)); };
    const std::vector<Case> cases = {
        {"maximize x + y, x + 10 (y <= 2) <= 12",
         [](Model& m, QzObjectiveDirection& d) {
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {m.x, m.tenIfSmall(false)}), m.ic(12)}));
             d = QZ_OBJECTIVE_MAXIMIZE;
             return m.make(QZ_OP_SUM, {m.x, m.y});
         },
         smallCuts, [](double x, int y) { return x + y; }},
        {"minimize -x - y, x + 10 (y <= 2) <= 12",
         [](Model& m, QzObjectiveDirection& d) {
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {m.x, m.tenIfSmall(false)}), m.ic(12)}));
             d = QZ_OBJECTIVE_MINIMIZE;
             return m.make(QZ_OP_SUB, {m.make(QZ_OP_SUB, {m.ic(0), m.x}), m.y});
         },
         smallCuts, [](double x, int y) { return -x - y; }},
        {"maximize x + y, x + iif(y <= 2, 10, 0) <= 12",
         [](Model& m, QzObjectiveDirection& d) {
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {m.x, m.tenIfSmall(true)}), m.ic(12)}));
             d = QZ_OBJECTIVE_MAXIMIZE;
             return m.make(QZ_OP_SUM, {m.x, m.y});
         },
         smallCuts, [](double x, int y) { return x + y; }},
        {"maximize x + 5 (y >= 3), x + y <= 10",
         [](Model& m, QzObjectiveDirection& d) {
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {m.x, m.y}), m.ic(10)}));
             d = QZ_OBJECTIVE_MAXIMIZE;
             return m.make(QZ_OP_SUM, {m.x, m.make(QZ_OP_PROD, {m.ic(5), m.make(QZ_OP_GEQ, {m.y, m.ic(3)})})});
         },
         [](int y) { return 10.0 - y; }, [](double x, int y) { return x + (y >= 3 ? 5.0 : 0.0); }},
    };
    for (const Case& c : cases) {
        // Enumeration of y; the sense is the model's.
        Model probe;
        QzObjectiveDirection sense = QZ_OBJECTIVE_MAXIMIZE;
        c.build(probe, sense);
        const bool maximise = sense == QZ_OBJECTIVE_MAXIMIZE;
        int bestY = 0;
        for (int y = 1; y <= 10; ++y) {
            const double v = c.value(c.bestX(y), y), b = c.value(c.bestX(bestY), bestY);
            if (maximise ? v > b : v < b) bestY = y;
        }
        const double optimum = c.value(c.bestX(bestY), bestY);
        for (int seed = 0; seed < 3; ++seed) {
            Model m;
            const int objective = c.build(m, sense);
            qz_add_objective(m.s, objective, sense);
            qz_close(m.s);
            qz_set_advanced_param(m.s, "global", 1);
            qz_set_nb_threads(m.s, 1);
            qz_set_seed(m.s, seed);
            qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 20000);
            qz_expr_set_double_value(m.s, m.x, c.bestX(bestY));
            qz_expr_set_int_value(m.s, m.y, bestY);
            qz_solve(m.s);
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            const int status = qz_get_solution_status(m.s);
            EXPECT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << what << ": status " << status;
            EXPECT_NEAR(qz_expr_get_double_value(m.s, objective), optimum, 1e-5 * std::fabs(optimum)) << what;
        }
    }
}

TEST(GlobalSolveTest, WithoutGlobalNoTaskIsBuiltOrSolved) {
    TwoRows m;
    mipsolver::OptimizeDriver::SetScript(&TwoRows::answer, &m);
    qz_set_nb_threads(m.s, 1);
    const int p = qz_add_phase(m.s);
    qz_phase_set_iteration_limit(m.s, p, 2000);
    qz_solve(m.s);
    EXPECT_EQ(m.solves.load(), 0);
    EXPECT_EQ(m.s->mipThreadEnv(), nullptr);
}

// The relaxation written to a file that cannot be opened, or whose extension
// no writer knows: a FILE error naming the file and the parameter, not an
// internal code name (the extension refused when set, the folder before the
// solve).
TEST(GlobalSolveTest, ARelaxationThatCannotBeWrittenIsAFileErrorNamingTheFile) {
    static std::vector<std::pair<int, std::string>> reports;
    qz_set_exception_callback([](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
        reports.emplace_back(code, message);
    }, nullptr);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvek_no_such_dir" / "deeper";
    for (const std::string& file : {(dir / "relaxation.lp").string(),
                                   (std::filesystem::temp_directory_path() / "relaxation.notaformat").string()}) {
        SCOPED_TRACE(file);
        reports.clear();
        TwoRows m;
        qz_set_advanced_param(m.s, "global", 1);
        qz_set_advanced_str_param(m.s, "dumpGlobalLpFile", file.c_str());
        qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 100);
        qz_solve(m.s);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, QZ_ERROR_FILE);
        EXPECT_NE(reports[0].second.find("[" + file + "]"), std::string::npos) << reports[0].second;
        EXPECT_NE(reports[0].second.find("(advanced parameter 'dumpGlobalLpFile'"), std::string::npos)
            << reports[0].second;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    qz_set_exception_callback(nullptr, nullptr);
}

// The relaxation written over an existing file on a device that fills up
// (a file-size limit, in a child process): the solve ends with a FILE error
// naming the file and the system's reason, and the old file stays as it
// was, with nothing beside it.
TEST(GlobalSolveTest, ARelaxationWriteThatFailsLeavesTheOldFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvek_relaxation_" + std::to_string(::getpid()));
    for (const std::string name : {"relaxation.lp", "relaxation.mps.gz"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string file = (dir / name).string();
        confined::writeBytes(file, "precious\n");
        const confined::ChildResult result = confined::inChild([&] {
            static std::string reported;
            qz_set_exception_callback([](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
                reported = std::to_string(code) + " " + message;
            }, nullptr);
            TwoRows m;
            qz_set_advanced_param(m.s, "global", 1);
            qz_set_advanced_str_param(m.s, "dumpGlobalLpFile", file.c_str());
            qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 100);
            if (!confined::limitFileSize(16)) return std::string("no limit");
            qz_solve(m.s);
            return reported;
        });
        ASSERT_TRUE(result.returned) << result.text;
        EXPECT_EQ(result.text, std::to_string(QZ_ERROR_FILE) + " Cannot write the file '" + file + "': " +
                                   std::strerror(EFBIG) + " (advanced parameter 'dumpGlobalLpFile')");
        EXPECT_EQ(confined::readBytes(file), "precious\n");
        EXPECT_EQ(confined::folderNames(dir), std::vector<std::string>{name});
    }
    std::filesystem::remove_all(dir);
}

// afiro, loaded from its MPS file, whose LP optimum is -464.7531429: the task
// solves it with the dual simplex and the phase ends with that optimum long
// before its time limit.
TEST(GlobalSolveTest, AfiroFromItsMpsFileEndsWithTheLpOptimum) {
    const std::filesystem::path path = "/work/shared/data/netlib/afiro.mps.gz";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.string().c_str());
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 2);
    const int p = qz_add_phase(s);
    qz_phase_set_time_limit(s, p, 30);
    qz_solve(s);
    const int objective = qz_get_objective(s, 0);
    EXPECT_NEAR(qz_expr_get_double_value(s, objective), -464.7531429, 464.7531429 * 1e-6);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_LT(qz_stats_get_running_time(s, p), 30);
    qz_delete_solver(s);
}

// p0033 and flugpl, loaded from their MPS files: the task runs branch and
// cut on the integer model, not its relaxation (whose optima 2520.57 and
// 1167185.7 lie below), reads the optimum back and proves it: the phase ends
// at once with the known optimum, well before its limit. At verbosity 80
// (the diagnostic back door 87) the task says so.
TEST(GlobalSolveTest, MiplibModelsFromTheirMpsFilesEndWithTheIntegerOptimum) {
    const std::pair<const char*, double> cases[] = {{"p0033", 3089.0}, {"flugpl", 1201500.0}};
    for (const auto& [name, optimum] : cases) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = std::filesystem::path("/work/shared/data/miplib3") /
                                           (std::string(name) + ".mps.gz");
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, path.string().c_str());
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 2);
        qz_set_seed(s, 1);
        qz_set_verbosity(s, 87);
        const int p = qz_add_phase(s);
        qz_phase_set_time_limit(s, p, 60);
        ::testing::internal::CaptureStdout();
        qz_solve(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const int objective = qz_get_objective(s, 0);
        EXPECT_NEAR(qz_expr_get_double_value(s, objective), optimum, 1e-6 * optimum);
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
        EXPECT_LT(qz_stats_get_running_time(s, p), 60);
        EXPECT_NE(out.find("MIP task succeeded to read solution"), std::string::npos);
        const size_t at = out.find("MIP bound found : ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(std::stod(out.substr(at + 18)), optimum, 1e-6 * optimum);
        qz_delete_solver(s);
    }
}

// An LP file written to a temporary path, loaded into a silent solver with
// "global" set and solved in one phase of at most 30 seconds.
struct LpFileSolve {
    BSolver* s = qz_create_solver();
    int phase = -1;

    explicit LpFileSolve(const std::string& text) {
        const std::filesystem::path path =
            std::filesystem::path(::testing::TempDir()) / ("global-" + std::to_string(::getpid()) + ".lp");
        {
            std::ofstream out(path);
            out << text;
        }
        qz_set_verbosity(s, 0);
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, path.string().c_str());
        std::filesystem::remove(path);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 2);
        qz_set_seed(s, 1);
        phase = qz_add_phase(s);
        qz_phase_set_time_limit(s, phase, 30);
    }
    ~LpFileSolve() { qz_delete_solver(s); }
};

// Rows with rhs 0 whose terms near 1e12 cancel: the LP optimum (y and z
// solved from the fixed x through them) meets them only within the rounding
// of their terms, about 1e-4 absolute (CLP leaves 2.4e-4 too), which the
// search's absolute tolerance misses. Relative to the terms the rows are met:
// the read-back is the optimum, attains the proven bound and ends the phase
// OPTIMAL at once.
TEST(GlobalSolveTest, AnLpMeetingItsRowsOnlyWithinTheRoundingOfTheirTermsEndsOptimal) {
    LpFileSolve m("minimize\n y + z\nsubject to\n a: 3.3333333 x - 1.4285714 y = 0\n"
                  " b: 2.7182818 y - 3.1415927 z = 0\nbounds\n x = 314159265358.979\nend\n");
    qz_solve(m.s);
    const double x = 314159265358.979;
    const double y = 3.3333333 * x / 1.4285714;
    const double z = 2.7182818 * y / 3.1415927;
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_NEAR(qz_expr_get_double_value(m.s, qz_get_objective(m.s, 0)), y + z, 1e-9 * (y + z));
    EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
}

// A coefficient of 1e-6 on a column that takes hundreds: x = 500, u = 0
// gives y = 1 - 5e-4, the optimum (x = 0 costs 0.05 in u); bound
// propagation alone leaves y <= 1. The row misses by 5e-4 without the small
// term, so the relaxation keeps it as any other: its optimum is the model's
// and ends the phase OPTIMAL. A relaxation without it would claim y = 1, which
// no solution attains.
TEST(GlobalSolveTest, ASmallCoefficientOnALargeColumnStaysInTheRelaxation) {
    LpFileSolve m("maximize\n y - 0.0001 u\nsubject to\n a: y + 0.000001 x <= 1\n b: x + u >= 500\n"
                  "bounds\n x <= 1000\n u <= 500\n y <= 10\nend\n");
    qz_solve(m.s);
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_NEAR(qz_expr_get_double_value(m.s, qz_get_objective(m.s, 0)), 1.0 - 1e-6 * 500.0, 1e-7);
}

// Maximise x + 2000 b, b binary, y in [0, 2], x in [0, 5000], with
// 100000 b + y <= 100001 and x <= 1000 y: b = 1 leaves y <= 1 and 3000, the
// optimum; b = 0 gives 2000. The search compares the first row within 1e-6
// of its two sides, 0.2 here: started at y = 1.19, x = 1190 it holds 3190,
// 6% past the optimum, a point that meets no row the LP/MIP task proves. The
// task's read-back attains its bound 3000 and ends the phase; the start,
// past that bound by far more than the search's tolerance buys on a row of
// common terms, once refuted it and ended FEASIBLE at 3190. The relaxation
// with the start's b gives 3000: the bound stands and the solve ends OPTIMAL
// there, from this start as from the default one; also minimising the
// negated objective, and with x integer (an integer objective).
TEST(GlobalSolveTest, AStartPastTheOptimumOnlyWithinARowsToleranceLeavesTheProvenOptimum) {
    struct Case {
        bool maximise, integerX, pastStart;
    };
    std::vector<Case> cases;
    for (bool maximise : {true, false})
        for (bool integerX : {false, true})
            for (bool pastStart : {true, false}) cases.push_back({maximise, integerX, pastStart});
    for (const Case& c : cases) {
        const std::string what = std::string(c.maximise ? "max" : "min") + (c.integerX ? ", x integer" : "") +
                                 (c.pastStart ? ", from the start past the optimum" : "");
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        const auto make = [&](QzOperator op, const std::vector<int>& operands) {
            const int e = qz_create_expression(s, op);
            for (int o : operands) qz_expr_add_operand(s, e, o);
            return e;
        };
        const auto dc = [&](double v) { return qz_create_double_constant(s, v); };
        const auto ic = [&](long long v) { return qz_create_int_constant(s, v); };
        const int b = make(QZ_OP_BOOL, {});
        const int y = make(QZ_OP_FLOAT, {dc(0.0), dc(2.0)});
        const int x = c.integerX ? make(QZ_OP_INT, {ic(0), ic(5000)}) : make(QZ_OP_FLOAT, {dc(0.0), dc(5000.0)});
        qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(100000.0), b}), y}), dc(100001.0)}));
        qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {x, make(QZ_OP_PROD, {dc(-1000.0), y})}), dc(0.0)}));
        const long long sign = c.maximise ? 1 : -1;
        const int objective = c.integerX ? make(QZ_OP_SUM, {make(QZ_OP_PROD, {ic(sign), x}), make(QZ_OP_PROD, {ic(sign * 2000), b})})
                                         : make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(static_cast<double>(sign)), x}),
                                                            make(QZ_OP_PROD, {dc(static_cast<double>(sign) * 2000.0), b})});
        qz_add_objective(s, objective, c.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 0);
        // The search alone cannot end the phase (its objective's bound, 7000,
        // is out of reach): the task's proof does.
        qz_phase_set_iteration_limit(s, qz_add_phase(s), 100000000);
        if (c.pastStart) {
            qz_expr_set_int_value(s, b, 1);
            qz_expr_set_double_value(s, y, 1.19);
            if (c.integerX) qz_expr_set_int_value(s, x, 1190);
            else qz_expr_set_double_value(s, x, 1190.0);
        }
        qz_solve(s);
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL) << what;
        const double value = c.integerX ? static_cast<double>(qz_expr_get_int_value(s, objective))
                                        : qz_expr_get_double_value(s, objective);
        EXPECT_NEAR(value, static_cast<double>(sign) * 3000.0, 3e-3) << what;
        qz_delete_solver(s);
    }
}

// Minimise -0.0075886 a - 89600 b + 5631 x - 353.903 u + 3.677e-7 n - 84.62 k,
// a, b binary, x in [0, 116.2], u in [0, 261.4], n integer in [-1, 8], k in
// {0, 1}, over
//   9.6475 a - 579000 b + 8.24014 x >= -578989.332715
//   0.00622 a + 0.00648 b + 847 x <= 6625.59808.
// b = 1 is worth 89600, far more than any x costs; with a = b = 1 the first
// row leaves 8.24014 x >= 1.019785, and the optimum takes the least such x,
// u at 261.4, n at -1 and k at 1. The search meets that row within 1e-6 of
// its sides, 1.16, which x = 0 misses by only 1.02: such a point holds the
// bound that the columns' bounds give the objective, 696 past the optimum,
// and when the search met it before the LP/MIP task proved the optimum the
// solve ended OPTIMAL there (on most seeds). Every seed ends at the
// optimum, OPTIMAL or FEASIBLE, at a point that meets the row within 1e-6 of
// its right-hand side. With a cost of 44 on x the same point is 5.4 past the
// optimum, 3e-5 of it: no optimum either.
TEST(GlobalSolveTest, APointReachingTheObjectivesBoundOnlyWithinARowsToleranceIsNoOptimum) {
    const double xLeast = (-578989.332715 - 9.6475 + 579000.0) / 8.24014;
    for (const double xCost : {5631.0, 44.0}) {
        for (int seed = 0; seed < 8; ++seed) {
            const double optimum = -0.0075886 - 89600.0 + xCost * xLeast - 353.903 * 261.4 - 3.677e-7 - 84.62;
            BSolver* s = qz_create_solver();
            qz_set_verbosity(s, 0);
            const auto make = [&](QzOperator op, const std::vector<int>& operands) {
                const int e = qz_create_expression(s, op);
                for (int o : operands) qz_expr_add_operand(s, e, o);
                return e;
            };
            const auto dc = [&](double v) { return qz_create_double_constant(s, v); };
            const auto ic = [&](long long v) { return qz_create_int_constant(s, v); };
            const int a = make(QZ_OP_BOOL, {});
            const int b = make(QZ_OP_BOOL, {});
            const int x = make(QZ_OP_FLOAT, {dc(0.0), dc(116.2)});
            const int u = make(QZ_OP_FLOAT, {dc(0.0), dc(261.4)});
            const int n = make(QZ_OP_INT, {ic(-1), ic(8)});
            const int k = make(QZ_OP_INT, {ic(0), ic(1)});
            // The sum of terms, each a coefficient times a decision.
            const auto sum = [&](const std::vector<std::pair<double, int>>& terms) {
                std::vector<int> products;
                for (const auto& [c, d] : terms) products.push_back(make(QZ_OP_PROD, {dc(c), d}));
                return make(QZ_OP_SUM, products);
            };
            qz_add_constraint(s,
                              make(QZ_OP_GEQ, {sum({{9.6475, a}, {-579000.0, b}, {8.24014, x}}), dc(-578989.332715)}));
            qz_add_constraint(s, make(QZ_OP_LEQ, {sum({{0.00622, a}, {0.00648, b}, {847.0, x}}), dc(6625.59808)}));
            const int objective =
                sum({{-0.0075886, a}, {-89600.0, b}, {xCost, x}, {-353.903, u}, {3.677e-7, n}, {-84.62, k}});
            qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
            qz_close(s);
            qz_set_advanced_param(s, "global", 1);
            qz_set_nb_threads(s, 1);
            qz_set_seed(s, seed);
            qz_phase_set_iteration_limit(s, qz_add_phase(s), 300000);
            qz_solve(s);
            const std::string what = "cost " + std::to_string(xCost) + ", seed " + std::to_string(seed);
            const int status = qz_get_solution_status(s);
            EXPECT_TRUE(status == QZ_STATUS_OPTIMAL || status == QZ_STATUS_FEASIBLE) << what << ": status " << status;
            EXPECT_NEAR(qz_expr_get_double_value(s, objective), optimum, 1e-6 * std::fabs(optimum)) << what;
            const double row = 9.6475 * static_cast<double>(qz_expr_get_int_value(s, a)) -
                               579000.0 * static_cast<double>(qz_expr_get_int_value(s, b)) +
                               8.24014 * qz_expr_get_double_value(s, x);
            EXPECT_GE(row, -578989.332715 - 1e-6 * (1.0 + 578989.332715)) << what;
            qz_delete_solver(s);
        }
    }
}

// Each pair of x, y, z in [0, 1] sums to at least 1.5, so all three to at
// least 2.25: above 2.2. Bound propagation keeps every variable in [0.5, 1]
// and proves nothing; the exact relaxation proves the model infeasible.
TEST(GlobalSolveTest, AnInfeasibleLpEndsAtOnceAsInconsistent) {
    LpFileSolve m("minimize\n x\nsubject to\n a: x + y >= 1.5\n b: y + z >= 1.5\n c: x + z >= 1.5\n"
                  " d: x + y + z <= 2.2\nbounds\n x <= 1\n y <= 1\n z <= 1\nend\n");
    qz_solve(m.s);
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_INCONSISTENT);
    EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
}

// x >= y with both free, minimising -x: no optimum. The phase does not run
// to its time limit.
TEST(GlobalSolveTest, AnUnboundedLpEndsAtOnce) {
    LpFileSolve m("minimize\n - x\nsubject to\n a: x - y >= 0\n b: x + y >= -5\nbounds\n x free\n y free\nend\n");
    qz_solve(m.s);
    EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
}

// 2x + 2y = 3 has rational solutions but no integer one: branch and cut (its
// presolve) proves it integer infeasible, which proves the model has no
// solution; the run ends at once, with bounded and with free columns. The
// task once took only an LP's infeasibility for a proof and ran to the limit.
TEST(GlobalSolveTest, AnIntegerInfeasibleMipEndsAtOnceAsInconsistent) {
    for (const char* bounds : {" 0 <= x <= 10\n 0 <= y <= 10\n", " x free\n y free\n"}) {
        SCOPED_TRACE(bounds);
        LpFileSolve m(std::string("minimize\n x + y\nsubject to\n c: 2 x + 2 y = 3\nbounds\n") + bounds +
                      "general\n x y\nend\n");
        qz_solve(m.s);
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_INCONSISTENT);
        EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
    }
}

// Maximise 3 a + 2 b + c - d, a to d integers in [0, 300], a + b <= 260 and
// 1000.1 (a + b + c + d) = 500050.4. No integers meet the equation exactly,
// and branch and cut proves the model infeasible; the search compares the
// two sides within 1e-6 of their sum, and holds a + b + c + d = 500 for a
// solution (1000.1 short by 0.4), the start (125, 125, 125, 125) among them.
// The proof ended the run within a few dozen iterations at whatever point
// the search held then (650 where the optimum is 1020). A refuted proof ends
// nothing: the run goes on to its iteration limit and reaches the optimum of
// the model as the search reads it, found here by enumeration.
TEST(GlobalSolveTest, AProofOfInfeasibilityASolutionRefutesEndsNothing) {
    const auto meets = [](long long sum) {
        const double a = 1000.1 * static_cast<double>(sum), b = 500050.4;
        return std::fabs(a - b) < 1e-6 * (std::fabs(a) + std::fabs(b));
    };
    std::vector<long long> sums;
    for (long long sum = 0; sum <= 1200; ++sum)
        if (meets(sum)) sums.push_back(sum);
    double optimum = -1e300;
    for (const long long sum : sums)
        for (long long a = 0; a <= 300; ++a)
            for (long long b = 0; a + b <= 260; ++b)
                for (long long c = 0; c <= 300; ++c) {
                    const long long d = sum - a - b - c;
                    if (d >= 0 && d <= 300) optimum = std::max(optimum, static_cast<double>(3 * a + 2 * b + c - d));
                }
    ASSERT_EQ(optimum, 1020.0);
    constexpr long long kIterations = 100000;
    for (int seed = 0; seed < 3; ++seed) {
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 1);
        const auto make = [&](QzOperator op, const std::vector<int>& operands) {
            const int e = qz_create_expression(s, op);
            for (int o : operands) qz_expr_add_operand(s, e, o);
            return e;
        };
        const auto ic = [&](long long v) { return qz_create_int_constant(s, v); };
        std::vector<int> x, terms;
        for (int i = 0; i < 4; ++i) {
            x.push_back(make(QZ_OP_INT, {ic(0), ic(300)}));
            terms.push_back(make(QZ_OP_PROD, {qz_create_double_constant(s, 1000.1), x.back()}));
        }
        qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, terms), qz_create_double_constant(s, 500050.4)}));
        qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {x[0], x[1]}), ic(260)}));
        const int objective = make(QZ_OP_SUM, {make(QZ_OP_PROD, {ic(3), x[0]}), make(QZ_OP_PROD, {ic(2), x[1]}), x[2],
                                               make(QZ_OP_PROD, {ic(-1), x[3]})});
        qz_add_objective(s, objective, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), kIterations);
        for (int xi : x) qz_expr_set_int_value(s, xi, 125);
        ::testing::internal::CaptureStdout();
        qz_solve(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string what = "seed " + std::to_string(seed);
        ASSERT_NE(s->mipThreadEnv(), nullptr);
        EXPECT_TRUE(s->mipThreadEnv()->task->provedInfeasible()) << what;
        EXPECT_NE(out.find("MIP task's proof of infeasibility refuted by a search solution."), std::string::npos)
            << what << "\n" << out;
        EXPECT_EQ(qz_stats_get_nb_iterations(s, 0), kIterations) << what;
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_FEASIBLE) << what;
        EXPECT_EQ(qz_expr_get_int_value(s, objective), static_cast<long long>(optimum)) << what;
        qz_delete_solver(s);
    }
}

// min -x, x - 3y >= 1, x and y integers >= 0: every x = 3y + 1 is a solution,
// so no optimum exists. Branch and cut can only say "infeasible or
// unbounded"; the task settles it on the problem without objective, whose
// solution proves the model unbounded. The run ends at once with that
// solution's status, never OPTIMAL, and the log says why.
TEST(GlobalSolveTest, AnUnboundedMipEndsAtOnceWithoutAnOptimum) {
    LpFileSolve m("minimize\n - x\nsubject to\n c: x - 3 y >= 1\ngeneral\n x y\nend\n");
    qz_set_verbosity(m.s, 1);
    ::testing::internal::CaptureStdout();
    qz_solve(m.s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_FEASIBLE);
    EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
    ASSERT_NE(m.s->mipThreadEnv(), nullptr);
    EXPECT_TRUE(m.s->mipThreadEnv()->task->provedUnbounded());
    EXPECT_FALSE(m.s->mipThreadEnv()->task->provedInfeasible());
    EXPECT_NE(out.find("Unbounded objective: the MIP task found a solution and an unbounded linear relaxation."),
              std::string::npos)
        << out;
}

// The 7-column MIP of the random tests, whose optimum -13 (a = 2,
// b = d = f = g = 1) the LP/MIP solver missed under most seeds: its probing
// moved a fixed column out of its domain and 19 was proved optimal.
TEST(GlobalSolveTest, TheSevenColumnMipEndsAtItsOptimum) {
    for (int seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        LpFileSolve m("maximize\n obj: - 7 a - 5 b - 9 c + 6 d - 6 e\nsubject to\n"
                      " r0: - 3 a - 5 b + d - 6 e + 7 f <= -1\n r1: - 3 a + 4 b + c + 6.75 f >= 4.75\n"
                      " r2: - 8.4 a + 4 b + 4 d - 3 e - 2.25 f - 8 g <= -18.05\nbounds\n -4 <= a <= 2\n"
                      "general\n a\nbinary\n b c d e f g\nend\n");
        qz_set_seed(m.s, seed);
        qz_solve(m.s);
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
        EXPECT_NEAR(qz_expr_get_double_value(m.s, qz_get_objective(m.s, 0)), -13.0, 1e-9);
    }
}

// A coefficient the LP/MIP solver cannot work with (beyond 1e20, or 1e308),
// stated through the flat interface since the file readers refuse it: the
// relaxation is refused, the log names the constraint, and the search alone
// solves the model (x = 1, y = 0 costs 1, found within the limit).
TEST(GlobalSolveTest, ACoefficientBeyondTheSolversRangeLeavesTheSearchAlone) {
    for (const double coefficient : {1e25, 1e308}) {
        SCOPED_TRACE(coefficient);
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        auto intDecision = [&] {
            const int x = qz_create_expression(s, QZ_OP_INT);
            qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
            qz_expr_add_operand(s, x, qz_create_int_constant(s, 10));
            return x;
        };
        const int x = intDecision(), y = intDecision();
        const int scaled = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, scaled, qz_create_double_constant(s, coefficient));
        qz_expr_add_operand(s, scaled, x);
        const int lhs = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, lhs, scaled);
        qz_expr_add_operand(s, lhs, y);
        const int row = qz_create_expression(s, QZ_OP_GEQ);
        qz_expr_add_operand(s, row, lhs);
        qz_expr_add_operand(s, row, qz_create_int_constant(s, 3));
        qz_add_constraint(s, row);
        const int cost = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, cost, x);
        qz_expr_add_operand(s, cost, y);
        qz_add_objective(s, cost, QZ_OBJECTIVE_MINIMIZE);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 2);
        qz_set_seed(s, 1);
        qz_close(s);
        const int phase = qz_add_phase(s);
        qz_phase_set_time_limit(s, phase, 30);
        qz_phase_set_iteration_limit(s, phase, 20000);
        qz_set_verbosity(s, 1);
        ::testing::internal::CaptureStdout();
        qz_solve(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(s->mipThreadEnv(), nullptr);
        EXPECT_FALSE(s->mipThreadEnv()->task->isModelCreated());
        EXPECT_NE(out.find(std::string("MIP task was not started: the coefficient ") +
                           (coefficient < 1e100 ? "1e+25" : "1e+308") +
                           " in the row of the expression of constraint 0 lies beyond what the LP/MIP solver "
                           "represents."),
                  std::string::npos)
            << out;
        EXPECT_EQ(qz_expr_get_int_value(s, cost), 1);
        qz_delete_solver(s);
    }
}

// A maximised 0/1 knapsack, whose relaxation (26.5) lies above its integer
// optimum: the task's bound is branch and cut's, in the model's sense, and
// equals the optimum that enumeration finds; the phase ends OPTIMAL at once.
TEST(GlobalSolveTest, AMaximisedKnapsackGetsTheIntegerBoundInTheModelsSense) {
    const double value[] = {10, 13, 7, 8, 4, 9};
    const double weight[] = {5, 7, 4, 5, 3, 6};
    const double capacity = 14;
    double best = 0.0;
    for (int mask = 0; mask < 64; ++mask) {
        double v = 0.0, w = 0.0;
        for (int k = 0; k < 6; ++k)
            if ((mask >> k) & 1) v += value[k], w += weight[k];
        if (w <= capacity) best = std::max(best, v);
    }
    std::string text = "maximize\n";
    std::string row = " c:";
    for (int k = 0; k < 6; ++k) {
        text += " + " + std::to_string(static_cast<int>(value[k])) + " x" + std::to_string(k);
        row += " + " + std::to_string(static_cast<int>(weight[k])) + " x" + std::to_string(k);
    }
    text += "\nsubject to\n" + row + " <= " + std::to_string(static_cast<int>(capacity)) + "\nbinary\n";
    for (int k = 0; k < 6; ++k) text += " x" + std::to_string(k);
    text += "\nend\n";
    LpFileSolve m(text);
    qz_solve(m.s);
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_NEAR(qz_expr_get_double_value(m.s, qz_get_objective(m.s, 0)), best, 1e-9);
    ASSERT_NE(m.s->mipThreadEnv(), nullptr);
    EXPECT_NEAR(m.s->mipThreadEnv()->task->bound(), best, 1e-6);
    EXPECT_LT(qz_stats_get_running_time(m.s, m.phase), 10);
}


// Before its search, a solve with "global" says why the LP/MIP task proves no
// bound of the model, in the model's terms: the objectives it has, or the
// first expression the relaxation cannot state, with the origin the host
// gives for that expression. A linear model gets no such line.
struct OriginNames {
    int calls = 0;
    static int name(BSolver*, int expr, char* buffer, int size, void* data) {
        ++static_cast<OriginNames*>(data)->calls;
        const std::string text = "step " + std::to_string(expr) + " of the host";
        if (buffer != nullptr && size > 0) std::strncpy(buffer, text.c_str(), static_cast<size_t>(size));
        return static_cast<int>(text.size());
    }
};

TEST(GlobalSolveTest, TheSolveSaysWhyTheTaskProvesNoBound) {
    struct Row {
        const char* what;
        // Builds the model on the solver; returns the expression the note names, -1 for none.
        std::function<int(BSolver*)> build;
        std::string note;  // {} for no note; "@" stands for the named expression's index
    };
    const auto intDecision = [](BSolver* s, int lo, int hi) {
        const int x = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, x, qz_create_int_constant(s, lo));
        qz_expr_add_operand(s, x, qz_create_int_constant(s, hi));
        return x;
    };
    const auto make = [](BSolver* s, QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    };
    const std::vector<Row> rows = {
        {"a product of two decisions",
         [&](BSolver* s) {
             const int x = intDecision(s, 0, 5), y = intDecision(s, 0, 5);
             const int product = make(s, QZ_OP_PROD, {x, y});
             qz_add_constraint(s, make(s, QZ_OP_GEQ, {product, qz_create_int_constant(s, 3)}));
             qz_add_objective(s, make(s, QZ_OP_SUM, {x, y}), QZ_OBJECTIVE_MINIMIZE);
             return product;
         },
         "MIP task proves no bound: expression #@ (type = prod) is not linear (expression #@ built at step @ of "
         "the host)"},
        {"a disjunction of two orders",
         [&](BSolver* s) {
             const int a = intDecision(s, 0, 10), b = intDecision(s, 0, 10);
             const int three = qz_create_int_constant(s, 3), four = qz_create_int_constant(s, 4);
             const int first = make(s, QZ_OP_LEQ, {make(s, QZ_OP_SUM, {a, three}), b});
             const int second = make(s, QZ_OP_LEQ, {make(s, QZ_OP_SUM, {b, four}), a});
             const int either = make(s, QZ_OP_OR, {first, second});
             qz_add_constraint(s, either);
             qz_add_objective(s, make(s, QZ_OP_SUM, {a, b}), QZ_OBJECTIVE_MINIMIZE);
             return either;
         },
         "MIP task proves no bound: expression #@ (type = or) is not linear (expression #@ built at step @ of the "
         "host)"},
        {"a float whose bound the LP/MIP solver cannot take",
         [&](BSolver* s) {
             const int x = intDecision(s, 0, 5);
             const int y = make(s, QZ_OP_FLOAT, {qz_create_double_constant(s, 0.0), qz_create_double_constant(s, 1e25)});
             qz_add_constraint(s, make(s, QZ_OP_GEQ, {make(s, QZ_OP_SUM, {x, y}), qz_create_int_constant(s, 2)}));
             qz_add_objective(s, make(s, QZ_OP_SUM, {x, y}), QZ_OBJECTIVE_MINIMIZE);
             return y;
         },
         "MIP task proves no bound: expression #@ (type = float) has a bound beyond what the LP/MIP solver "
         "represents (expression #@ built at step @ of the host)"},
        {"two objectives",
         [&](BSolver* s) {
             const int x = intDecision(s, 0, 5), y = intDecision(s, 0, 5);
             qz_add_constraint(s, make(s, QZ_OP_LEQ, {make(s, QZ_OP_SUM, {x, y}), qz_create_int_constant(s, 6)}));
             qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
             qz_add_objective(s, y, QZ_OBJECTIVE_MAXIMIZE);
             return -1;
         },
         "MIP task was not started: the model has 2 objectives, and the task solves a model with one"},
        {"a linear model",
         [&](BSolver* s) {
             const int x = intDecision(s, 0, 5), y = intDecision(s, 0, 5);
             qz_add_constraint(s, make(s, QZ_OP_LEQ, {make(s, QZ_OP_SUM, {x, y}), qz_create_int_constant(s, 6)}));
             qz_add_objective(s, make(s, QZ_OP_SUM, {x, y}), QZ_OBJECTIVE_MAXIMIZE);
             return -1;
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BSolver* s = qz_create_solver();
        OriginNames origins;
        qz_set_expression_origin(s, &OriginNames::name, &origins);
        qz_set_verbosity(s, 0);
        const int named = row.build(s);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 1);
        qz_close(s);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), 200);
        qz_set_verbosity(s, 1);
        ::testing::internal::CaptureStdout();
        qz_solve(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::string note = row.note;
        for (size_t at; (at = note.find('@')) != std::string::npos;) note.replace(at, 1, std::to_string(named));
        const size_t phase = out.find("\nPhase 0:");
        ASSERT_NE(phase, std::string::npos) << out;
        if (note.empty()) {
            EXPECT_EQ(out.find("MIP task"), std::string::npos) << out;
        } else {
            // The line comes before the search.
            EXPECT_NE(out.find("\n" + note + "\n"), std::string::npos) << out;
            EXPECT_LT(out.find(note), phase) << out;
            if (named >= 0) {
                EXPECT_GT(origins.calls, 0);
            }
        }
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
