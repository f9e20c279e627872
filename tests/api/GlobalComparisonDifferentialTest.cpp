// The "global" solve of models that read a comparison as a value: inside a
// sum, a product, another comparison, the condition of an iif, the objective
// itself, a division, sub, abs, floor, round, a negation or a scalar
// product. Such a comparison is a step of its operands, which the linear
// relaxation cannot state: no proof may come from it. Every model is judged
// against its optimum found by enumeration in the test (the integers and
// booleans enumerated, the one float decision solved in closed form), and
// against the search alone, run with the same seed and iteration limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BSolver.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"

namespace tarvek {
namespace {

// What one solve ended with.
struct Outcome {
    int status = -1;
    double objective = 0.0;
    std::vector<double> values;  // the decisions' values, in creation order
    bool bounded = false;        // the MIP task took its relaxation for exact
    std::vector<std::string> errors;
};

std::vector<std::string>* errorSink = nullptr;

// The value of an expression of any type, as a double.
double ValueOf(BSolver* s, int e) {
    return qz_expr_is_double(s, e) ? qz_expr_get_double_value(s, e) : static_cast<double>(qz_expr_get_int_value(s, e));
}

// One solve of the model that build states (it lists the decisions and
// returns the objective), on one thread.
Outcome Solve(const std::function<int(FlatModel&, std::vector<int>&)>& build, bool global, int seed,
              long long iterations) {
    Outcome out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    FlatModel m;
    std::vector<int> decisions;
    const int objective = build(m, decisions);
    if (global) qz_set_advanced_param(m.s, "global", 1);
    qz_close(m.s);
    qz_set_nb_threads(m.s, 1);
    qz_set_seed(m.s, seed);
    const int phase = qz_add_phase(m.s);
    qz_phase_set_iteration_limit(m.s, phase, iterations);
    // Only a guard against a hang: the iteration limit ends the phase.
    qz_phase_set_time_limit(m.s, phase, 60);
    qz_solve(m.s);
    out.status = qz_get_solution_status(m.s);
    out.bounded = m.s->mipThreadEnv() && m.s->mipThreadEnv()->task && m.s->mipThreadEnv()->task->isBoundValid();
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = ValueOf(m.s, objective);
        for (int d : decisions) out.values.push_back(ValueOf(m.s, d));
    }
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

const char* StatusName(int status) {
    switch (status) {
        case QZ_STATUS_INCONSISTENT: return "INCONSISTENT";
        case QZ_STATUS_INFEASIBLE: return "INFEASIBLE";
        case QZ_STATUS_FEASIBLE: return "FEASIBLE";
        case QZ_STATUS_OPTIMAL: return "OPTIMAL";
        default: return "unknown";
    }
}

// ---- The models of the report, each with its optimum worked out by hand ----

struct HandCase {
    const char* what;
    // States the model; returns the objective, lists the decisions.
    std::function<int(FlatModel&, std::vector<int>&)> build;
    double optimum;
};

TEST(GlobalComparisonDifferentialTest, ComparisonsReadAsValuesKeepTheOptimum) {
    // Most models: x float in [0, 10], y integer in [0, 10], x + y <= 10.
    const auto xy = [](FlatModel& m, std::vector<int>& d, int& x, int& y) {
        x = m.floatVar(0.0, 10.0);
        y = m.intVar(0, 10);
        d = {x, y};
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {x, y}), m.ic(10)}));
    };
    const auto maximise = [](FlatModel& m, int e) {
        qz_add_objective(m.s, e, QZ_OBJECTIVE_MAXIMIZE);
        return e;
    };
    const std::vector<HandCase> cases = {
        // y = 3, x = 7.
        {"x + 5 (y >= 3)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.ic(5), m.make(QZ_OP_GEQ, {y, m.ic(3)})})}));
         },
         12.0},
        {"x (y >= 3)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             return maximise(m, m.make(QZ_OP_PROD, {x, m.make(QZ_OP_GEQ, {y, m.ic(3)})}));
         },
         7.0},
        // y >= 3 frees x: x = 10 and y = 10.
        {"x + y with x + 10 (y <= 2) <= 12",
         [&](FlatModel& m, std::vector<int>& d) {
             const int x = m.floatVar(0.0, 10.0), y = m.intVar(0, 10);
             d = {x, y};
             const int step = m.make(QZ_OP_PROD, {m.ic(10), m.make(QZ_OP_LEQ, {y, m.ic(2)})});
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {x, step}), m.ic(12)}));
             return maximise(m, m.make(QZ_OP_SUM, {x, y}));
         },
         20.0},
        // x + y >= 4 is the constraint: -4.
        {"(x + y <= 3) == 0 over x, y in [-3, 6]",
         [&](FlatModel& m, std::vector<int>& d) {
             const int x = m.intVar(-3, 6), y = m.intVar(-3, 6);
             d = {x, y};
             const int below = m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {x, y}), m.ic(3)});
             qz_add_constraint(m.s, m.make(QZ_OP_EQ, {below, m.ic(0)}));
             const int minusX = m.make(QZ_OP_PROD, {m.ic(-1), x}), minusY = m.make(QZ_OP_PROD, {m.ic(-1), y});
             return maximise(m, m.make(QZ_OP_SUM, {minusX, minusY}));
         },
         -4.0},
        // x <= 2 asks for y >= 5; x = 6, y = -3 asks nothing.
        {"(x <= 2) <= (y >= 5) over x, y in [-3, 6], maximise x - y",
         [&](FlatModel& m, std::vector<int>& d) {
             const int x = m.intVar(-3, 6), y = m.intVar(-3, 6);
             d = {x, y};
             const int left = m.make(QZ_OP_LEQ, {x, m.ic(2)}), right = m.make(QZ_OP_GEQ, {y, m.ic(5)});
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {left, right}));
             return maximise(m, m.make(QZ_OP_SUB, {x, y}));
         },
         9.0},
        {"the objective x >= 6",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             return maximise(m, m.make(QZ_OP_GEQ, {x, m.ic(6)}));
         },
         1.0},
        {"iif(y >= 3, 5, 0) + x",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_IIF, {m.make(QZ_OP_GEQ, {y, m.ic(3)}), m.ic(5), m.ic(0)});
             return maximise(m, m.make(QZ_OP_SUM, {x, step}));
         },
         12.0},
        // Only y >= 3 leaves x + y <= 10 a way: y = 3 .. 10 with x = 10 - y.
        {"iif(y >= 3, x, x + 20) <= 10",
         [&](FlatModel& m, std::vector<int>& d) {
             const int x = m.floatVar(0.0, 10.0), y = m.intVar(0, 10);
             d = {x, y};
             const int shifted = m.make(QZ_OP_SUM, {x, m.ic(20)});
             const int chosen = m.make(QZ_OP_IIF, {m.make(QZ_OP_GEQ, {y, m.ic(3)}), x, shifted});
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {chosen, m.ic(10)}));
             qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {x, y}), m.ic(10)}));
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.dc(0.5), y})}));
         },
         8.5},
        {"x + (y >= 3) / 0.2",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_DIV, {m.make(QZ_OP_GEQ, {y, m.ic(3)}), m.dc(0.2)});
             return maximise(m, m.make(QZ_OP_SUM, {x, step}));
         },
         12.0},
        // y = 3, x = 7 against y = 0, x = 10, less 5.
        {"x - 5 (y <= 2)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_PROD, {m.ic(5), m.make(QZ_OP_LEQ, {y, m.ic(2)})});
             return maximise(m, m.make(QZ_OP_SUB, {x, step}));
         },
         7.0},
        {"x + 5 abs(y >= 3)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_ABS, {m.make(QZ_OP_GEQ, {y, m.ic(3)})});
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.ic(5), step})}));
         },
         12.0},
        {"x + 5 floor(y >= 3)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_FLOOR, {m.make(QZ_OP_GEQ, {y, m.ic(3)})});
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.ic(5), step})}));
         },
         12.0},
        {"x + 5 round(y >= 3)",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int step = m.make(QZ_OP_ROUND, {m.make(QZ_OP_GEQ, {y, m.ic(3)})});
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.ic(5), step})}));
         },
         12.0},
        {"x - 5 (-(y >= 3))",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int negated = m.make(QZ_OP_PROD, {m.ic(-1), m.make(QZ_OP_GEQ, {y, m.ic(3)})});
             return maximise(m, m.make(QZ_OP_SUB, {x, m.make(QZ_OP_PROD, {m.ic(5), negated})}));
         },
         12.0},
        {"x + scalar([5, 0], [y >= 3, y])",
         [&](FlatModel& m, std::vector<int>& d) {
             int x, y;
             xy(m, d, x, y);
             const int weights = m.make(QZ_OP_ARRAY, {m.ic(5), m.ic(0)});
             const int values = m.make(QZ_OP_ARRAY, {m.make(QZ_OP_GEQ, {y, m.ic(3)}), y});
             return maximise(m, m.make(QZ_OP_SUM, {x, m.make(QZ_OP_SCALAR, {weights, values})}));
         },
         12.0},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const Outcome out = Solve(c.build, true, seed, 20000);
            EXPECT_TRUE(out.errors.empty()) << out.errors.front();
            EXPECT_TRUE(out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL)
                << StatusName(out.status);
            if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
                EXPECT_NEAR(out.objective, c.optimum, 1e-4) << StatusName(out.status);
            }
        }
    }
}

