#pragma once

// Random calls of the flat interface, as a careless host program would make
// them: models of every scalar, array and list operator with extreme
// constants, misused arguments, parameters, phases, solves, value reads and
// changes, native functions that fail on some arguments. FlatRandomCallTest
// makes the calls and checks what the solves leave; the QZP export's round
// trip takes the models that close from it (without functions, which a QZP
// program cannot state).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"

namespace tarvek::randomapi {

// The kinds of expression the generator keeps apart to build mostly valid
// models (the solver checks every operand anyway).
enum class Kind { Bool, Int, Double, Array, List, Other };

constexpr long long kIntMax = std::numeric_limits<long long>::max();
constexpr long long kIntMin = std::numeric_limits<long long>::min();

// What the models may hold beyond the scalar, array and list operators.
struct RandomCallerOptions {
    // Native functions called through "call" (host functions, in no file).
    bool nativeFunctions = true;
    // Functions over ranges (sum(range(a, b), function(i) = i * x)).
    bool functions = true;
};

class RandomCaller {
public:
    // A tame caller keeps its constants and bounds far from the 64-bit
    // limits, where the search's integer arithmetic saturates while the
    // model's wraps; its solves must then also leave no difference for the
    // final check to report.
    // The options left out make other draws in their place; with all of
    // them the calls are those of every earlier version.
    RandomCaller(uint64_t seed, bool tame, RandomCallerOptions options = {})
        : state_(seed), hostState_(seed ^ 0x5DEECE66Dull), tame_(tame), options_(options) {
        state_ = next();  // seeds one apart start far apart
        restart();
    }
    ~RandomCaller() { qz_delete_solver(solver_); }
    RandomCaller(const RandomCaller&) = delete;
    RandomCaller& operator=(const RandomCaller&) = delete;

    // Makes the calls; returns the disagreements found after solves.
    std::vector<std::string> run(int calls) {
        for (int c = 0; c < calls; ++c) {
            if (qz_is_closed(solver_)) {
                closedCall();
            } else {
                modelingCall();
            }
        }
        return failures_;
    }
    // Makes modelling calls until a model closes (three refused closes start
    // a new solver, as in run); the solver holding it, or null when none
    // closed within the calls. The solver stays the caller's.
    BSolver* closedModel(int calls) {
        for (int c = 0; c < calls && !qz_is_closed(solver_); ++c) modelingCall();
        return qz_is_closed(solver_) ? solver_ : nullptr;
    }
    int solves() const { return solves_; }
    // How often a callback set the verbosity during a solve.
    int verbosityChanges() const { return verbosityChanges_; }

private:
    BSolver* solver_ = nullptr;
    uint64_t state_;
    // The draws of the host's own habits (a callback that sets the
    // verbosity), apart from those of the calls, which stay what they were
    // for every seed.
    uint64_t hostState_;
    bool tame_;
    RandomCallerOptions options_;
    std::vector<int> byKind_[6];
    std::vector<int> decisions_;
    std::vector<std::string> failures_;
    int solves_ = 0;
    int refusedCloses_ = 0;
    // Whether the solver has the callback that sets the verbosity.
    bool verbosityCallback_ = false;
    int verbosityChanges_ = 0;

    // ---- Random draws (splitmix64, so that every platform makes the same calls) ----
    uint64_t next() { return splitmix(state_); }
    static uint64_t splitmix(uint64_t& state) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    long long between(long long lo, long long hi) {
        return lo + static_cast<long long>(next() % static_cast<uint64_t>(hi - lo + 1));
    }

    // A function of the host: the sum of its arguments, failing where the
    // sum is a multiple of 7 (with the same arguments it always does the
    // same, so that a value computed again is the value the search saw).
    static double native(BSolver* s, ExternalBuffer* buffer, void*) {
        double sum = 0;
        for (int i = 0, n = qz_buffer_size(s, buffer); i < n; ++i) {
            sum += qz_buffer_is_double(s, buffer, i) ? qz_buffer_get_double_value(s, buffer, i)
                                                     : static_cast<double>(qz_buffer_get_int_value(s, buffer, i));
        }
        if (std::isfinite(sum) && std::fmod(std::floor(sum * 4), 7) == 0) throw std::runtime_error("native failure");
        return sum;
    }
    int call(const std::vector<int>& arguments) {
        const int e = qz_create_expression(solver_, QZ_OP_CALL);
        if (e < 0) return e;
        qz_expr_add_operand(solver_, e, qz_create_native_function(solver_, &native, nullptr));
        for (int a : arguments) qz_expr_add_operand(solver_, e, a);
        of(Kind::Double).push_back(e);
        return e;
    }

