// The black-box solver on the standard test functions of surrogate
// optimisation: Branin, six-hump camel, Goldstein-Price and Hartmann-3 with
// 100 evaluations, Hartmann-6 with 200, and Branin with x1 integer. Each
// function runs 10 seeds, each in a process of its own, several at once.
//
// Per function it prints the evaluations needed to come within 1% of the
// optimum (relative to its magnitude; the median over all seeds, a seed that
// never gets there counting as beyond the budget, and how many seeds got
// there), the median best value after 25, 50, 100 (and 200) evaluations, and
// the time per iteration split into the one-second sub-solves and the rest.
// Then the work outside the sub-solves per iteration at 200 data points
// (instant sub-solves, Hartmann-6), and the time of dgesv on the
// interpolation system of 50, 200 and 500 points.
//
// The model is built and closed through qzbb_*; each process then runs the
// solver's optimiser on its own thread with the real sub-solves behind a
// timer, the same optimiser qzbb_solve runs on its solve thread.
//
// Usage: BlackBoxBench [--jobs N] [--seeds N] [function ...]
//   functions: branin camel goldstein hartmann3 hartmann6 branin-int
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "api/qzbbapi.h"
#include "blackbox/BBCallBack.h"
#include "blackbox/BBSolver.h"
#include "blackbox/BlackBoxSolver.h"
#include "blackbox/CoreSubSolver.h"
#include "blackbox/RBFModels.h"

// LAPACK's Fortran solver for A X = B: every argument is passed by pointer and matrices are
// column-major. It overwrites a with the LU factors and b with the solution, so solving the same
// system again needs fresh copies of both.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

using namespace tarvekblackbox;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// ---- The test functions ----

double branin(const std::vector<double>& x) {
    const double pi = std::numbers::pi;
    // x[1] enters the function only through this squared term, which braninIntegerOptimum relies
    // on. At (pi, 2.275) a is 0 and the cosine is -1, giving 10 - 10 * (1 - 1 / (8 * pi)) =
    // 0.397887, the optimum listed in problems().
    const double a = x[1] - 5.1 / (4 * pi * pi) * x[0] * x[0] + 5 / pi * x[0] - 6;
    return a * a + 10 * (1 - 1 / (8 * pi)) * std::cos(x[0]) + 10;
}

double camel(const std::vector<double>& x) {
    const double a = x[0] * x[0];
    const double b = x[1] * x[1];
    return (4 - 2.1 * a + a * a / 3) * a + x[0] * x[1] + (-4 + 4 * b) * b;
}

// At (0, -1) the factor u + v + 1 vanishes, so a is 1, and b is 30 + 9 * (18 - 48 + 27) = 3; the
// product 3 is the optimum listed in problems().
double goldsteinPrice(const std::vector<double>& x) {
    const double u = x[0];
    const double v = x[1];
    const double a = 1 + (u + v + 1) * (u + v + 1) * (19 - 14 * u + 3 * u * u - 14 * v + 6 * u * v + 3 * v * v);
    const double b = 30 + (2 * u - 3 * v) * (2 * u - 3 * v) * (18 - 32 * u + 12 * u * u + 48 * v - 36 * u * v + 27 * v * v);
    return a * b;
}

// Each of the four rows subtracts a bump of height alpha[i] centred on row i of p. D is deduced
// from both tables, so their widths must agree, and x must hold at least D coordinates. The
// entries of a are positive, so s is never negative and the result lies between -8.4 (minus the
// sum of alpha) and 0.
template <size_t D>
double hartmann(const std::vector<double>& x, const double (&a)[4][D], const double (&p)[4][D]) {
    const double alpha[4] = {1.0, 1.2, 3.0, 3.2};
    double f = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        double s = 0.0;
        for (size_t j = 0; j < D; ++j) s += a[i][j] * (x[j] - p[i][j]) * (x[j] - p[i][j]);
        f -= alpha[i] * std::exp(-s);
    }
    return f;
}

double hartmann3(const std::vector<double>& x) {
    static const double a[4][3] = {{3, 10, 30}, {0.1, 10, 35}, {3, 10, 30}, {0.1, 10, 35}};
    static const double p[4][3] = {{0.3689, 0.1170, 0.2673},
                                   {0.4699, 0.4387, 0.7470},
                                   {0.1091, 0.8732, 0.5547},
                                   {0.0381, 0.5743, 0.8828}};
    return hartmann(x, a, p);
}