// ---- Random models that read comparisons through every operator ----

// A node of a random model, as the test evaluates it.
struct Term {
    enum Kind {
        Int, Bool, Float, Const,
        Sum, Prod, Sub, Div, Abs, Floor, Round, Iif, Min, Max, At, Scalar, Array,
        Geq, Leq, Eq, Neq, Gt, Lt, And, Or, Not, Xor,
    };
    Kind kind;
    std::vector<int> args;
    double value = 0.0;       // a constant's value
    bool integer = true;      // a constant stated as an integer
    int decision = -1;        // a decision's position
};

// An affine function of the model's one float decision x: a x + b. Every
// term the generator reads by a step (a comparison, a condition, abs, floor,
// round, min, max) is free of x, so that with the integers fixed each term
// is affine in x.
struct Affine {
    double a = 0.0, b = 0.0;
};

struct RandomModel {
    std::vector<Term> terms;
    int ints = 0, bools = 0;
    std::vector<int> lower, upper;  // of the integers
    bool hasFloat = false;
    double xLower = 0.0, xUpper = 0.0;
    std::vector<int> constraints;
    int objective = -1;
    bool maximise = true;

    int add(Term t) {
        terms.push_back(std::move(t));
        return static_cast<int>(terms.size()) - 1;
    }

    // The term at the integers and booleans of point (x left free).
    Affine eval(int t, const std::vector<int>& point) const {
        const Term& e = terms[static_cast<size_t>(t)];
        const auto arg = [&](size_t k) { return eval(e.args[k], point); };
        const auto flat = [&](size_t k) {
            const Affine v = arg(k);
            EXPECT_EQ(v.a, 0.0) << "the generator read x by a step";
            return v.b;
        };
        switch (e.kind) {
            case Term::Int:
            case Term::Bool: return {0.0, static_cast<double>(point[static_cast<size_t>(e.decision)])};
            case Term::Float: return {1.0, 0.0};
            case Term::Const: return {0.0, e.value};
            case Term::Sum: {
                Affine v;
                for (size_t k = 0; k < e.args.size(); ++k) {
                    const Affine w = arg(k);
                    v.a += w.a;
                    v.b += w.b;
                }
                return v;
            }
            case Term::Prod: {
                Affine v{0.0, 1.0};
                for (size_t k = 0; k < e.args.size(); ++k) {
                    const Affine w = arg(k);
                    EXPECT_TRUE(v.a == 0.0 || w.a == 0.0) << "the generator multiplied x by x";
                    v = {v.a * w.b + v.b * w.a, v.b * w.b};
                }
                return v;
            }
            case Term::Sub: {
                const Affine l = arg(0), r = arg(1);
                return {l.a - r.a, l.b - r.b};
            }
            case Term::Div: {
                const Affine l = arg(0);
                const double d = flat(1);
                return {l.a / d, l.b / d};
            }
            case Term::Abs: return {0.0, std::fabs(flat(0))};
            // The solver's tolerant rounding: floor of v + 1e-6, round as the
            // floor of v + 0.5 under the same tolerance.
            case Term::Floor: return {0.0, std::floor(flat(0) + 1e-6)};
            case Term::Round: return {0.0, std::floor(flat(0) + 0.5 + 1e-6)};
            case Term::Iif: return flat(0) != 0.0 ? arg(1) : arg(2);
            case Term::Min:
            case Term::Max: {
                double v = flat(0);
                for (size_t k = 1; k < e.args.size(); ++k)
                    v = e.kind == Term::Min ? std::min(v, flat(k)) : std::max(v, flat(k));
                return {0.0, v};
            }
            case Term::At: {
                const Term& array = terms[static_cast<size_t>(e.args[0])];
                return eval(array.args[static_cast<size_t>(flat(1))], point);
            }
            case Term::Scalar: {
                const Term& weights = terms[static_cast<size_t>(e.args[0])];
                const Term& values = terms[static_cast<size_t>(e.args[1])];
                Affine v;
                for (size_t k = 0; k < values.args.size(); ++k) {
                    const double w = eval(weights.args[k], point).b;
                    const Affine x = eval(values.args[k], point);
                    v.a += w * x.a;
                    v.b += w * x.b;
                }
                return v;
            }
            case Term::Array: break;
            case Term::Geq: return {0.0, flat(0) >= flat(1) ? 1.0 : 0.0};
            case Term::Leq: return {0.0, flat(0) <= flat(1) ? 1.0 : 0.0};
            case Term::Eq: return {0.0, flat(0) == flat(1) ? 1.0 : 0.0};
            case Term::Neq: return {0.0, flat(0) != flat(1) ? 1.0 : 0.0};
            case Term::Gt: return {0.0, flat(0) > flat(1) ? 1.0 : 0.0};
            case Term::Lt: return {0.0, flat(0) < flat(1) ? 1.0 : 0.0};
            case Term::And: return {0.0, flat(0) != 0.0 && flat(1) != 0.0 ? 1.0 : 0.0};
            case Term::Or: return {0.0, flat(0) != 0.0 || flat(1) != 0.0 ? 1.0 : 0.0};
            case Term::Xor: return {0.0, (flat(0) != 0.0) != (flat(1) != 0.0) ? 1.0 : 0.0};
            case Term::Not: return {0.0, flat(0) == 0.0 ? 1.0 : 0.0};
        }
        ADD_FAILURE() << "an array read as a value";
        return {};
    }

