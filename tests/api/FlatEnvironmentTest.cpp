// qz_save_environment and qz_load_environment: their checks, files written and
// read back through them, and the model dump of a solve.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../support/ConfinedWrites.h"
#include "ApiTestSupport.h"

namespace tarvek {
namespace {

// Gives each test a folder of its own, named after the test and the process, so tests running side
// by side do not meet in the same files. Some tests compare the whole content of the folder, so
// nothing else may be written there.
class FlatEnvironmentTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("tarvek_env_") + info->name() + "_" + std::to_string(::getpid()));
        // A run that broke off may have left a folder with the same name, and its files would
        // upset the checks for files that must not exist.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        ApiTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // x + y <= 1 over two booleans, maximise x + 2y; closed, one phase of 100 iterations.
    static BSolver* smallModel() {
        // The caller deletes the solver. x and y must stay the first two expressions, since the
        // round-trip test reads them by the numbers 0 and 1. The best solution is x = 0, y = 1
        // with value 2; x = 1, y = 0 gives only 1.
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const int y = qz_create_expression(s, QZ_OP_BOOL);
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        const int c = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, c, sum);
        qz_expr_add_operand(s, c, qz_create_int_constant(s, 1));
        qz_add_constraint(s, c);
        const int twice = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, twice, qz_create_int_constant(s, 2));
        qz_expr_add_operand(s, twice, y);
        const int value = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, value, x);
        qz_expr_add_operand(s, value, twice);
        qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_add_phase(s);
        qz_phase_set_iteration_limit(s, 0, 100);
        return s;
    }

    std::filesystem::path dir_;
};

TEST_F(FlatEnvironmentTest, ArgumentAndStateChecks) {
    qz_save_environment(nullptr, "m.qzm");
    expectReport(QZ_ERROR_API, kNullSolver, "tarvek::qz_save_environment");
    qz_load_environment(nullptr, "m.qzm");
    expectReport(QZ_ERROR_API, kNullSolver, "tarvek::qz_load_environment");
    BSolver* s = qz_create_solver();
    qz_save_environment(s, nullptr);
    expectReport(QZ_ERROR_API, "Argument filename cannot be null.", "tarvek::qz_save_environment");
    qz_save_environment(s, "");
    expectReport(QZ_ERROR_API, "Argument filename cannot be an empty string.", "tarvek::qz_save_environment");
    qz_load_environment(s, "");
    expectReport(QZ_ERROR_API, "Argument filename cannot be an empty string.", "tarvek::qz_load_environment");
    // One constant is enough to make the model non-empty. The file does not exist at this point,
    // yet the report is about the model, so that check comes before the file is opened.
    qz_create_int_constant(s, 3);
    const std::string file = path("m.qzm");
    qz_load_environment(s, file.c_str());
    expectReport(QZ_ERROR_API, "Cannot load the given environment. The current model must be empty.",
                 "tarvek::qz_load_environment");
    // The ending of the name selects the format, and .txt selects none.
    const std::string unknown = path("m.txt");
    qz_save_environment(s, unknown.c_str());
    expectReport(QZ_ERROR_FILE, "The output file format is not recognized for [" + unknown + "]",
                 "tarvek::qz_save_environment");
    EXPECT_FALSE(std::filesystem::exists(file));
    qz_delete_solver(s);
}

// Passed to the native function as its data pointer. It must live as long as the solver may call
// the function.
struct RunningCall {
    BSolver* solver = nullptr;
    std::string file;
    int calls = 0;  // calls made while the search runs
};

// A native function that tries to save the environment while the search runs.
double saveWhileRunning(BSolver*, ExternalBuffer*, void* data) {
    auto* call = static_cast<RunningCall*>(data);
    // The state is tested first, so calls made outside the running search are not counted. Only
    // the first counted call tries to save, which leaves a single report for the test to look at.
    if (qz_get_state(call->solver) == QZ_STATE_RUNNING && call->calls++ == 0) {
        qz_save_environment(call->solver, call->file.c_str());
    }
    // The value does not depend on the argument, and the refused save does not disturb it: the
    // search just goes on.
    return 1.0;
}