    std::vector<int>& of(Kind k) { return byKind_[static_cast<int>(k)]; }
    // Any operator code, valid or not, but those the options leave out.
    QzOperator anyOperator() {
        for (;;) {
            const auto op = static_cast<QzOperator>(between(-1, 48));
            const bool native = op == QZ_OP_NATIVE_FUNCTION || op == QZ_OP_CALL;
            const bool function = op == QZ_OP_FUNCTION || op == QZ_OP_ARGUMENT || op == QZ_OP_RANGE;
            if ((options_.nativeFunctions || !native) && (options_.functions || !function)) return op;
        }
    }
    int anyExpression() {
        const int n = qz_nb_expressions(solver_);
        return chance(3) ? between(-2, n + 2) : (n == 0 ? 0 : below(n));
    }
    // An expression of a kind, or else any scalar one, or else a new constant.
    int pick(Kind k) {
        if (!of(k).empty() && !chance(5)) return of(k)[below(static_cast<int>(of(k).size()))];
        return scalar();
    }
    int scalar() {
        const int n = static_cast<int>(of(Kind::Bool).size() + of(Kind::Int).size() + of(Kind::Double).size());
        if (n == 0 || chance(15)) return intConstant();
        int i = below(n);
        for (Kind k : {Kind::Bool, Kind::Int, Kind::Double}) {
            if (i < static_cast<int>(of(k).size())) return of(k)[i];
            i -= static_cast<int>(of(k).size());
        }
        return intConstant();
    }
    // The extreme values come last: a tame caller stays below them.
    long long interestingInt() {
        static const long long values[] = {0,         1,           -1,          2,           3,        7,
                                           -5,        100,         -1000,       1000000007,  1LL << 30, 1LL << 62,
                                           kIntMax,   kIntMax - 1, kIntMin + 1, kIntMin + 2, kIntMin};
        return chance(60) ? between(-6, 10) : values[below(tame_ ? 11 : std::size(values))];
    }
    double interestingDouble() {
        static const double values[] = {0.5, -0.25, 1e-9,   -0.0,  3.75,   2.5,                    -7.5,
                                        1e15, -1e18, 9.3e18, 1e300, -1e308, 1.7976931348623157e308, 4.9e-324};
        return chance(50) ? static_cast<double>(between(-40, 40)) / 8 : values[below(tame_ ? 7 : std::size(values))];
    }
    int intConstant() {
        const long long v = interestingInt();
        const int e = qz_create_int_constant(solver_, v);
        if (e >= 0) of(v == 0 || v == 1 ? Kind::Bool : Kind::Int).push_back(e);
        return e;
    }
    int doubleConstant() {
        // NaN and infinities are refused: the refusals are calls worth making too.
        double v = interestingDouble();
        if (chance(2)) v = chance(50) ? std::nan("") : -std::numeric_limits<double>::infinity();
        const int e = qz_create_double_constant(solver_, v);
        if (e >= 0) of(Kind::Double).push_back(e);
        return e;
    }
    int make(QzOperator op, const std::vector<int>& operands, Kind kind) {
        const int e = qz_create_expression(solver_, op);
        if (e < 0) return e;
        for (int o : operands) qz_expr_add_operand(solver_, e, o);
        of(kind).push_back(e);
        return e;
    }