    // Whether a constraint may compare x: only a row (<=, >=, ==) does.
    static bool readsX(const Term& e) { return e.kind == Term::Leq || e.kind == Term::Geq || e.kind == Term::Eq; }

    // Whether the constraint holds at point with x = value: a row that x
    // enters within 1e-5 relative to its sides, ten times the search's own
    // tolerance on a comparison of floats.
    bool holds(int c, const std::vector<int>& point, double x) const {
        const Term& e = terms[static_cast<size_t>(c)];
        if (!readsX(e)) return eval(c, point).b != 0.0;
        const Affine l = eval(e.args[0], point), r = eval(e.args[1], point);
        if (l.a == 0.0 && r.a == 0.0) return eval(c, point).b != 0.0;
        const double left = l.a * x + l.b, right = r.a * x + r.b;
        const double d = left - right;
        const double tol = 1e-5 * (1.0 + std::fabs(left) + std::fabs(right));
        return e.kind == Term::Leq ? d <= tol : e.kind == Term::Geq ? d >= -tol : std::fabs(d) <= tol;
    }

    // The constraints at the integers and booleans of point leave x within
    // [lo, hi]; false when they leave it nothing.
    bool interval(const std::vector<int>& point, double& lo, double& hi) const {
        lo = hasFloat ? xLower : 0.0;
        hi = hasFloat ? xUpper : 0.0;
        for (const int c : constraints) {
            const Term& e = terms[static_cast<size_t>(c)];
            if (!readsX(e)) {
                if (eval(c, point).b == 0.0) return false;
                continue;
            }
            const Affine l = eval(e.args[0], point), r = eval(e.args[1], point);
            if (l.a == 0.0 && r.a == 0.0) {
                if (eval(c, point).b == 0.0) return false;
                continue;
            }
            // a x + b compared with 0: an equation only where an iif puts x
            // into a row the generator made over integers.
            const double a = l.a - r.a, b = l.b - r.b;
            if (e.kind == Term::Eq || (e.kind == Term::Leq) == (a > 0)) hi = std::min(hi, -b / a);
            if (e.kind == Term::Eq || (e.kind == Term::Geq) == (a > 0)) lo = std::max(lo, -b / a);
        }
        return lo <= hi;
    }