double hartmann6(const std::vector<double>& x) {
    static const double a[4][6] = {
        {10, 3, 17, 3.5, 1.7, 8}, {0.05, 10, 17, 0.1, 8, 14}, {3, 3.5, 1.7, 10, 17, 8}, {17, 8, 0.05, 10, 0.1, 14}};
    static const double p[4][6] = {{0.1312, 0.1696, 0.5569, 0.0124, 0.8283, 0.5886},
                                   {0.2329, 0.4135, 0.8307, 0.3736, 0.1004, 0.9991},
                                   {0.2348, 0.1451, 0.3522, 0.2883, 0.3047, 0.6650},
                                   {0.4047, 0.8828, 0.8732, 0.5743, 0.1091, 0.0381}};
    return hartmann(x, a, p);
}

// Branin with x1 restricted to the integers of [-5, 10]: for each x1 the
// function is a parabola in x2, minimised in closed form over [0, 15].
double braninIntegerOptimum() {
    const double pi = std::numbers::pi;
    double best = std::numeric_limits<double>::infinity();
    for (int x1 = -5; x1 <= 10; ++x1) {
        // The x2 that makes the squared term of branin zero. Clamping it gives the minimum over
        // the interval because the function is a parabola in x2: for x1 = 3 the centre 2.39 is
        // used as it is, for x1 = -5 the centre 17.19 becomes 15.
        const double centre = 5.1 / (4 * pi * pi) * x1 * x1 - 5 / pi * x1 + 6;
        const double x2 = std::clamp(centre, 0.0, 15.0);
        best = std::min(best, branin({static_cast<double>(x1), x2}));
    }
    return best;
}

// One test function with its search box. The entries of floats follow the order in which the
// function reads x, so their count must equal its dimension; when firstIsInteger is set, entry 0
// holds the bounds of the int decision.
struct Problem {
    const char* name;
    std::vector<std::pair<double, double>> floats;  // bounds of the float decisions
    bool firstIsInteger;                            // the first decision is an int
    double (*function)(const std::vector<double>&);
    double optimum;
    int budget;
};

// The list is built on each call and returned by value, so callers copy the entry they keep.
// Positions matter: main takes entry 0 for the small run and outsideWork takes entry 4 for
// Hartmann-6.
std::vector<Problem> problems() {
    const std::vector<std::pair<double, double>> unit3(3, {0.0, 1.0});
    const std::vector<std::pair<double, double>> unit6(6, {0.0, 1.0});
    return {
        {"branin", {{-5, 10}, {0, 15}}, false, branin, 0.397887357729739, 100},
        {"camel", {{-3, 3}, {-2, 2}}, false, camel, -1.031628453489877, 100},
        {"goldstein", {{-2, 2}, {-2, 2}}, false, goldsteinPrice, 3.0, 100},
        {"hartmann3", unit3, false, hartmann3, -3.862782147820756, 100},
        {"hartmann6", unit6, false, hartmann6, -3.322368011415515, 200},
        {"branin-int", {{-5, 10}, {0, 15}}, true, branin, braninIntegerOptimum(), 100},
    };
}

// ---- One seed, in a child process ----

// The real sub-solves behind a timer.
class TimedSubSolver final : public SubSolver {
public:
    std::vector<double> propose(const Model& model) override { return timed([&] { return core_.propose(model); }); }
    std::vector<double> fitLeastSquares(const Model& model) override {
        ++leastSquares;
        return timed([&] { return core_.fitLeastSquares(model); });
    }
    std::vector<double> explore(const Explorer& explorer, std::span<const DataPoint* const> data) override {
        return timed([&] { return core_.explore(explorer, data); });
    }

    double seconds = 0.0;
    int leastSquares = 0;
    // Start of the first sub-solve, meaningful only once started is true. runSeed measures the
    // loop from here, which leaves out the evaluations made before any sub-solve.
    Clock::time_point first{};
    bool started = false;

private:
    template <typename Call>
    std::vector<double> timed(Call&& call) {
        // Taken before the call, so the first sub-solve counts both in the loop time and in the
        // sub-solve time, and their difference is the work outside the sub-solves.
        const auto start = Clock::now();
        if (!started) {
            first = start;
            started = true;
        }
        std::vector<double> result = call();
        // The member seconds hides the free function of the same name inside this class, hence the
        // qualified call.
        seconds += ::seconds(start, Clock::now());
        return result;
    }
    CoreSubSolver core_;
};

// User data of the native function of one model. The solver is given its address, so the recorder
// and the Problem it points to must outlive every evaluation. values is in evaluation order:
// values[i] comes from evaluation i + 1.
struct Recorder {
    const Problem* problem;
    std::vector<double> values;
};