    // ---- Model building ----
    void decision() {
        switch (below(4)) {
            case 0:
            case 1:
                decisions_.push_back(make(QZ_OP_BOOL, {}, Kind::Bool));
                return;
            case 2: {
                long long lo = chance(80) ? between(-8, 4) : interestingInt();
                long long hi = chance(80) ? lo + std::min(between(0, 12), kIntMax - std::max(lo, 0LL)) : interestingInt();
                if (chance(5)) std::swap(lo, hi);
                decisions_.push_back(make(QZ_OP_INT, {qz_create_int_constant(solver_, lo),
                                                      qz_create_int_constant(solver_, hi)}, Kind::Int));
                return;
            }
            default: {
                double lo = chance(80) ? static_cast<double>(between(-8, 4)) / 2 : interestingDouble();
                double hi = chance(80) ? lo + static_cast<double>(between(0, 20)) / 4 : interestingDouble();
                decisions_.push_back(make(QZ_OP_FLOAT, {qz_create_double_constant(solver_, lo),
                                                        qz_create_double_constant(solver_, hi)}, Kind::Double));
                return;
            }
        }
    }
    std::vector<int> scalars(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(scalar());
        return out;
    }
    void expression() {
        static const QzOperator nary[] = {QZ_OP_SUM, QZ_OP_PROD, QZ_OP_MAX, QZ_OP_MIN};
        static const QzOperator logical[] = {QZ_OP_AND, QZ_OP_OR, QZ_OP_XOR};
        static const QzOperator comparisons[] = {QZ_OP_EQ, QZ_OP_NEQ, QZ_OP_GEQ, QZ_OP_LEQ, QZ_OP_GT, QZ_OP_LT};
        static const QzOperator unary[] = {QZ_OP_ABS, QZ_OP_CEIL, QZ_OP_FLOOR, QZ_OP_ROUND, QZ_OP_SQRT,
                                           QZ_OP_LOG, QZ_OP_EXP, QZ_OP_COS,   QZ_OP_SIN,   QZ_OP_TAN};
        static const QzOperator binary[] = {QZ_OP_SUB, QZ_OP_DIST, QZ_OP_DIV, QZ_OP_MOD, QZ_OP_POW};
        if (chance(3) && options_.nativeFunctions) {
            call(scalars(1 + below(3)));
            return;
        }
        switch (below(chance(10) ? 13 : 12)) {
            case 0:
            case 1: {
                const QzOperator op = nary[below(4)];
                const bool isDouble = chance(30);
                std::vector<int> operands = scalars(1 + below(4));
                if (isDouble) operands.push_back(pick(Kind::Double));
                make(op, operands, isDouble ? Kind::Double : Kind::Int);
                return;
            }
            case 2: {
                std::vector<int> operands;
                for (int i = 0, n = 1 + below(3); i < n; ++i) operands.push_back(pick(Kind::Bool));
                make(logical[below(3)], operands, Kind::Bool);
                return;
            }
            case 3:
            case 4:
                make(comparisons[below(6)], scalars(2), Kind::Bool);
                return;
            case 5: {
                const QzOperator op = unary[below(10)];
                const bool isInt = op == QZ_OP_CEIL || op == QZ_OP_FLOOR || op == QZ_OP_ROUND;
                make(op, {chance(50) ? pick(Kind::Double) : scalar()}, isInt ? Kind::Int : Kind::Double);
                return;
            }
            case 6: {
                const QzOperator op = binary[below(5)];
                make(op, scalars(2), op == QZ_OP_DIV || op == QZ_OP_POW ? Kind::Double : Kind::Int);
                return;
            }
            case 7:
                make(QZ_OP_NOT, {pick(Kind::Bool)}, Kind::Bool);
                return;
            case 8:
                make(QZ_OP_IIF, {pick(Kind::Bool), scalar(), scalar()}, Kind::Int);
                return;
            case 9: {
                const int array = make(QZ_OP_ARRAY, scalars(1 + below(4)), Kind::Array);
                if (chance(70)) make(QZ_OP_AT, {array, pick(Kind::Int)}, Kind::Int);
                if (chance(20)) make(QZ_OP_SCALAR, {array, pick(Kind::Array)}, Kind::Int);
                return;
            }
            case 10: {
                const int list = make(QZ_OP_LIST, {qz_create_int_constant(solver_, between(0, 6))}, Kind::List);
                decisions_.push_back(list);
                if (chance(60)) make(QZ_OP_COUNT, {list}, Kind::Int);
                if (chance(40)) make(QZ_OP_AT, {list, pick(Kind::Int)}, Kind::Int);
                if (chance(30)) make(QZ_OP_INDEXOF, {list, pick(Kind::Int)}, Kind::Int);
                if (chance(20)) make(chance(50) ? QZ_OP_PARTITION : QZ_OP_DISJOINT, {list, pick(Kind::List)}, Kind::Bool);
                return;
            }
            case 11: {
                if (!options_.functions) {
                    make(nary[below(4)], scalars(1 + below(4)), Kind::Int);
                    return;
                }
                // sum(range(a, b), function(i) = i * x)
                const int argument = qz_create_expression(solver_, QZ_OP_ARGUMENT);
                const int body = qz_create_expression(solver_, QZ_OP_PROD);
                qz_expr_add_operand(solver_, body, argument);
                qz_expr_add_operand(solver_, body, scalar());
                const int function = qz_create_expression(solver_, QZ_OP_FUNCTION);
                qz_expr_add_operand(solver_, function, argument);
                qz_expr_add_operand(solver_, function, body);
                const int range = make(QZ_OP_RANGE, {qz_create_int_constant(solver_, between(-2, 2)),
                                                     qz_create_int_constant(solver_, between(-1, 5))},
                                       Kind::Other);
                make(nary[below(4)], {range, function}, Kind::Int);
                return;
            }
            default:
                // Any operator code, valid or not, over any operands.
                make(anyOperator(), {anyExpression(), anyExpression()}, Kind::Other);
                return;
        }
    }
    void modelingCall() {
        const int r = below(100);
        if (r < 14) {
            decision();
        } else if (r < 20) {
            chance(50) ? intConstant() : doubleConstant();
        } else if (r < 62) {
            expression();
        } else if (r < 70) {
            qz_add_constraint(solver_, chance(85) ? pick(Kind::Bool) : anyExpression());
        } else if (r < 76) {
            // Directions beyond minimise and maximise are misuse. Objectives
            // that are also constraints have a bound the search knows.
            const auto direction = static_cast<QzObjectiveDirection>(chance(90) ? below(2) : between(-2, 3));
            int objective = chance(90) ? scalar() : anyExpression();
            if (chance(30) && qz_nb_constraints(solver_) > 0) {
                objective = qz_get_constraint(solver_, below(qz_nb_constraints(solver_)));
            }
            if (qz_nb_objectives(solver_) < 3 || chance(10)) qz_add_objective(solver_, objective, direction);
        } else if (r < 79) {
            qz_expr_add_operand(solver_, anyExpression(), anyExpression());
        } else if (r < 81) {
            if (qz_nb_constraints(solver_) > 0 || chance(20)) qz_remove_constraint(solver_, below(qz_nb_constraints(solver_) + 1));
        } else if (r < 82) {
            if (qz_nb_objectives(solver_) > 1 || chance(20)) qz_remove_objective(solver_, below(qz_nb_objectives(solver_) + 1));
        } else if (r < 84) {
            char text[64];
            qz_model_to_string(solver_, text, below(3) == 0 ? 0 : static_cast<int>(sizeof text));
            qz_expr_set_name(solver_, anyExpression(), chance(50) ? "x" : ("n" + std::to_string(below(50))).c_str());
        } else if (r < 86) {
            qz_solve(solver_);  // refused: the model is open
        } else if (qz_nb_expressions(solver_) > 8 && qz_nb_objectives(solver_) > 0) {
            qz_close(solver_);
            // An expression that fails its checks stays in the model: after a
            // few refused closes the host starts again with a new solver.
            if (!qz_is_closed(solver_) && ++refusedCloses_ >= 3) restart();
        }
    }
    // A host that sets the verbosity from its callback while the search is
    // paused: with "global" the LP/MIP thread runs on and reads it as it
    // reports.
    static void changeVerbosity(BSolver* s, QzCallbackType, void* data) {
        auto* self = static_cast<RandomCaller*>(data);
        ++self->verbosityChanges_;
        qz_set_verbosity(s, 0);
        qz_get_verbosity(s);
    }
    void restart() {
        qz_delete_solver(solver_);
        solver_ = qz_create_solver();
        verbosityCallback_ = false;
        qz_set_verbosity(solver_, 0);
        qz_set_advanced_param(solver_, "finalCheckEnabled", 1);
        for (auto& kind : byKind_) kind.clear();
        decisions_.clear();
        refusedCloses_ = 0;
        if (chance(15)) continuousModel();
    }
    // Float decisions and one objective over them, no constraint: the
    // gradient moves and coordinate search (switched on here) run, and the
    // native function in the objective fails now and then inside them.
    void continuousModel() {
        std::vector<int> x;
        for (int i = 0, n = 2 + below(4); i < n; ++i) {
            x.push_back(make(QZ_OP_FLOAT, {qz_create_double_constant(solver_, -4), qz_create_double_constant(solver_, 4)},
                             Kind::Double));
            decisions_.push_back(x.back());
        }
        std::vector<int> terms;
        for (int v : x) terms.push_back(make(QZ_OP_PROD, {v, v}, Kind::Double));
        if (options_.nativeFunctions) terms.push_back(call({x[0], x[1]}));
        const int objective = make(QZ_OP_SUM, terms, Kind::Double);
        qz_add_objective(solver_, objective, chance(50) ? QZ_OBJECTIVE_MINIMIZE : QZ_OBJECTIVE_MAXIMIZE);
        qz_close(solver_);
        qz_set_advanced_param(solver_, "moveFloatSOLSEnabled", 1);
        qz_set_advanced_param(solver_, "moveFloatSOLSSubEnabled", 1);
    }