    // The optimum by enumeration of the integers and booleans, x taken at
    // the end of its interval the objective prefers; false when no point
    // meets the constraints.
    bool optimum(double& best) const {
        std::vector<int> point(static_cast<size_t>(ints + bools));
        for (int j = 0; j < ints; ++j) point[static_cast<size_t>(j)] = lower[static_cast<size_t>(j)];
        bool found = false;
        for (;;) {
            double lo = 0.0, hi = 0.0;
            if (interval(point, lo, hi)) {
                const Affine f = eval(objective, point);
                const bool up = (f.a > 0) == maximise;
                const double v = f.a == 0.0 ? f.b : f.a * (up ? hi : lo) + f.b;
                if (!found || (maximise ? v > best : v < best)) best = v;
                found = true;
            }
            size_t j = 0;
            for (; j < point.size(); ++j) {
                const int top = static_cast<int>(j) < ints ? upper[j] : 1;
                if (point[j] < top) {
                    ++point[j];
                    break;
                }
                point[j] = static_cast<int>(j) < ints ? lower[j] : 0;
            }
            if (j == point.size()) return found;
        }
    }

    std::string text(int t) const {
        const Term& e = terms[static_cast<size_t>(t)];
        static const char* names[] = {"int", "bool", "float", "const", "sum", "prod", "sub", "div", "abs",
                                      "floor", "round", "iif", "min", "max", "at", "scalar", "array", "geq",
                                      "leq", "eq", "neq", "gt", "lt", "and", "or", "not", "xor"};
        if (e.kind == Term::Int) return "y" + std::to_string(e.decision);
        if (e.kind == Term::Bool) return "b" + std::to_string(e.decision - ints);
        if (e.kind == Term::Float) return "x";
        if (e.kind == Term::Const) {
            std::string v = std::to_string(e.value);
            v.erase(v.find_last_not_of('0') + 1);
            if (v.back() == '.') v.pop_back();
            return v;
        }
        std::string out = std::string(names[e.kind]) + "(";
        for (size_t k = 0; k < e.args.size(); ++k) out += (k ? ", " : "") + text(e.args[k]);
        return out + ")";
    }
    std::string text() const {
        std::string out;
        for (int j = 0; j < ints; ++j) {
            out += "y" + std::to_string(j) + " in [" + std::to_string(lower[j]) + ", ";
            out += std::to_string(upper[j]) + "]; ";
        }
        if (bools > 0) out += std::to_string(bools) + " booleans; ";
        if (hasFloat) out += "x in [" + std::to_string(xLower) + ", " + std::to_string(xUpper) + "]; ";
        for (const int c : constraints) out += "constraint " + text(c) + "; ";
        return out + (maximise ? "maximize " : "minimize ") + text(objective);
    }
};