// Evaluates the test function at the point in the buffer and records the result. Int arguments are
// widened to double, so the same branin serves both the continuous and the integer problem.
double evaluate(BBSolver* s, BBExternalBuffer* b, void* userData) {
    Recorder& r = *static_cast<Recorder*>(userData);
    std::vector<double> x;
    for (int i = 0; i < qzbb_buffer_size(s, b); ++i) {
        x.push_back(qzbb_buffer_is_double(s, b, i) ? qzbb_buffer_get_double_value(s, b, i)
                                                   : static_cast<double>(qzbb_buffer_get_int_value(s, b, i)));
    }
    const double v = r.problem->function(x);
    r.values.push_back(v);
    return v;
}

void onError(QzBBErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    // In a child process this status makes collect in the parent report the seed and end the whole
    // benchmark.
    std::exit(1);
}

// Builds and closes the problem's model through qzbb_*.
BBSolver* buildModel(const Problem& p, Recorder& recorder) {
    BBSolver* s = qzbb_create_solver();
    std::vector<int> decisions;
    for (size_t j = 0; j < p.floats.size(); ++j) {
        // Only the first decision can be an int. Its bounds are stored as doubles and cast below,
        // which drops any fraction, so they should be whole numbers.
        const bool integer = j == 0 && p.firstIsInteger;
        const int x = qzbb_create_expression(s, integer ? QZBB_OP_INT : QZBB_OP_FLOAT);
        if (integer) {
            qzbb_expr_add_operand(s, x, qzbb_create_int_constant(s, static_cast<long long>(p.floats[j].first)));
            qzbb_expr_add_operand(s, x, qzbb_create_int_constant(s, static_cast<long long>(p.floats[j].second)));
        } else {
            qzbb_expr_add_operand(s, x, qzbb_create_double_constant(s, p.floats[j].first));
            qzbb_expr_add_operand(s, x, qzbb_create_double_constant(s, p.floats[j].second));
        }
        decisions.push_back(x);
    }
    const int f = qzbb_create_native_function(s, evaluate, &recorder);
    const int call = qzbb_create_expression(s, QZBB_OP_CALL);
    qzbb_expr_add_operand(s, call, f);
    // The function is the first operand and its arguments follow in the order of p.floats, the
    // order in which the test functions index x.
    for (int x : decisions) qzbb_expr_add_operand(s, call, x);
    qzbb_add_objective(s, call, QZBB_OBJECTIVE_MINIMIZE);
    qzbb_close(s);
    return s;
}

// Runs one seed and writes "values...;iterations;loopSeconds;subSolveSeconds;leastSquares".
std::string runSeed(const Problem& p, uint32_t seed) {
    qzbb_set_exception_callback(onError, nullptr);
    // Declared before the solver is built because buildModel hands its address to the native
    // function.
    Recorder recorder{&p, {}};
    BBSolver* s = buildModel(p, recorder);
    TimedSubSolver sub;
    BlackBoxSolver optimiser(*s->callback(), 0, sub);
    optimiser.setSeed(seed);
    optimiser.setEvaluationLimit(static_cast<uint32_t>(p.budget));
    optimiser.run();
    // Read right after run() returns, so that formatting the results is not timed. A budget used
    // up before any sub-solve leaves started false and the loop time 0.
    const double loop = sub.started ? seconds(sub.first, Clock::now()) : 0.0;
    std::ostringstream out;
    // 17 significant digits bring a double back unchanged through text, so the parent compares the
    // very values the child computed.
    out.precision(17);
    for (double v : recorder.values) out << v << ",";
    out << ";" << optimiser.iterationCount() << ";" << loop << ";" << sub.seconds << ";" << sub.leastSquares;
    qzbb_delete_solver(s);
    return out.str();
}

// What one child reports, as the parent reads it back; the fields are in the order runSeed writes
// them.
struct SeedResult {
    std::vector<double> values;
    int iterations = 0;
    double loopSeconds = 0.0;
    double subSolveSeconds = 0.0;
    int leastSquares = 0;
};