TEST_F(FlatEnvironmentTest, NotWhileASearchRuns) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    RunningCall call{s, path("running.qzm"), 0};
    const int f = qz_create_native_function(s, &saveWhileRunning, &call);
    const int x = qz_create_expression(s, QZ_OP_FLOAT);
    // The two operands of a float decision are its bounds, here 0 and 1.
    qz_expr_add_operand(s, x, qz_create_double_constant(s, 0.0));
    qz_expr_add_operand(s, x, qz_create_double_constant(s, 1.0));
    const int value = qz_create_expression(s, QZ_OP_CALL);
    // The function comes first among the operands of a call, followed by its arguments.
    qz_expr_add_operand(s, value, f);
    qz_expr_add_operand(s, value, x);
    qz_add_objective(s, value, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    // The counter is a plain int, so a single thread keeps the count exact and the save attempt
    // unique.
    qz_set_nb_threads(s, 1);
    qz_add_phase(s);
    qz_phase_set_iteration_limit(s, 0, 50);
    qz_solve(s);
    // Shows that the function really ran during the search; otherwise the refusal would not have
    // been put to the test.
    ASSERT_GE(call.calls, 1);
    expectReport(QZ_ERROR_API,
                 "This method cannot be called in state Running (the model must not be closed or the solver must be "
                 "paused or stopped).",
                 "tarvek::qz_save_environment");
    EXPECT_FALSE(std::filesystem::exists(call.file));
    qz_delete_solver(s);
}

TEST_F(FlatEnvironmentTest, SavedEnvironmentsLoadBackThroughEveryModelFormat) {
    BSolver* s = smallModel();
    // Solving first gives the saved file a solution found by the search, not just the start
    // values.
    qz_solve(s);
    expectNoReport();
    for (const std::string name : {"m.qzm", "m.qzb", "m.qzm.gz", "m.qzb.gz"}) {
        const std::string file = path(name);
        qz_save_environment(s, file.c_str());
        BSolver* loaded = qz_create_solver();
        qz_set_verbosity(loaded, 0);
        qz_load_environment(loaded, file.c_str());
        expectNoReport();
        // The loaded model comes back closed, so its values and status can be read without closing
        // or solving it again.
        EXPECT_TRUE(qz_is_closed(loaded)) << name;
        EXPECT_EQ(qz_nb_expressions(loaded), qz_nb_expressions(s)) << name;
        EXPECT_EQ(qz_nb_phases(loaded), 1) << name;
        for (int d = 0; d < 2; ++d) EXPECT_EQ(qz_expr_get_int_value(loaded, d), qz_expr_get_int_value(s, d)) << name;
        EXPECT_EQ(qz_get_solution_status(loaded), qz_get_solution_status(s)) << name;
        qz_delete_solver(loaded);
    }
    qz_delete_solver(s);
}

// The data pointer must point to a std::string that lives until the solve has ended.
void saveFromCallback(BSolver* solver, QzCallbackType, void* data) {
    qz_save_environment(solver, static_cast<const std::string*>(data)->c_str());
}

TEST_F(FlatEnvironmentTest, ACallbackMaySaveWhileTheSolveIsPaused) {
    BSolver* s = smallModel();
    const std::string file = path("paused.qzb");
    // The cast only fits the void* parameter; the callback reads the name and does not change it.
    // Unlike the native function above, a callback runs while the solver is paused, a state in
    // which saving is allowed.
    qz_add_callback(s, QZ_CALLBACK_PHASE_ENDED, &saveFromCallback, const_cast<std::string*>(&file));
    qz_solve(s);
    expectNoReport();
    EXPECT_TRUE(std::filesystem::exists(file));
    qz_delete_solver(s);
}

TEST_F(FlatEnvironmentTest, LinearProgramsLoadWithTheAdvancedFormats) {
    const std::string file = path("m.lp");
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(file) << "maximize\n obj: x + y\nst\n c: x + y <= 4\nbounds\n x <= 3\nend\n";
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_load_environment(s, file.c_str());
    expectReport(QZ_ERROR_FILE,
                 "LP files are not supported anymore: please use Tarvek formalism for a better experience. "
                 "(advanced parameter 'useAdvancedFormats' reads the file)",
                 "tarvek::qz_load_environment");
    // The refused load left the model empty, so the same solver may load again.
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, file.c_str());
    expectNoReport();
    EXPECT_TRUE(qz_is_closed(s));
    // x and y are the decisions, and c is the one constraint: the line x <= 3 in the bounds
    // section only bounds x and is not counted.
    EXPECT_EQ(qz_nb_decisions(s), 2);
    EXPECT_EQ(qz_nb_constraints(s), 1);
    qz_delete_solver(s);
}