// Builds random models. Every constant is a multiple of 1/4 and every divisor
// 2, 4 or 0.5, so the terms are exact in doubles and no comparison depends on
// the solver's tolerance.
class ModelMaker {
public:
    explicit ModelMaker(uint32_t seed) : rng_(seed) {}

    RandomModel make() {
        m_ = RandomModel{};
        m_.ints = 1 + below(3);
        m_.bools = below(3);
        m_.hasFloat = below(2) == 0;
        for (int j = 0; j < m_.ints; ++j) {
            const int lo = -below(4);
            m_.lower.push_back(lo);
            m_.upper.push_back(lo + 2 + below(7));
        }
        for (int j = 0; j < m_.ints; ++j) {
            Term t{Term::Int, {}};
            t.decision = j;
            ints_.push_back(m_.add(t));
        }
        for (int j = 0; j < m_.bools; ++j) {
            Term t{Term::Bool, {}};
            t.decision = m_.ints + j;
            bools_.push_back(m_.add(t));
        }
        if (m_.hasFloat) {
            static const double lows[] = {0.0, 0.5, -2.25};
            static const double widths[] = {5.0, 7.75, 10.0};
            m_.xLower = lows[below(3)];
            m_.xUpper = m_.xLower + widths[below(3)];
            x_ = m_.add(Term{Term::Float, {}});
        }
        // A point the constraints are made to hold at: most models have a
        // solution; a few get a side of their own and may have none.
        reference_.assign(static_cast<size_t>(m_.ints + m_.bools), 0);
        for (int j = 0; j < m_.ints; ++j) reference_[j] = m_.lower[j] + below(m_.upper[j] - m_.lower[j] + 1);
        for (int j = 0; j < m_.bools; ++j) reference_[static_cast<size_t>(m_.ints + j)] = below(2);
        xReference_ = m_.xLower + 0.25 * below(static_cast<int>((m_.xUpper - m_.xLower) * 4) + 1);
        const int rows = 1 + below(3);
        for (int i = 0; i < rows; ++i) m_.constraints.push_back(constraint());
        m_.maximise = below(2) == 0;
        m_.objective = objective();
        ints_.clear();
        bools_.clear();
        return m_;
    }

private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    int constant(double v, bool integer = true) {
        Term t{Term::Const, {}};
        t.value = v;
        t.integer = integer;
        return m_.add(t);
    }
    int node(Term::Kind k, std::vector<int> args) { return m_.add(Term{k, std::move(args)}); }
    int small() { return constant(below(7) - 3); }
    int factor() {
        const int k = below(6) - 3;
        return constant(k >= 0 ? k + 1 : k);
    }
    int leaf() {
        if (!bools_.empty() && below(4) == 0) return bools_[static_cast<size_t>(below(m_.bools))];
        return ints_[static_cast<size_t>(below(m_.ints))];
    }
    int boolean() { return bools_.empty() ? comparison(0) : bools_[static_cast<size_t>(below(m_.bools))]; }
    // A linear form of the integers and booleans.
    int linear() {
        std::vector<int> parts;
        const int n = 1 + below(2);
        for (int k = 0; k < n; ++k) parts.push_back(below(3) == 0 ? leaf() : node(Term::Prod, {factor(), leaf()}));
        if (below(2) == 0) parts.push_back(small());
        return parts.size() == 1 ? parts[0] : node(Term::Sum, parts);
    }
    // A comparison of linear forms, or at depth a comparison of a comparison.
    int comparison(int depth) {
        static const Term::Kind linearKinds[] = {Term::Geq, Term::Leq, Term::Eq};
        static const Term::Kind allKinds[] = {Term::Geq, Term::Leq, Term::Eq, Term::Neq, Term::Gt, Term::Lt};
        const Term::Kind k = below(4) == 0 ? allKinds[below(6)] : linearKinds[below(3)];
        if (depth > 0 && below(3) == 0) {
            const int inner = comparison(depth - 1);
            switch (below(3)) {
                case 0: return node(k, {inner, constant(below(2))});
                case 1: return node(k, {inner, boolean()});
                default: return node(k, {inner, comparison(depth - 1)});
            }
        }
        const int left = linear();
        const int right = below(2) == 0 ? linear() : constant(below(9) - 3);
        return node(k, {left, right});
    }
    // A value that reads comparison c through one operator; x may enter
    // where the value stays affine in it.
    int reading(int c, bool xAllowed) {
        const bool useX = xAllowed && m_.hasFloat && below(2) == 0;
        const auto other = [&] { return useX ? x_ : leaf(); };
        // Mostly the operators the relaxation represents, whose reading of
        // the comparison it would hold at its current value.
        static const int8_t cases[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 8, 9, 9, 10, 10, 11, 12, 13, 14, 15};
        switch (cases[below(sizeof cases)]) {
            case 0: return node(Term::Sum, {node(Term::Prod, {factor(), c}), linear()});
            case 1: return node(Term::Prod, {c, other()});
            case 2: {
                static const double divisors[] = {2.0, 4.0, 0.5};
                return node(Term::Div, {node(Term::Sum, {c, other()}), constant(divisors[below(3)], false)});
            }
            case 3:
                if (below(2) == 0) return node(Term::Sub, {other(), node(Term::Prod, {factor(), c})});
                return node(Term::Sub, {c, other()});
            case 4:
                if (below(2) == 0) return node(Term::Abs, {c});
                return node(Term::Abs, {node(Term::Sub, {node(Term::Prod, {factor(), c}), leaf()})});
            case 5: {
                if (below(2) == 0) return node(Term::Floor, {c});
                const int shifted = node(Term::Sum, {node(Term::Prod, {factor(), c}), leaf()});
                return node(Term::Floor, {node(Term::Div, {shifted, constant(2.0, false)})});
            }
            case 6:
                if (below(2) == 0) return node(Term::Round, {c});
                return node(Term::Round, {node(Term::Div, {node(Term::Sum, {c, leaf()}), constant(2.0, false)})});
            case 7: return node(Term::Prod, {constant(-1), c});
            case 8: {
                const int weights = node(Term::Array, {factor(), factor()});
                return node(Term::Scalar, {weights, node(Term::Array, {c, other()})});
            }
            case 9: {
                const auto branch = [&] { return below(3) == 0 ? small() : below(2) == 0 ? other() : linear(); };
                return node(Term::Iif, {c, branch(), branch()});
            }
            case 10: {
                // The comparison compared again: with a constant, a boolean
                // or another comparison.
                static const Term::Kind kinds[] = {Term::Eq, Term::Geq, Term::Leq};
                const int second = below(3) == 0 ? constant(below(2)) : below(2) == 0 ? boolean() : comparison(0);
                return node(kinds[below(3)], {c, second});
            }
            case 11: return node(below(2) == 0 ? Term::Min : Term::Max, {c, leaf()});
            case 12: {
                static const Term::Kind kinds[] = {Term::And, Term::Or, Term::Xor};
                return node(kinds[below(3)], {c, boolean()});
            }
            case 13: return node(Term::Not, {c});
            case 14: return node(Term::At, {node(Term::Array, {other(), linear()}), c});
            default: return c;
        }
    }
    // A boolean that reads comparison c and is no comparison itself: a
    // constraint of another kind.
    int booleanReading(int c) {
        switch (below(5)) {
            case 0: {
                static const Term::Kind kinds[] = {Term::And, Term::Or, Term::Xor};
                return node(kinds[below(3)], {c, boolean()});
            }
            case 1: return node(Term::Not, {c});
            case 2: return node(Term::Iif, {c, boolean(), boolean()});
            case 3: return node(Term::At, {node(Term::Array, {boolean(), boolean()}), c});
            default: return bools_.empty() ? c : bools_[static_cast<size_t>(below(m_.bools))];
        }
    }
    int constraint() {
        const int c = comparison(1);
        const int form = below(6);
        if (form == 0) return c;  // a comparison of comparisons or a plain row
        if (form == 1) {
            // Made to hold at the reference point.
            const int b = booleanReading(c);
            return m_.eval(b, reference_).b != 0.0 ? b : node(Term::Not, {b});
        }
        const int value = reading(c, true);
        int left = value;
        if (below(2) == 0) left = node(Term::Sum, {value, linear()});
        const Affine v = m_.eval(left, reference_);
        const double at = v.a * xReference_ + v.b;
        const bool own = below(10) == 0;
        const double slack = own ? 0.25 * (below(17) - 8) : 0.25 * below(5);
        // With x in the row it is an inequality: an equation would pin x to
        // a point the search meets only within its tolerance.
        const Term::Kind k = v.a == 0.0 && form == 2 ? Term::Eq : below(2) == 0 ? Term::Leq : Term::Geq;
        const double side = k == Term::Eq ? (own ? at + slack : at) : k == Term::Leq ? at + slack : at - slack;
        return node(k, {left, constant(side, side == std::floor(side))});
    }
    int objective() {
        switch (below(4)) {
            case 0: return comparison(1);  // the objective itself
            case 1: return reading(comparison(1), true);
            default: {
                std::vector<int> parts = {reading(comparison(1), true)};
                if (below(2) == 0) parts.push_back(reading(comparison(0), true));
                if (m_.hasFloat) parts.push_back(node(Term::Prod, {factor(), x_}));
                if (below(2) == 0) parts.push_back(linear());
                return parts.size() == 1 ? parts[0] : node(Term::Sum, parts);
            }
        }
    }