// Reverses the text of runSeed, and must change with it. For "0.5,0.25,;2;0.1;0.08;0" the first
// getline takes "0.5,0.25,", which yields two values since nothing follows the last comma; then
// come 2 iterations, 0.1 s of loop, 0.08 s of sub-solves and no least-squares fit.
SeedResult parse(const std::string& text) {
    SeedResult r;
    std::istringstream in(text);
    std::string values;
    std::getline(in, values, ';');
    std::istringstream list(values);
    for (std::string v; std::getline(list, v, ',');) r.values.push_back(std::stod(v));
    char sep;
    in >> r.iterations >> sep >> r.loopSeconds >> sep >> r.subSolveSeconds >> sep >> r.leastSquares;
    return r;
}

// Runs every seed of the problem in child processes, at most jobs at once.
std::vector<SeedResult> runAll(const Problem& p, int seeds, int jobs) {
    struct Child {
        pid_t pid;
        int fd;
        int seed;
    };
    std::vector<std::string> outputs(static_cast<size_t>(seeds));
    std::vector<Child> running;
    // Waits for one child and stores its text under its seed, so the results are in seed order
    // whatever order the children finish in. A child that fails ends the benchmark, as a median
    // over fewer seeds would not be comparable.
    auto collect = [&](Child c) {
        std::string text;
        char buffer[4096];
        // Reads to the end of the pipe before waitpid: a child blocked on a full pipe would never
        // exit if the parent waited for it first.
        for (ssize_t n; (n = read(c.fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(c.fd);
        int status = 0;
        waitpid(c.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s seed %d failed\n", p.name, c.seed);
            std::exit(1);
        }
        outputs[static_cast<size_t>(c.seed)] = text;
    };
    for (int seed = 0; seed < seeds; ++seed) {
        // All slots are taken, so the oldest child is collected first, even if a younger one is
        // already done. jobs must be at least 1, otherwise front() would be called on an empty
        // vector.
        if (static_cast<int>(running.size()) == jobs) {
            collect(running.front());
            running.erase(running.begin());
        }
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        // Empties the stdio buffers before the fork. Otherwise the child would inherit pending
        // output and print it a second time when onError leaves through std::exit, which flushes.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string text = runSeed(p, static_cast<uint32_t>(seed));
            // The result goes out in a single write; a partial or failed one turns into a failure
            // status that collect sees.
            if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
            // _exit skips the exit handlers and stdio buffers inherited from the parent, and keeps
            // the child from going on with the parent's loop.
            _exit(0);
        }
        // The parent's write end must be closed before the next fork. While it or a copy inherited
        // by a later child stayed open, read in collect would not see the end of this child's
        // output.
        close(fds[1]);
        running.push_back({pid, fds[0], seed});
    }
    for (const Child& c : running) collect(c);
    std::vector<SeedResult> results;
    for (const std::string& text : outputs) results.push_back(parse(text));
    return results;
}

// Takes a copy because it sorts. v must not be empty. Infinite entries are allowed: with 10 seeds
// of which 5 reached the target, the middle pair is one finite value and one infinity, so the
// median is infinite; 6 are needed for a finite one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Smallest of the first k values, or of all of them when there are fewer; infinity when there are
// none.
double bestAfter(const std::vector<double>& values, size_t k) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < std::min(k, values.size()); ++i) best = std::min(best, values[i]);
    return best;
}

void report(const Problem& p, const std::vector<SeedResult>& results) {
    // The magnitude keeps the target above the optimum when the optimum is negative: for camel it
    // is -1.031628 + 0.010316 = -1.021312, for goldstein 3.03.
    const double target = p.optimum + 0.01 * std::fabs(p.optimum);
    std::vector<double> reach;
    int reached = 0;
    for (const SeedResult& r : results) {
        // Stays infinite for a seed that never reaches the target, which sorts it behind all the
        // others in the median.
        double at = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < r.values.size(); ++i) {
            if (r.values[i] <= target) {
                at = static_cast<double>(i + 1);
                ++reached;
                break;
            }
        }
        reach.push_back(at);
    }
    const double m = median(reach);
    std::printf("%-11s optimum %.6f, budget %d\n", p.name, p.optimum, p.budget);
    if (std::isfinite(m)) {
        std::printf("  within 1%%: %d of %zu seeds, median %.1f evaluations\n", reached, results.size(), m);
    } else {
        std::printf("  within 1%%: %d of %zu seeds, median beyond the budget\n", reached, results.size());
    }
    std::printf("  median best:");
    for (size_t k : {size_t{25}, size_t{50}, size_t{100}, size_t{200}}) {
        // Checkpoints beyond the budget are left out: a budget of 100 prints three of them, the
        // budget of 10 of the small run prints none.
        if (k > static_cast<size_t>(p.budget)) break;
        std::vector<double> best;
        for (const SeedResult& r : results) best.push_back(bestAfter(r.values, k));
        std::printf("  %zu: %.6f", k, median(best));
    }
    std::printf("\n");
    // Times and iterations are summed over all seeds before dividing, so each iteration weighs the
    // same, however many its seed made. The rest, loop minus sub, also contains the evaluations of
    // the test function made within the loop.
    double iterations = 0.0;
    double loop = 0.0;
    double sub = 0.0;
    int leastSquares = 0;
    for (const SeedResult& r : results) {
        iterations += r.iterations;
        loop += r.loopSeconds;
        sub += r.subSolveSeconds;
        leastSquares += r.leastSquares;
    }
    std::printf("  per iteration: %.3f s, of which sub-solves %.3f s, the rest %.1f ms; least-squares fits: %d\n",
                loop / iterations, sub / iterations, 1000 * (loop - sub) / iterations, leastSquares);
    std::fflush(stdout);
}

