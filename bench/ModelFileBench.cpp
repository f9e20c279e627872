// Saves and loads a closed model of 1,000,000 expressions with phases,
// parameters and a solution as ".qzm", ".qzb" and ".qzb.gz", then reads every
// netlib file through the MPS reader. Prints for each format the file size,
// the seconds and MB/s of saving, of reading the open model alone and of
// loading the closed environment (which closes the model again, timed apart),
// with the memory the save adds and the peak memory of each load, measured in
// a fresh process.
//
// Usage: ModelFileBench [directory for the files, default /tmp] [netlib folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSize.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

// Set by --small.
bool gSmall = false;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Peak resident memory since the last reset, in MiB (VmHWM).
double peakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0.0;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void onError(QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

// 100,000 integer decisions in [0, 10]; 449,997 sums of four decisions, each
// bounded by a constraint; the sum of all decisions maximised: 1,000,000
// expressions, left open.
BSolver* buildModel() {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const int decisions = gSmall ? 1000 : 100000;
    const int zero = qz_create_int_constant(s, 0);
    const int ten = qz_create_int_constant(s, 10);
    const int limit = qz_create_int_constant(s, 25);
    std::vector<int> x(decisions);
    for (int& d : x) {
        d = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, d, zero);
        qz_expr_add_operand(s, d, ten);
    }
    const int objective = qz_create_expression(s, QZ_OP_SUM);
    for (int d : x) qz_expr_add_operand(s, objective, d);
    uint32_t state = 12345;
    while (qz_nb_expressions(s) < (gSmall ? 10000 : 1000000) - 1) {
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            qz_expr_add_operand(s, sum, x[(static_cast<uint64_t>(state) * decisions) >> 32]);
        }
        const int c = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, c, sum);
        qz_expr_add_operand(s, c, limit);
        qz_add_constraint(s, c);
    }
    qz_add_objective(s, objective, QZ_OBJECTIVE_MAXIMIZE);
    return s;
}

// Closes the model and gives it two phases, a few parameters and a solution.
void completeEnvironment(BSolver* s) {
    qz_add_phase(s);
    qz_phase_set_time_limit(s, 0, 60);
    qz_add_phase(s);
    qz_phase_set_iteration_limit(s, 1, 1000000);
    qz_set_seed(s, 3);
    qz_set_advanced_param(s, "qzpExpansionLimit", 50);
    for (int i = 0; i < qz_nb_decisions(s); ++i) qz_expr_set_int_value(s, qz_get_decision(s, i), i % 11);
}

double megabytes(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / 1e6; }

struct Load {
    double seconds;
    double peak;
};

// Loads the file into a new solver and prints the seconds and the peak
// memory of the process; checks the expression count.
int loadAlone(const std::string& path, int expressions) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const auto start = Clock::now();
    qz_load_environment(s, path.c_str());
    const double elapsed = seconds(start);
    if (qz_nb_expressions(s) != expressions) {
        std::fprintf(stderr, "%s loaded %d expressions, not %d\n", path.c_str(), qz_nb_expressions(s), expressions);
        return 1;
    }
    std::printf("%.6f %.1f\n", elapsed, peakMemoryMiB());
    return 0;
}

// Runs the load in a fresh process of this program, so that its peak memory
// is the load's own.
Load load(const char* self, const std::string& path, int expressions) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string count = std::to_string(expressions);
    char* const arguments[] = {const_cast<char*>(self), const_cast<char*>("--load"), const_cast<char*>(path.c_str()),
                               const_cast<char*>(count.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, &actions, nullptr, arguments, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char text[128] = {};
    const ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Load result{};
    if (got <= 0 || status != 0 || std::sscanf(text, "%lf %lf", &result.seconds, &result.peak) != 2) {
        std::fprintf(stderr, "loading %s failed\n", path.c_str());
        std::exit(1);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    gSmall = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&onError, nullptr);
    if (argc == 4 && std::string(argv[1]) == "--load") return loadAlone(argv[2], std::atoi(argv[3]));
    const std::filesystem::path directory = argc > 1 ? argv[1] : "/tmp";
    const std::filesystem::path netlib = argc > 2 ? argv[2] : "/work/shared/data/netlib";

    const char* const formats[] = {"qzm", "qzb", "qzb.gz"};
    auto fileName = [&](const char* kind, const char* extension) {
        return (directory / (std::string("ModelFileBench.") + kind + "." + extension)).string();
    };
    auto start = Clock::now();
    BSolver* model = buildModel();
    const int expressions = qz_nb_expressions(model);
    std::printf("model: %d expressions, %d constraints, built in %.2f s\n", expressions, qz_nb_constraints(model),
                seconds(start));
    // The open model: reading it is reading alone, with no close.
    for (const char* extension : formats) qz_save_environment(model, fileName("open", extension).c_str());
    start = Clock::now();
    qz_close(model);
    const double closeSeconds = seconds(start);
    completeEnvironment(model);
    std::printf("closing it takes %.2f s, a part of every load of the closed environment\n\n", closeSeconds);

    resetPeakMemory();
    const double modelMemory = peakMemoryMiB();
    std::printf("%-7s | %-27s | %-24s | %-24s | %-24s\n", "", "save", "read the open model",
                "load the environment", "");
    std::printf("%-7s | %6s %6s %7s %6s | %6s %7s %9s | %6s %7s %9s |\n", "format", "MB", "s", "MB/s", "+MiB", "s", "MB/s",
                "peak MiB", "s", "MB/s", "peak MiB");
    for (const char* extension : formats) {
        const std::string open = fileName("open", extension);
        const std::string closed = fileName("closed", extension);
        resetPeakMemory();
        start = Clock::now();
        qz_save_environment(model, closed.c_str());
        const double saveSeconds = seconds(start);
        const double saveExtra = peakMemoryMiB() - modelMemory;
        const Load read = load(argv[0], open, expressions);
        const Load full = load(argv[0], closed, expressions);
        const double openMB = megabytes(open);
        const double closedMB = megabytes(closed);
        std::printf("%-7s | %6.1f %6.2f %7.1f %6.0f | %6.2f %7.1f %9.0f | %6.2f %7.1f %9.0f |\n", extension, closedMB,
                    saveSeconds, closedMB / saveSeconds, saveExtra, read.seconds, openMB / read.seconds, read.peak,
                    full.seconds, closedMB / full.seconds, full.peak);
        std::filesystem::remove(open);
        std::filesystem::remove(closed);
    }
    qz_delete_solver(model);

    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(netlib, error)) {
        if (entry.path().string().ends_with(".mps.gz")) files.push_back(entry.path());
    }
    if (files.empty()) {
        std::printf("\nnetlib: no file in %s\n", netlib.string().c_str());
        return 0;
    }
    std::sort(files.begin(), files.end());
    if (gSmall) files.resize(std::min<size_t>(files.size(), 3));
    qz_set_exception_callback(nullptr, nullptr);
    double total = 0.0;
    double slowest = 0.0;
    std::string slowestName;
    int loaded = 0;
    for (const auto& file : files) {
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        start = Clock::now();
        qz_load_environment(s, file.string().c_str());
        const double t = seconds(start);
        if (qz_nb_objectives(s) == 1) ++loaded;
        total += t;
        if (t > slowest) {
            slowest = t;
            slowestName = file.filename().string();
        }
        qz_delete_solver(s);
    }
    std::printf("\nnetlib: %zu files read (%d loaded and closed) in %.2f s; slowest %s, %.3f s\n", files.size(), loaded,
                total, slowestName.c_str(), slowest);
    return 0;
}