    std::mt19937 rng_;
    RandomModel m_;
    std::vector<int> ints_, bools_;
    int x_ = -1;
    std::vector<int> reference_;
    double xReference_ = 0.0;
};

QzOperator OperatorOf(Term::Kind k) {
    switch (k) {
        case Term::Sum: return QZ_OP_SUM;
        case Term::Prod: return QZ_OP_PROD;
        case Term::Sub: return QZ_OP_SUB;
        case Term::Div: return QZ_OP_DIV;
        case Term::Abs: return QZ_OP_ABS;
        case Term::Floor: return QZ_OP_FLOOR;
        case Term::Round: return QZ_OP_ROUND;
        case Term::Iif: return QZ_OP_IIF;
        case Term::Min: return QZ_OP_MIN;
        case Term::Max: return QZ_OP_MAX;
        case Term::At: return QZ_OP_AT;
        case Term::Scalar: return QZ_OP_SCALAR;
        case Term::Array: return QZ_OP_ARRAY;
        case Term::Geq: return QZ_OP_GEQ;
        case Term::Leq: return QZ_OP_LEQ;
        case Term::Eq: return QZ_OP_EQ;
        case Term::Neq: return QZ_OP_NEQ;
        case Term::Gt: return QZ_OP_GT;
        case Term::Lt: return QZ_OP_LT;
        case Term::And: return QZ_OP_AND;
        case Term::Or: return QZ_OP_OR;
        case Term::Not: return QZ_OP_NOT;
        case Term::Xor: return QZ_OP_XOR;
        default: return QZ_OP_CONST;
    }
}