    // ---- Closed model: parameters, phases, solves, reads, changes ----
    void ensureBoundedPhases() {
        // Every enabled phase gets an iteration limit, so that a solve ends
        // without a clock; disabled phases may keep none.
        if (qz_nb_phases(solver_) == 0) qz_add_phase(solver_);
        for (int p = 0; p < qz_nb_phases(solver_); ++p) {
            if (qz_phase_is_enabled(solver_, p) && qz_phase_get_iteration_limit(solver_, p) > 3000) {
                qz_phase_set_iteration_limit(solver_, p, between(0, 800));
            }
        }
    }
    void parameter() {
        static const char* names[] = {"neighborhoodSize", "targetingLevel", "restartingLevel", "nbDisplayedObjs",
                                      "amplifierEnabled", "moveFloatDiversification", "basicMovesEnabled",
                                      "partialSolutionsEnabled", "moveExplorationEnabled", "syncIterations",
                                      "global", "global", "moveSequenceEnabled", "moveFloatSOLSEnabled",
                                      "noSuchParameter"};
        static const int values[] = {0, 1, 2, 3, 10, 11, -1, 1000000, 2147483647, -2147483647 - 1};
        switch (below(6)) {
            case 0:
                qz_set_nb_threads(solver_, static_cast<int>(between(0, 2)));
                return;
            case 1:
                qz_set_seed(solver_, static_cast<int>(between(-1, 1000)));
                return;
            case 2:
                qz_set_annealing_level(solver_, static_cast<int>(between(-1, 10)));
                return;
            default:
                qz_set_advanced_param(solver_, names[below(std::size(names))], values[below(std::size(values))]);
                return;
        }
    }
    void phase() {
        const int n = qz_nb_phases(solver_);
        if (n < 4 && chance(30)) qz_add_phase(solver_);
        const int p = static_cast<int>(between(-1, n));
        switch (below(4)) {
            case 0:
                qz_phase_set_iteration_limit(solver_, p, chance(10) ? kIntMax : between(-1, 800));
                return;
            case 1:
                qz_phase_set_enabled(solver_, p, chance(70));
                return;
            case 2:
                qz_phase_set_optimized_objective(solver_, p, static_cast<int>(between(-1, qz_nb_objectives(solver_))));
                return;
            default:
                // Time limits only where no clock can decide the end: zero, or
                // on a phase that also has an iteration limit.
                qz_phase_set_time_limit(solver_, p, chance(50) ? 0 : 1000);
                return;
        }
    }
    void setDecision() {
        if (decisions_.empty()) return;
        const int d = decisions_[below(static_cast<int>(decisions_.size()))];
        if (qz_expr_is_collection(solver_, d)) {
            qz_collection_clear(solver_, d);
            for (int i = 0, n = below(4); i < n; ++i) qz_collection_add(solver_, d, between(-1, 6));
        } else if (qz_expr_is_double(solver_, d)) {
            qz_expr_set_double_value(solver_, d, chance(50) ? interestingDouble() : static_cast<double>(between(-8, 8)) / 2);
        } else {
            qz_expr_set_int_value(solver_, d, chance(70) ? between(-8, 8) : interestingInt());
        }
    }
    void read() {
        const int e = anyExpression();
        char text[128];
        switch (below(5)) {
            case 0:
                qz_expr_get_int_value(solver_, e);
                return;
            case 1:
                qz_expr_get_double_value(solver_, e);
                return;
            case 2:
                qz_expr_is_violated(solver_, e);
                qz_expr_is_undefined(solver_, e);
                return;
            case 3:
                qz_expr_info(solver_, e, text, static_cast<int>(sizeof text));
                return;
            default:
                qz_get_solution_status(solver_);
                qz_solver_info(solver_, text, static_cast<int>(sizeof text));
                qz_stats_get_nb_iterations(solver_, static_cast<int>(between(-2, 2)));
                return;
        }
    }
    void closedCall() {
        const int r = below(100);
        if (r < 10) {
            parameter();
        } else if (r < 22) {
            phase();
        } else if (r < 40) {
            solve();
        } else if (r < 60) {
            setDecision();
        } else if (r < 94) {
            read();
        } else if (r < 97) {
            qz_set_int_objective_bound(solver_, static_cast<int>(between(-1, 2)), interestingInt());
        } else {
            qz_open(solver_);
        }
    }