// ---- Work outside the sub-solves, and dgesv ----

// Instant sub-solves: random points of the box.
class RandomSubSolver final : public SubSolver {
public:
    std::vector<double> propose(const Model& model) override { return point(model.callback().dimension()); }
    // Zero coefficients, one for each centre and each term of the tail, which is the length of the
    // vector the caller asked for.
    std::vector<double> fitLeastSquares(const Model& model) override {
        return std::vector<double>(model.centreCount() + model.tailSize(), 0.0);
    }
    std::vector<double> explore(const Explorer& explorer, std::span<const DataPoint* const>) override {
        return point(explorer.callback().dimension());
    }

private:
    std::vector<double> point(uint32_t d) {
        std::vector<double> x(d);
        for (double& v : x) {
            // The unsigned 32-bit state wraps modulo 2^32, and dividing by 2^32 puts v in [0, 1),
            // inside the unit box of Hartmann-6. From the start state 7 the next state is
            // 1025555898 and v is about 0.2388.
            state_ = state_ * 1664525u + 1013904223u;
            v = static_cast<double>(state_) / 4294967296.0;
        }
        return x;
    }
    uint32_t state_ = 7;
};

// Stamps every evaluation and stops the optimiser after a number of them.
class StampingCallback final : public BlackBoxCallback {
public:
    StampingCallback(BlackBoxCallback& inner, size_t stopAfter) : inner_(inner), stopAfter_(stopAfter) {}

    double evaluate() override {
        // Stamped before the inner evaluation, so the gap between two stamps holds one evaluation
        // and the iteration work that follows it.
        stamps.push_back(Clock::now());
        // Equality makes the request once, during evaluation number stopAfter_, which still
        // completes and returns its value.
        if (stamps.size() == stopAfter_) optimiser->requestStop();
        return inner_.evaluate();
    }
    void setDoubleValue(uint32_t i, double x) override { inner_.setDoubleValue(i, x); }
    double getDoubleLowerBound(uint32_t i) const override { return inner_.getDoubleLowerBound(i); }
    double getDoubleUpperBound(uint32_t i) const override { return inner_.getDoubleUpperBound(i); }
    uint32_t getNbDoubles() const override { return inner_.getNbDoubles(); }
    void setIntValue(uint32_t i, int64_t v) override { inner_.setIntValue(i, v); }
    int64_t getIntLowerBound(uint32_t i) const override { return inner_.getIntLowerBound(i); }
    int64_t getIntUpperBound(uint32_t i) const override { return inner_.getIntUpperBound(i); }
    uint32_t getNbInts() const override { return inner_.getNbInts(); }

    // Must be set before the run: evaluate() dereferences it at the stop count. It cannot be a
    // constructor argument, since the optimiser is itself constructed from this callback.
    BlackBoxSolver* optimiser = nullptr;
    std::vector<Clock::time_point> stamps;

private:
    BlackBoxCallback& inner_;
    size_t stopAfter_;
};

// Hartmann-6 with instant sub-solves: each iteration is then the model
// choice, the fit and the bookkeeping. The limit is high enough that the box
// does not move (which would drop data points) before 205 evaluations.
void outsideWork() {
    const Problem h6 = problems()[4];
    Recorder recorder{&h6, {}};
    BBSolver* s = buildModel(h6, recorder);
    RandomSubSolver sub;
    StampingCallback stamping(*s->callback(), 206);
    BlackBoxSolver optimiser(stamping, 0, sub);
    stamping.optimiser = &optimiser;
    optimiser.setEvaluationLimit(1000);
    optimiser.run();
    std::vector<double> perIteration;
    // Stamp i belongs to evaluation i + 1, so the gap after it is spent with i + 1 evaluations
    // made. With 206 stamps i runs from 195 to 204: ten gaps, at 196 to 205 evaluations, around
    // the 200 of the printed line.
    for (size_t i = 195; i + 1 < stamping.stamps.size(); ++i) {
        perIteration.push_back(seconds(stamping.stamps[i], stamping.stamps[i + 1]));
    }
    std::printf("work outside the sub-solves (hartmann6, instant sub-solves): %.1f ms per iteration at 200 points\n",
                1000 * median(perIteration));
    qzbb_delete_solver(s);
}