// States the random model through the flat interface; returns its objective
// and lists its decisions (integers, booleans, then x).
int StateModel(const RandomModel& r, FlatModel& m, std::vector<int>& decisions) {
    std::vector<int> expr(r.terms.size(), -1);
    const std::function<int(int)> state = [&](int t) {
        int& e = expr[static_cast<size_t>(t)];
        if (e != -1) return e;
        const Term& term = r.terms[static_cast<size_t>(t)];
        switch (term.kind) {
            case Term::Int:
                e = m.intVar(r.lower[static_cast<size_t>(term.decision)], r.upper[static_cast<size_t>(term.decision)]);
                break;
            case Term::Bool: e = m.make(QZ_OP_BOOL); break;
            case Term::Float: e = m.floatVar(r.xLower, r.xUpper); break;
            case Term::Const:
                e = term.integer ? m.ic(static_cast<long long>(term.value)) : m.dc(term.value);
                break;
            default: {
                std::vector<int> operands;
                for (const int a : term.args) operands.push_back(state(a));
                e = qz_create_expression(m.s, OperatorOf(term.kind));
                for (const int o : operands) qz_expr_add_operand(m.s, e, o);
            }
        }
        return e;
    };
    decisions.clear();
    for (size_t t = 0; t < r.terms.size(); ++t) {
        const Term::Kind k = r.terms[t].kind;
        if (k == Term::Int || k == Term::Bool || k == Term::Float) decisions.push_back(state(static_cast<int>(t)));
    }
    for (const int c : r.constraints) qz_add_constraint(m.s, state(c));
    const int objective = state(r.objective);
    qz_add_objective(m.s, objective, r.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    return objective;
}

struct SweepCounts {
    int models = 0, infeasible = 0, solves = 0, bounded = 0, optimal = 0, reached = 0;
};

// Solves each model with "global" and by the search alone under each seed,
// and judges the answers against the enumeration.
SweepCounts SweepRandomModels(uint32_t first, uint32_t last, int seeds, long long iterations) {
    SweepCounts counts;
    for (uint32_t k = first; k < last; ++k) {
        ModelMaker maker(k);
        const RandomModel r = maker.make();
        const std::string what = "model " + std::to_string(k) + ": " + r.text();
        double optimum = 0.0;
        const bool feasible = r.optimum(optimum);
        ++counts.models;
        counts.infeasible += feasible ? 0 : 1;
        const double tol = 1e-4 * std::max(1.0, std::fabs(optimum));
        const auto build = [&](FlatModel& m, std::vector<int>& decisions) { return StateModel(r, m, decisions); };
        for (int seed = 0; seed < seeds; ++seed) {
            const Outcome alone = Solve(build, false, seed, iterations);
            const Outcome global = Solve(build, true, seed, iterations);
            ++counts.solves;
            const std::string run = what + " (seed " + std::to_string(seed) + ")";
            for (const Outcome* out : {&alone, &global}) {
                const char* who = out == &global ? "global: " : "search alone: ";
                EXPECT_TRUE(out->errors.empty()) << who << run << ": " << out->errors.front();
                if (out->status == QZ_STATUS_INCONSISTENT) {
                    EXPECT_FALSE(feasible) << who << run << ": INCONSISTENT, optimum " << optimum;
                }
                if (out->status != QZ_STATUS_FEASIBLE && out->status != QZ_STATUS_OPTIMAL) continue;
                // The answer meets the constraints (x within the search's
                // tolerance) and its objective is the model's there.
                std::vector<int> point(out->values.size());
                for (size_t j = 0; j < static_cast<size_t>(r.ints + r.bools); ++j)
                    point[j] = static_cast<int>(std::lround(out->values[j]));
                const double x = r.hasFloat ? out->values.back() : 0.0;
                std::string values;
                for (const double v : out->values) values += " " + std::to_string(v);
                for (const int c : r.constraints) {
                    EXPECT_TRUE(r.holds(c, point, x))
                        << who << run << ": the answer" << values << " breaks " << r.text(c);
                }
                const Affine f = r.eval(r.objective, point);
                EXPECT_NEAR(out->objective, f.a * x + f.b, 1e-6 * std::max(1.0, std::fabs(out->objective)))
                    << who << run;
                EXPECT_TRUE(feasible) << who << run << ": an answer to a model without solution";
                if (!feasible) continue;
                EXPECT_TRUE(r.maximise ? out->objective <= optimum + tol : out->objective >= optimum - tol)
                    << who << run << ": " << out->objective << " past the optimum " << optimum;
                if (out->status == QZ_STATUS_OPTIMAL) {
                    EXPECT_NEAR(out->objective, optimum, tol) << who << run << ": OPTIMAL off the optimum";
                }
            }
            if (global.bounded) ++counts.bounded;
            if (global.status == QZ_STATUS_OPTIMAL) ++counts.optimal;
            if ((global.status == QZ_STATUS_FEASIBLE || global.status == QZ_STATUS_OPTIMAL) &&
                std::fabs(global.objective - optimum) <= tol)
                ++counts.reached;
            // "global" adds a task beside the search: its answer is never
            // worse than the search's alone.
            if (alone.status == QZ_STATUS_FEASIBLE || alone.status == QZ_STATUS_OPTIMAL) {
                EXPECT_TRUE(global.status == QZ_STATUS_FEASIBLE || global.status == QZ_STATUS_OPTIMAL)
                    << run << ": global " << StatusName(global.status) << ", the search alone " << alone.objective;
                if (global.status == QZ_STATUS_FEASIBLE || global.status == QZ_STATUS_OPTIMAL) {
                    EXPECT_TRUE(r.maximise ? global.objective >= alone.objective - tol
                                           : global.objective <= alone.objective + tol)
                        << run << ": global " << global.objective << ", the search alone " << alone.objective;
                }
            }
        }
    }
    return counts;
}

// bounded counts the solves whose relaxation the task took for exact: only
// those whose comparisons the close decided remain.
TEST(GlobalComparisonDifferentialTest, RandomModelsMatchTheEnumeration) {
    const SweepCounts c = SweepRandomModels(1, 401, 2, 5000);
    std::printf("models %d (infeasible %d), solves %d: bounded %d, optimal %d, at the optimum %d\n", c.models,
                c.infeasible, c.solves, c.bounded, c.optimal, c.reached);
    EXPECT_GT(c.models - c.infeasible, 300);
}

TEST(GlobalComparisonDifferentialLongTest, RandomModelsMatchTheEnumeration) {
    const SweepCounts c = SweepRandomModels(401, 3401, 3, 5000);
    std::printf("models %d (infeasible %d), solves %d: bounded %d, optimal %d, at the optimum %d\n", c.models,
                c.infeasible, c.solves, c.bounded, c.optimal, c.reached);
    EXPECT_GT(c.models - c.infeasible, 2400);
}

}  // namespace
}  // namespace tarvek