    // ---- What a solve leaves, and what the solver computes again ----
    // The status and the objective values, compared as the final check of a
    // solve compares them: integers exactly, doubles within the tolerance
    // (the search filters the noise of its double values).
    struct Outcome {
        int status = -1;
        std::vector<bool> undefined;
        std::vector<bool> isDouble;
        std::vector<long long> ints;
        std::vector<double> doubles;
        bool operator==(const Outcome& o) const {
            if (status != o.status || undefined != o.undefined || isDouble != o.isDouble || ints != o.ints) return false;
            for (size_t k = 0; k < doubles.size(); ++k) {
                if (doubles[k] != o.doubles[k] && !approxEqual(doubles[k], o.doubles[k], kTolerance)) return false;
            }
            return true;
        }
    };
    Outcome outcome() {
        Outcome out;
        out.status = qz_get_solution_status(solver_);
        for (int k = 0; k < qz_nb_objectives(solver_); ++k) {
            const int o = qz_get_objective(solver_, k);
            const bool isDouble = qz_expr_is_double(solver_, o);
            out.undefined.push_back(qz_expr_is_undefined(solver_, o));
            out.isDouble.push_back(isDouble);
            out.ints.push_back(isDouble ? 0 : qz_expr_get_int_value(solver_, o));
            out.doubles.push_back(isDouble ? qz_expr_get_double_value(solver_, o) : 0.0);
        }
        return out;
    }
    static std::string show(const Outcome& o) {
        std::ostringstream text;
        text.precision(17);
        text << "status " << o.status << ", objectives";
        for (size_t k = 0; k < o.ints.size(); ++k) {
            text << ' ';
            if (o.undefined[k]) {
                text << "undefined";
            } else if (o.isDouble[k]) {
                text << o.doubles[k];
            } else {
                text << o.ints[k];
            }
        }
        return text.str();
    }
    // Marks the solution changed without changing it: a scalar decision set
    // to its own value.
    bool recompute() {
        for (int d : decisions_) {
            if (!qz_expr_is_decision(solver_, d) || qz_expr_is_collection(solver_, d)) continue;
            if (qz_expr_is_double(solver_, d)) {
                qz_expr_set_double_value(solver_, d, qz_expr_get_double_value(solver_, d));
            } else {
                qz_expr_set_int_value(solver_, d, qz_expr_get_int_value(solver_, d));
            }
            return true;
        }
        return false;
    }
    void solve() {
        ensureBoundedPhases();
        // One solve in eight switches "global" on; every solve with it
        // runs with the callback (registered once per solver).
        if (splitmix(hostState_) % 8 == 0) qz_set_advanced_param(solver_, "global", 1);
        if (!verbosityCallback_ && qz_get_advanced_param(solver_, "global", 0) == 1) {
            qz_set_iteration_between_ticks(solver_, 25);
            qz_add_callback(solver_, QZ_CALLBACK_ITERATION_TICKED, &changeVerbosity, this);
            verbosityCallback_ = true;
        }
        // The final check writes to the standard error what the search
        // claimed and the recomputation does not confirm.
        std::ostringstream check;
        std::streambuf* previous = std::cerr.rdbuf(check.rdbuf());
        qz_solve(solver_);
        std::cerr.rdbuf(previous);
        ++solves_;
        if (tame_ && !check.str().empty()) {
            failures_.push_back("solve " + std::to_string(solves_) + ": the final check reported\n" + check.str() +
                                describeModel());
        }
        const Outcome left = outcome();
        if (!recompute()) return;
        const Outcome again = outcome();
        if (left != again) {
            failures_.push_back("solve " + std::to_string(solves_) + ": " + show(left) + " became " + show(again) +
                                "\n" + describeModel());
        }
    }
    std::string describeModel() const {
        std::string text;
        const BModel& m = solver_->model();
        for (uint32_t k = 0; k < m.objectiveCount(); ++k) {
            text += "objective " + std::to_string(k) + ": " + m.expressionFormula(m.objective(k), false, 100) + "\n";
        }
        for (uint32_t k = 0; k < m.constraintCount(); ++k) {
            text += "constraint " + std::to_string(k) + ": " + m.expressionFormula(m.constraint(k), false, 100) + "\n";
        }
        return text;
    }
};

}  // namespace tarvek::randomapi