TEST_F(FlatEnvironmentTest, ASolveDumpsTheModelWhenTheDumpFileIsSet) {
    BSolver* s = smallModel();
    const std::string file = path("dumped.qzb");
    // The dump's format follows from the ending of the name, so the file can be loaded back below.
    qz_set_advanced_str_param(s, "dumpFile", file.c_str());
    qz_solve(s);
    expectNoReport();
    BSolver* loaded = qz_create_solver();
    qz_set_verbosity(loaded, 0);
    qz_load_environment(loaded, file.c_str());
    expectNoReport();
    EXPECT_EQ(qz_nb_expressions(loaded), qz_nb_expressions(s));
    // The dump is written before the search: the phase is there.
    EXPECT_EQ(qz_nb_phases(loaded), 1);
    qz_delete_solver(loaded);
    qz_delete_solver(s);
}

TEST_F(FlatEnvironmentTest, ASolveDumpsToTheDefaultFileWhenAsked) {
    BSolver* s = smallModel();
    qz_set_advanced_param(s, "dumpEnabled", 1);
    const auto previous = std::filesystem::current_path();
    // The default name has no folder, so the dump lands in the working directory. That directory
    // belongs to the whole process and is therefore put back before anything is checked.
    std::filesystem::current_path(dir_);
    qz_solve(s);
    std::filesystem::current_path(previous);
    expectNoReport();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "dump.qzm.gz"));
    qz_delete_solver(s);
}

// A save or a dump onto a device that fills up (a file-size limit, in a
// child process) ends with the system's reason and leaves the old file as it
// was; saved again without the limit, the file is replaced whole.
TEST_F(FlatEnvironmentTest, AFailedSaveOrDumpLeavesTheOldFile) {
    for (const std::string name : {"env.qzm", "env.qzb.gz", "env.sol"}) {
        for (const bool dump : {false, true}) {
            SCOPED_TRACE(name + (dump ? " as the dump" : " saved"));
            const std::string file = path(name);
            confined::writeBytes(file, "precious\n");
            // The size limit holds for a whole process, so it is set in a child and cannot hit the
            // files of other tests. The child hands back what was reported as its text, and the
            // parent compares it.
            const confined::ChildResult result = confined::inChild([&] {
                // Static, because a lambda passed as a plain function pointer cannot capture a
                // local variable.
                static std::string reported;
                qz_set_exception_callback([](QzErrorCode code, const char* message, const char*, const char*, int,
                                             void*) { reported = std::to_string(code) + " " + message; },
                                          nullptr);
                BSolver* s = smallModel();
                if (dump) qz_set_advanced_str_param(s, "dumpFile", file.c_str());
                // 16 bytes are less than any of these files needs, so the save must fail partway.
                if (!confined::limitFileSize(16)) return std::string("no limit");
                dump ? qz_solve(s) : qz_save_environment(s, file.c_str());
                return reported;
            });
            ASSERT_TRUE(result.returned) << result.text;
            // The small compressed output reaches the file only when it is closed, so the failure
            // shows up there; uncompressed text already fails while it is written. For env.qzm the
            // message therefore says "writing", for env.qzb.gz "closing".
            const bool compressed = name.find(".gz") != std::string::npos;
            EXPECT_EQ(result.text, std::to_string(QZ_ERROR_FILE) + " Error while " +
                                       (compressed ? "closing" : "writing") + " file [" + file + "]: " +
                                       std::strerror(EFBIG) + (dump ? " (advanced parameter 'dumpFile')" : ""));
            EXPECT_EQ(confined::readBytes(file), "precious\n");
            // Only the old file may be there: a failed write must not leave a partial or temporary
            // file beside it.
            EXPECT_EQ(confined::folderNames(dir_), std::vector<std::string>{name});
            BSolver* s = smallModel();
            qz_save_environment(s, file.c_str());
            expectNoReport();
            EXPECT_NE(confined::readBytes(file), "precious\n");
            EXPECT_EQ(confined::folderNames(dir_), std::vector<std::string>{name});
            qz_delete_solver(s);
            // The next name expects to be alone in the folder, so this file has to go first.
            std::filesystem::remove(file);
        }
    }
}