void dgesvTimes() {
    std::printf("dgesv on the cubic interpolation system (6 variables), ms per solve:");
    for (int n : {50, 200, 500}) {
        // The matrix of n random centres with the linear tail.
        const int d = 6;
        // One row per centre, d for the linear terms and one for the constant: 57, 207 and 507 for
        // the three sizes.
        const int order = n + d + 1;
        std::vector<double> centres(static_cast<size_t>(n * d));
        uint32_t state = 11;
        for (double& c : centres) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<double>(state) / 4294967296.0;
        }
        // Starting from zeros leaves the lower right block of d + 1 rows and columns at 0, as the
        // interpolation system needs; the loops below fill only the other blocks.
        std::vector<double> a(static_cast<size_t>(order) * order, 0.0);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < n; ++k) {
                double r2 = 0.0;
                for (int j = 0; j < d; ++j) {
                    const double diff = centres[static_cast<size_t>(i * d + j)] - centres[static_cast<size_t>(k * d + j)];
                    r2 += diff * diff;
                }
                // The cube of the distance, computed from its square. The matrix is symmetric, so
                // filling it by rows gives dgesv the same matrix in its column-major order.
                a[static_cast<size_t>(i) * order + k] = r2 * std::sqrt(r2);
            }
            for (int j = 0; j < d; ++j) {
                a[static_cast<size_t>(i) * order + n + j] = a[static_cast<size_t>(n + j) * order + i] =
                    centres[static_cast<size_t>(i * d + j)];
            }
            a[static_cast<size_t>(i) * order + n + d] = a[static_cast<size_t>(n + d) * order + i] = 1.0;
        }
        // Fewer repetitions for larger systems, whose single solves take longer, to keep the total
        // time short.
        const int reps = n <= 50 ? 200 : n <= 200 ? 40 : 8;
        std::vector<double> work;
        std::vector<double> rhs;
        std::vector<int> pivots(static_cast<size_t>(order));
        double total = 0.0;
        for (int r = 0; r < reps; ++r) {
            // dgesv destroys both the matrix and the right-hand side, so each repetition starts
            // from fresh copies, made before the clock starts.
            work = a;
            rhs.assign(static_cast<size_t>(order), 1.0);
            const int one = 1;
            int info = 0;
            const auto start = Clock::now();
            dgesv_(&order, &one, work.data(), &order, pivots.data(), rhs.data(), &order, &info);
            total += seconds(start, Clock::now());
        }
        std::printf("  %d points: %.3f", n, 1000 * total / reps);
    }
    std::printf("\n");
}

// The first three fields of /proc/loadavg, the averages over 1, 5 and 15 minutes. Where the file
// cannot be read the fields stay empty and only the two separating spaces are returned.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    int jobs = 5;
    int seeds = 10;
    std::vector<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which becomes 1 here; runAll needs at
            // least one slot, and median at least one seed.
            jobs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
            seeds = std::max(1, std::atoi(argv[++i]));
        } else {
            // Everything that is not an option followed by a value counts as a function name.
            // Names are compared exactly below, and one that matches no problem selects nothing.
            chosen.push_back(argv[i]);
        }
    }
    std::printf("BlackBoxBench: %d seeds per function, %d processes at once; load average %s\n", seeds, jobs,
                loadAverage().c_str());
    if (small) {
        // One seed of Branin with a few evaluations past the initial design.
        Problem p = problems()[0];
        p.budget = 10;
        report(p, runAll(p, 1, 1));
        return 0;
    }
    // Both measurements run in this process before any child is started, so the seeds' processes
    // do not compete with them for the processor.
    dgesvTimes();
    outsideWork();
    for (const Problem& p : problems()) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), p.name) == chosen.end()) continue;
        report(p, runAll(p, seeds, jobs));
    }
    std::printf("load average at the end %s\n", loadAverage().c_str());
    return 0;
}
