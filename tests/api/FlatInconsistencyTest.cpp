// Inconsistent models through the flat interface: found at close, reported
// by the solve, and explained by qz_compute_inconsistency and the iis solve.
#include <chrono>
#include <string>

#include "ApiTestSupport.h"
#include "api/qzinconsistency.h"
#include "api/qzsolver.h"

namespace tarvek {
namespace {

class FlatInconsistencyTest : public ApiTest, public FlatModel {
protected:
    int constrain(QzOperator op, int x, int y) {
        const int c = make(op, {x, y});
        qz_add_constraint(s, c);
        return c;
    }
    // x in [0, 10] with x >= 5 and x <= 3 after an unrelated constraint.
    void buildContradiction() {
        x = intVar(0, 10);
        constrain(QZ_OP_LEQ, intVar(0, 5), ic(4));
        atLeast = constrain(QZ_OP_GEQ, x, ic(5));
        atMost = constrain(QZ_OP_LEQ, x, ic(3));
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
    }
    int x = -1;
    int atLeast = -1;
    int atMost = -1;
};

TEST_F(FlatInconsistencyTest, AContradictionFoundAtCloseStopsTheSolve) {
    buildContradiction();
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
    qz_set_verbosity(s, 1);
    const std::string out = captured([&] { qz_solve(s); });
    expectNoReport();
    EXPECT_NE(out.find("\nInconsistent model.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("itr]"), std::string::npos) << out;  // no progress line
    EXPECT_EQ(out.find("\nPhase 0:\n"), std::string::npos) << out;  // no phase header: no search
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
}

TEST_F(FlatInconsistencyTest, TheCoreHoldsExactlyTheTwoBoundConstraints) {
    buildContradiction();
    qz_compute_inconsistency(s);
    expectNoReport();
    ASSERT_EQ(qz_nb_causes(s), 2);
    EXPECT_EQ(qz_cause(s, 0), atMost);
    EXPECT_EQ(qz_cause(s, 1), atLeast);
    char buffer[256];
    ASSERT_GT(qz_inconsistency_to_string(s, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "2 causes in inconsistency core:\n\tint#2 <= 3\n\tint#2 >= 5\n");
}

// With iis the solve computes and, at verbosity 2, prints the core instead
// of searching: no phase is made, no thread is built.
TEST_F(FlatInconsistencyTest, TheIisSolvePrintsTheCoreAndDoesNotSearch) {
    buildContradiction();
    qz_set_advanced_param(s, "iis", 1);
    qz_set_verbosity(s, 2);
    const std::string out = captured([&] { qz_solve(s); });
    expectNoReport();
    EXPECT_EQ(out,
              "Computing inconsistency core...\n"
              "Inconsistency core found with 3 causes.\n"
              "\tCurrent irreductible size is 1\n"
              "Inconsistency core found with 2 causes.\n"
              "\tCurrent irreductible size is 2\n"
              "Irreductible inconsistency core found with 2 causes.\n"
              "2 causes in inconsistency core:\n\tint#2 <= 3\n\tint#2 >= 5\n\n");
    EXPECT_EQ(qz_nb_phases(s), 0);
    EXPECT_EQ(qz_nb_causes(s), 2);
    char buffer[64];
    EXPECT_EQ(qz_solver_info(s, buffer, sizeof buffer), -1);  // no thread was ever built
    reports().clear();
    qz_set_verbosity(s, 1);
    EXPECT_EQ(captured([&] { qz_solve(s); }).find("causes in inconsistency core"), std::string::npos);
}

TEST_F(FlatInconsistencyTest, WithoutAConstraintNothingIsProven) {
    x = intVar(0, 10);
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 1);
    EXPECT_EQ(captured([&] { qz_compute_inconsistency(s); }),
              "Computing inconsistency core...\nInconsistency could not be proven.\n");
    EXPECT_EQ(qz_nb_causes(s), 0);
    expectNoReport();
}

// x + 1 <= y and y + 1 <= x over [0, 10^12]: each round of propagation
// shrinks the bounds by one; the work budget ends the search unproven.
TEST_F(FlatInconsistencyTest, PropagationThatShrinksOneUnitPerRoundEnds) {
    const int big = qz_create_int_constant(s, 1'000'000'000'000);
    x = make(QZ_OP_INT, {ic(0), big});
    const int y = make(QZ_OP_INT, {ic(0), big});
    constrain(QZ_OP_LEQ, make(QZ_OP_SUM, {x, ic(1)}), y);
    constrain(QZ_OP_LEQ, make(QZ_OP_SUM, {y, ic(1)}), x);
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);  // the passes at close do not iterate
    qz_set_verbosity(s, 1);
    EXPECT_EQ(captured([&] { qz_compute_inconsistency(s); }),
              "Computing inconsistency core...\nInconsistency could not be proven.\n");
    EXPECT_EQ(qz_nb_causes(s), 0);
    expectNoReport();
}

TEST_F(FlatInconsistencyTest, ChecksOfTheFlatFunction) {
    qz_compute_inconsistency(nullptr);
    expectReport(QZ_ERROR_API, kNullSolver, "tarvek::qz_compute_inconsistency");
    qz_compute_inconsistency(s);  // the model is not closed
    expectReport(QZ_ERROR_API, kOnlyStopped, "tarvek::qz_compute_inconsistency");
}

// The class interface over the same functions.
TEST_F(FlatInconsistencyTest, ClassInterface) {
    buildContradiction();
    const QzInconsistency core = QzInconsistency::compute(s);
    expectNoReport();
    ASSERT_EQ(core.getNbCauses(), 2);
    EXPECT_EQ(core.getCause(0).index(), atMost);
    EXPECT_EQ(core.getCause(1).index(), atLeast);
    EXPECT_EQ(core.toString(), "2 causes in inconsistency core:\n\tint#2 <= 3\n\tint#2 >= 5\n");
    EXPECT_EQ(QzInconsistency(s).getNbCauses(), 2);
}

}  // namespace
}  // namespace tarvek