TEST_F(FlatEnvironmentTest, AFailedDumpEndsTheSolveBeforeAnyThreadIsPrepared) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    // No expression uses the function. That it exists in the model is enough for the .qzm format
    // to refuse the dump.
    qz_create_native_function(s, [](BSolver*, ExternalBuffer*, void*) { return 0.0; }, nullptr);
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    const std::string file = path("never.qzm");
    qz_set_advanced_str_param(s, "dumpFile", file.c_str());
    qz_solve(s);
    expectReport(QZ_ERROR_FILE, "The output file format cannot handle native functions (advanced parameter 'dumpFile')",
                 "tarvek::qz_solve");
    // The test added no phase, and the solve that ended early must not leave one behind.
    EXPECT_EQ(qz_nb_phases(s), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    char text[8];
    // The info is available only after a start, so its refusal proves that the failed dump came
    // before the search.
    EXPECT_EQ(qz_solver_info(s, text, sizeof text), -1);
    expectReport(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.",
                 "tarvek::qz_solver_info");
    qz_delete_solver(s);
}

// A dump the solve cannot write ends it before anything is written or
// prepared, naming the parameter and the cause; once mended, the same solver
// solves.
TEST_F(FlatEnvironmentTest, ADumpThatCannotBeWrittenIsRefusedNamingTheParameter) {
    // A folder that bears the name of the dump file makes opening it fail with another cause than
    // a missing parent folder.
    std::filesystem::create_directories(dir_ / "folder.qzm");
    struct Case {
        const char* param;
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"dumpFile", path("missing/d.qzm"),
         "Cannot open file [" + path("missing/d.qzm") + "] for writing: No such file or directory (advanced "
         "parameter 'dumpFile')"},
        {"dumpFile", path("folder.qzm"),
         "Cannot open file [" + path("folder.qzm") + "] for writing: Is a directory (advanced parameter 'dumpFile')"},
        // The setter takes every format the solver writes; the solve only
        // those its own setting allows.
        {"dumpFile", path("graph.dot"),
         "The output file format is not recognized for [" + path("graph.dot") + "] (advanced parameter 'dumpFile' "
         "takes a name ending in .qzm, .qzb, .sol or .qzp, optionally followed by .gz)"},
        {"dumpGlobalLpFile", path("missing/r.lp"),
         "Cannot open file [" + path("missing/r.lp") + "] for writing: No such file or directory (advanced "
         "parameter 'dumpGlobalLpFile')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        BSolver* s = smallModel();
        // The last case needs the global setting for its LP file to be written at all; for the
        // dumpFile cases it is simply on as well.
        qz_set_advanced_param(s, "global", 1);
        // Every one of these names is accepted by the setter, as the check below confirms; the
        // refusal comes only with the solve.
        qz_set_advanced_str_param(s, c.param, c.file.c_str());
        expectNoReport();
        qz_solve(s);
        expectReport(QZ_ERROR_FILE, c.message, "tarvek::qz_solve");
        // A missing parent folder is reported, not created.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
        char text[8];
        EXPECT_EQ(qz_solver_info(s, text, sizeof text), -1);  // no search ran
        expectReport(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.",
                     "tarvek::qz_solver_info");
        // Character 4 tells the two parameters apart: it is 'F' in dumpFile, which gets fine.qzm,
        // and 'G' in dumpGlobalLpFile, which gets fine.lp.
        const std::string fine = path(std::string("fine.") + (c.param[4] == 'F' ? "qzm" : "lp"));
        qz_set_advanced_str_param(s, c.param, fine.c_str());
        qz_solve(s);
        expectNoReport();
        EXPECT_TRUE(std::filesystem::exists(fine));
        // Several cases use the same name, so a file left here would let the next existence check
        // pass without a dump.
        std::filesystem::remove(fine);
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
