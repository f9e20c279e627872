/*
 * Implements the functions with which programs make expressions, such as sum, max or iif, either
 * on a model or as globals. buildExpression is the shared path: it checks the number of arguments,
 * then their kinds, then lets fold compute the result, and adds an expression to the model when
 * fold declines. Some folders build expressions themselves, after joining the constants into one
 * operand. The slot before the first argument, args[-1], holds the receiver, which decides the
 * model. One table of names and operators feeds both registrations at the end.
 */
#include "modules/ExpressionBuilders.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/qzexception.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VMap.h"
#include "modeler/VModel.h"
#include "modeler/VNode.h"
#include "modeler/VRange.h"
#include "modeler/VTarvek.h"
#include "modules/CoreModule.h"
#include "modules/MathModule.h"
#include "modules/NativeBinding.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A fixed count gets its own wording: with both limits at 2 and n at 3 the text says "takes 2",
// not "at most 2". The two later tests serve operators with a range of counts.
void checkCount(const VNativeFunction& self, uint32_t least, uint32_t most, uint32_t n) {
    std::string_view name = self.name()->view();
    if (least == most && n != least) {
        throw kernelError(QZ_ERROR_MODELER, "Function '", name, "' takes ", least, " argument(s) but ", n,
                          " were provided.");
    }
    if (n < least) {
        throw kernelError(QZ_ERROR_MODELER, "Function '", name, "' takes at least ", least, " argument(s) but ", n,
                          " were provided.");
    }
    if (n > most) {
        throw kernelError(QZ_ERROR_MODELER, "Function '", name, "' takes at most ", most, " argument(s) but ", n,
                          " were provided.");
    }
}

// Whether an argument passes the kinds of its operand position.
bool passes(const QzModule& qz, const Value& v, uint8_t kinds) {
    // Booleans are ints here too, so a position that takes booleans but not ints still admits an
    // int for which isBoolean() holds.
    if (v.isInt()) return (kinds & kTypeInt) || ((kinds & kTypeBool) && v.isBoolean());
    if (v.isDouble()) return kinds & kTypeDouble;
    if (!v.isReference()) return false;
    // A node passes whatever the position accepts. Its own type is not judged here; the solver can
    // still refuse it when build adds the operand.
    if (v.hasType(qz.nodeType())) return true;
    ModuleRegistry& rt = qz.registry();
    if (v.hasType(rt.mapType())) return kinds & kTypeArray;
    if (v.callKind() != kNotCallable) return kinds & kTypeFunction;
    if (v.hasType(rt.core().rangeType())) return kinds & kTypeRange;
    return false;
}

void checkKinds(const QzModule& qz, const Operator& op, const Value* args, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // The accepted kinds depend on the position, and the first argument that fails is
        // reported, numbered from 0.
        uint8_t kinds = op.acceptedTypes(i);
        if (!passes(qz, args[i], kinds)) {
            throw kernelError(QZ_ERROR_MODELER, "Operator '", op.name, "' cannot handle argument of type '",
                              args[i].typeName(), "' : ", describeTypeMask(kinds), " expression expected for argument #", i,
                              ".");
        }
    }
}

// The model a builder builds in: the receiver when it is a model, else the
// program's model.
VModel& modelFor(QzModule& qz, const Value& receiver) {
    // A builder called as a global has no model as its receiver, so it falls back to the program's
    // model.
    if (receiver.hasType(qz.modelType())) return *receiver.as<VModel>();
    return qz.model();
}

// The operand expression of an argument that passed the kind check.
int32_t operandOf(VModel& model, const Value& v) {
    BSolver* solver = model.solver();
    if (v.isInt()) return qz_create_int_constant(solver, v.i);
    if (v.isDouble()) return qz_create_double_constant(solver, v.d);
    QzModule& qz = model.module();
    if (v.hasType(qz.nodeType())) {
        // A node is handed on as a bare index, and the same index in another solver would stand
        // for another expression. The owner is therefore checked before the index is used.
        qzCheckOwnership(solver, v.as<VNode>()->solver(), "include/api/qzexpression", __LINE__,
                         "tarvek::QzExpression::addOperand");
        return v.as<VNode>()->index();
    }
    // Maps, functions and ranges must first become expressions of the model. The node made for
    // them is needed only for its index and is let go on return.
    AutoRef<VNode> made;
    if (v.hasType(qz.registry().mapType())) {
        made = model.mapToArray(v.as<VMap>());
    } else if (v.callKind() == kNativeCall) {
        made = model.createNativeFunction(v);
    } else if (v.callKind() == kUserCall) {
        made = model.functionToExpression(v);
    } else {
        // A range is the last kind that passes() admits, and the cast relies on that check having
        // run.
        made = model.rangeToExpression(*v.as<VRange>());
    }
    return made->index();
}

// A new expression of the operator over the operands, in order. The
// operands are made first; an operand that the expression refuses removes
// the expression again before the error goes on, so a program that catches
// the error keeps a model that closes.
Value build(QzModule& qz, const Value& receiver, int op, const Value* const* operands, size_t count,
            const Value* constant = nullptr) {
    VModel& model = modelFor(qz, receiver);
    BSolver* solver = model.solver();
    std::vector<int32_t> indices;
    indices.reserve(count + (constant ? 1 : 0));
    // The joined constant goes first, whatever its place in the call: sum(x, 2, y, 3) gets the
    // operands 5, x, y.
    if (constant) indices.push_back(operandOf(model, *constant));
    for (size_t i = 0; i < count; ++i) indices.push_back(operandOf(model, *operands[i]));
    int32_t e = qz_create_expression(solver, static_cast<QzOperator>(op));
    try {
        for (int32_t operand : indices) qz_expr_add_operand(solver, e, operand);
    } catch (...) {
        qz_discard_expression(solver, e);
        throw;
    }
    return Value::object(model.node(e));
}

Value buildAll(QzModule& qz, const Value& receiver, int op, const Value* args, uint32_t n) {
    // build takes pointers because the folders hand it a selection of the arguments; here all of
    // them go in, in call order.
    std::vector<const Value*> operands;
    operands.reserve(n);
    for (uint32_t i = 0; i < n; ++i) operands.push_back(&args[i]);
    return build(qz, receiver, op, operands.data(), operands.size());
}

// Both the int and the double form match, and a negative zero counts as zero.
bool isZero(const Value& v) { return (v.isInt() && v.i == 0) || (v.isDouble() && v.d == 0.0); }
bool isOne(const Value& v) { return (v.isInt() && v.i == 1) || (v.isDouble() && v.d == 1.0); }
// Ints mark a missing value with the reserved number kIntUndefined, where doubles have NaN.
bool isUndefined(const Value& v) { return v.isInt() && v.i == kIntUndefined; }

// The arguments of an n-ary builder split into ints, doubles and others.
struct Split {
    // These point into the caller's argument array, so a Split must not outlive the call.
    std::vector<const Value*> others;
    // The flags record that such a number was present, which the totals alone cannot tell: a total
    // of 0.0 may come from doubles or from none.
    bool anyInt = false;
    bool anyDouble = false;
};

Split splitArguments(const Value* args, uint32_t n) {
    Split s;
    for (uint32_t i = 0; i < n; ++i) {
        if (args[i].isInt()) {
            s.anyInt = true;
        } else if (args[i].isDouble()) {
            s.anyDouble = true;
        } else {
            s.others.push_back(&args[i]);
        }
    }
    return s;
}

Value foldSum(QzModule& qz, const Value& receiver, const Value* args, uint32_t n) {
    Split s = splitArguments(args, n);
    // Ints are added apart from doubles to keep all 64 bits, which a double cannot. sum(1, 2, 0.5)
    // collects 3 and 0.5 and returns 3.5.
    int64_t ints = 0;
    double doubles = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        if (args[i].isInt()) ints = wrappingAdd(ints, args[i].i);
        if (args[i].isDouble()) doubles += args[i].d;
    }
    // One double among the arguments makes the result a double, even when its value is whole:
    // sum(1, 2.0) is 3.0.
    if (s.others.empty()) return s.anyDouble ? Value::real(doubles + static_cast<double>(ints)) : Value::integer(ints);
    Value constant;
    // A total of zero adds nothing, so no constant is made: sum(x, 0) is built over x alone.
    if (doubles != 0.0) {
        constant = Value::real(static_cast<double>(ints) + doubles);
    } else if (ints != 0) {
        constant = Value::integer(ints);
    }
    return build(qz, receiver, QZ_OP_SUM, s.others.data(), s.others.size(), constant.isNil() ? nullptr : &constant);
}

Value foldProd(QzModule& qz, const Value& receiver, const Value* args, uint32_t n) {
    Split s = splitArguments(args, n);
    // Both totals start at 1, the value that leaves a product unchanged.
    int64_t ints = 1;
    double doubles = 1.0;
    for (uint32_t i = 0; i < n; ++i) {
        if (args[i].isInt()) ints = wrappingMul(ints, args[i].i);
        if (args[i].isDouble()) doubles *= args[i].d;
    }
    if (s.others.empty()) return s.anyDouble ? Value::real(doubles * static_cast<double>(ints)) : Value::integer(ints);
    // A zero settles the product even when expressions are present: prod(x, 0) returns the int 0
    // and adds nothing to the model. The type of the zero follows the total that became zero.
    if (doubles == 0.0) return Value::real(0.0);
    if (ints == 0) return Value::integer(0);
    Value constant;
    if (doubles != 1.0) {
        constant = Value::real(static_cast<double>(ints) * doubles);
    } else if (ints != 1) {
        constant = Value::integer(ints);
    }
    return build(qz, receiver, QZ_OP_PROD, s.others.data(), s.others.size(), constant.isNil() ? nullptr : &constant);
}

// max (kMax) or min folded over the numbers.
template <bool kMax>
Value foldExtremum(QzModule& qz, const Value& receiver, const Value* args, uint32_t n) {
    Split s = splitArguments(args, n);
    // Each total starts at the value that loses every comparison, minus infinity for max and plus
    // infinity for min, so the first number seen replaces it.
    int64_t ints = kMax ? kIntMinusInfinity : kIntPlusInfinity;
    double doubles = kMax ? -kInf : kInf;
    for (uint32_t i = 0; i < n; ++i) {
        const Value& v = args[i];
        // Once undefined or NaN turns up, it stays: the test skips further numbers of that type.
        // It has to be explicit, because std::max and std::min give different answers for NaN
        // depending on the order of their arguments, and the undefined int would compare like an
        // ordinary number.
        if (v.isInt() && ints != kIntUndefined) {
            ints = v.i == kIntUndefined ? kIntUndefined : (kMax ? std::max(ints, v.i) : std::min(ints, v.i));
        } else if (v.isDouble() && !std::isnan(doubles)) {
            doubles = std::isnan(v.d) ? kNaN : (kMax ? std::max(doubles, v.d) : std::min(doubles, v.d));
        }
    }
    // Stays nil when no number was given. Testing for nil and not for a neutral value keeps each
    // number that was given as an operand.
    Value number;
    if (s.anyDouble && s.anyInt) {
        // Mixed input is compared as doubles: max(3, 2.5) returns 3.0. An undefined int has no
        // double of its own, so it turns into NaN, and NaN on either side makes the result NaN.
        double i = ints == kIntUndefined ? kNaN : static_cast<double>(ints);
        number = Value::real(std::isnan(i) || std::isnan(doubles) ? kNaN : (kMax ? std::max(i, doubles) : std::min(i, doubles)));
    } else if (s.anyDouble) {
        number = Value::real(doubles);
    } else if (s.anyInt) {
        number = Value::integer(ints);
    }
    if (s.others.empty()) return number;
    return build(qz, receiver, kMax ? QZ_OP_MAX : QZ_OP_MIN, s.others.data(), s.others.size(),
                 number.isNil() ? nullptr : &number);
}

// and (kAnd) or or: constants are the ints 0 and 1.
template <bool kAnd>
Value foldLogical(QzModule& qz, const Value& receiver, const Value* args, uint32_t n) {
    // The absorbing value decides the call alone: 0 for and, 1 for or. and(x, 0) returns 0 without
    // an expression, while the 1 in and(x, 1) is dropped and x alone is built on.
    const int64_t absorbing = kAnd ? 0 : 1;
    std::vector<const Value*> others;
    for (uint32_t i = 0; i < n; ++i) {
        if (args[i].isBoolean()) {
            if (args[i].i == absorbing) return Value::integer(absorbing);
        } else {
            others.push_back(&args[i]);
        }
    }
    // Only constants that change nothing were given, so the result is that neutral value: 1 for
    // and(1, 1), 0 for or(0, 0).
    if (others.empty()) return Value::integer(1 - absorbing);
    return build(qz, receiver, kAnd ? QZ_OP_AND : QZ_OP_OR, others.data(), others.size());
}

Value foldXor(QzModule& qz, const Value& receiver, const Value* args, uint32_t n) {
    // Pairs of ones cancel out, so a single bit holds all the constants. xor(x, 1, 1) is built
    // over x alone; xor(1, x, 1, 1) leaves parity 1 and gets the operands 1 and x.
    int64_t parity = 0;
    std::vector<const Value*> others;
    for (uint32_t i = 0; i < n; ++i) {
        if (args[i].isBoolean()) {
            parity ^= args[i].i;
        } else {
            others.push_back(&args[i]);
        }
    }
    if (others.empty()) return Value::integer(parity);
    Value one = Value::integer(1);
    return build(qz, receiver, QZ_OP_XOR, others.data(), others.size(), parity ? &one : nullptr);
}

bool compareNumbers(int op, const Value& a, const Value& b) {
    // Two ints are compared exactly. As doubles, 9007199254740992 and 9007199254740993 would be
    // the same number.
    if (a.isInt() && b.isInt()) {
        switch (op) {
            case QZ_OP_EQ: return a.i == b.i;
            case QZ_OP_NEQ: return a.i != b.i;
            case QZ_OP_GEQ: return a.i >= b.i;
            case QZ_OP_LEQ: return a.i <= b.i;
            case QZ_OP_GT: return a.i > b.i;
            default: return a.i < b.i;
        }
    }
    // With a double on either side the comparison uses the tolerance, so values that differ by
    // rounding can count as equal.
    double x = a.toDouble();
    double y = b.toDouble();
    switch (op) {
        case QZ_OP_EQ: return approxEqual(x, y, kTolerance);
        case QZ_OP_NEQ: return !approxEqual(x, y, kTolerance);
        case QZ_OP_GEQ: return tolerantGeq(x, y);
        case QZ_OP_LEQ: return tolerantLeq(x, y);
        case QZ_OP_GT: return tolerantGt(x, y);
        default: return tolerantLt(x, y);
    }
}

// The smallest 64-bit int has no positive counterpart, and plain negation of it would be undefined
// behaviour; the wrapping form gives it back unchanged.
int64_t absolute(int64_t v) { return v < 0 ? wrappingNeg(v) : v; }

// The value of a folded call, or nil when the call is built.
bool fold(QzModule& qz, int op, const Value& receiver, const Value* args, uint32_t n, Value& out) {
    // The result goes into out, and the return value says whether it is final; on false, out has
    // not been set and the caller builds. The cases index args without a test, relying on the
    // count check that buildExpression has made against the operator's limits.
    auto numbers = [&] {
        for (uint32_t i = 0; i < n; ++i) {
            if (!args[i].isNumber()) return false;
        }
        return true;
    };
    switch (op) {
        // The n-ary folders finish the call either way, since they build over the remaining
        // expressions themselves; hence the plain true.
        case QZ_OP_SUM: out = foldSum(qz, receiver, args, n); return true;
        case QZ_OP_PROD: out = foldProd(qz, receiver, args, n); return true;
        case QZ_OP_MAX: out = foldExtremum<true>(qz, receiver, args, n); return true;
        case QZ_OP_MIN: out = foldExtremum<false>(qz, receiver, args, n); return true;
        case QZ_OP_AND: out = foldLogical<true>(qz, receiver, args, n); return true;
        case QZ_OP_OR: out = foldLogical<false>(qz, receiver, args, n); return true;
        case QZ_OP_XOR: out = foldXor(qz, receiver, args, n); return true;
        case QZ_OP_SUB:
            // Taking away zero returns the first argument itself, be it a number or a node, so
            // sub(x, 0) adds no expression.
            if (isZero(args[1])) {
                out = args[0];
            } else if (numbers()) {
                out = args[0].isInt() && args[1].isInt() ? Value::integer(wrappingSub(args[0].i, args[1].i))
                                                         : Value::real(args[0].toDouble() - args[1].toDouble());
            } else {
                return false;
            }
            return true;
        case QZ_OP_DIV:
            // Dividing by one keeps the argument and its type, so div(6, 1) stays the int 6. Other
            // numbers are divided as doubles: div(7, 2) is 3.5 and div(6, 2) is 3.0.
            if (isOne(args[1])) {
                out = args[0];
            } else if (numbers()) {
                out = Value::real(args[0].toDouble() / args[1].toDouble());
            } else {
                return false;
            }
            return true;
        case QZ_OP_MOD:
            if (!args[0].isInt() || !args[1].isInt()) return false;
            // Two plain numbers fold as the language's own % does: a zero
            // divisor is an error, not a value that reads as a number.
            if (args[1].i == 0) throw KernelError(QZ_ERROR_MODELER, "Division by zero");
            // A divisor of -1 is answered with 0 directly: that is the remainder for any int, and
            // the smallest int % -1 is undefined behaviour in C++. The sign follows the first
            // argument, so mod(-7, 3) is -1.
            out = Value::integer(isUndefined(args[0]) || isUndefined(args[1])
                                     ? kIntUndefined
                                     : (args[1].i == -1 ? 0 : args[0].i % args[1].i));
            return true;
        case QZ_OP_ABS:
            if (args[0].isInt()) {
                out = Value::integer(absolute(args[0].i));
            } else if (args[0].isDouble()) {
                out = Value::real(args[0].d == 0 ? 0.0 : std::fabs(args[0].d));
            } else {
                return false;
            }
            return true;
        case QZ_OP_DIST:
            if (!numbers()) return false;
            if (args[0].isInt() && args[1].isInt()) {
                // dist(3, 8) subtracts to -5 and returns 5. An undefined int is caught first,
                // since the subtraction would turn it into an ordinary-looking number.
                out = Value::integer(isUndefined(args[0]) || isUndefined(args[1])
                                         ? kIntUndefined
                                         : absolute(wrappingSub(args[0].i, args[1].i)));
            } else {
                out = Value::real(std::fabs(args[0].toDouble() - args[1].toDouble()));
            }
            return true;
        case QZ_OP_NOT:
            if (!args[0].isBoolean()) return false;
            out = Value::integer(1 - args[0].i);
            return true;
        case QZ_OP_EQ:
        case QZ_OP_NEQ:
        case QZ_OP_GEQ:
        case QZ_OP_LEQ:
        case QZ_OP_GT:
        case QZ_OP_LT:
            if (!numbers()) return false;
            out = Value::boolean(compareNumbers(op, args[0], args[1]));
            return true;
        case QZ_OP_IIF:
            // A constant condition picks one branch and returns it as it stands; the other is
            // dropped and no expression is added. With a node as the condition the choice is left
            // to the model.
            if (!args[0].isBoolean()) return false;
            out = args[0].i ? args[1] : args[2];
            return true;
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND:
            if (args[0].isInt()) {
                out = args[0];
            } else if (args[0].isDouble()) {
                double x = args[0].d;
                // The result is an int for all three. Rounding adds a half and takes the floor, so
                // halves go up: 2.5 gives 3 and -2.5 gives -2.
                out = Value::integer(op == QZ_OP_CEIL    ? checkedCeil(x)
                                     : op == QZ_OP_FLOOR ? checkedFloor(x)
                                                         : checkedFloor(x + 0.5));
            } else {
                return false;
            }
            return true;
        case QZ_OP_SQRT:
        case QZ_OP_LOG:
        case QZ_OP_EXP:
        case QZ_OP_COS:
        case QZ_OP_SIN:
        case QZ_OP_TAN: {
            if (!args[0].isNumber()) return false;
            // Ints are widened first, so these functions return a double for each number: sqrt(4)
            // is 2.0.
            double x = args[0].toDouble();
            switch (op) {
                case QZ_OP_SQRT: out = Value::real(math::sqrt(x)); break;
                case QZ_OP_LOG: out = Value::real(math::log(x)); break;
                case QZ_OP_EXP: out = Value::real(math::exp(x)); break;
                case QZ_OP_COS: out = Value::real(math::cos(x)); break;
                case QZ_OP_SIN: out = Value::real(math::sin(x)); break;
                default: out = Value::real(math::tan(x)); break;
            }
            return true;
        }
        case QZ_OP_POW:
            if (!numbers()) return false;
            out = Value::real(math::pow(args[0].toDouble(), args[1].toDouble()));
            return true;
        case QZ_OP_AT:
            // A map read with one int key is answered from the map at once, without turning it
            // into an array expression. More indexes, or a node as the index, go to the model.
            if (n != 2 || !args[0].hasType(qz.registry().mapType()) || !args[1].isInt()) return false;
            out = args[0].as<VMap>()->get(args[1]);
            return true;
        default:
            // Operators without a case here, such as piecewise or partition, are built even when
            // their arguments are constants.
            return false;
    }
}

Value nativeFunctionBuilder(VNativeFunction& self, Value* args, uint32_t n) {
    // This builder does not pass through buildExpression, so it checks count and kind itself.
    // Native and user functions are both accepted, as anything callable passes.
    if (n != 1) {
        throw kernelError(QZ_ERROR_MODELER, "Function '", self.name()->view(), "' takes 1 argument(s) but ", n,
                          " were provided.");
    }
    if (args[0].callKind() == kNotCallable) {
        throw kernelError(QZ_ERROR_MODELER, "Operator 'nativeFunction' cannot handle argument of type '",
                          args[0].typeName(), "' : a function is expected for argument #0.");
    }
    QzModule& qz = qzModule(self.runtime());
    return Value::object(modelFor(qz, args[-1]).createNativeFunction(args[0]));
}

// A native function is registered as a bare pointer with a fixed signature, which has no room for
// the operator. Each operator therefore gets its own instance with the code compiled in.
template <int kOp>
Value builder(VNativeFunction& self, Value* args, uint32_t n) {
    return buildExpression(kOp, self, args, n);
}

struct BuilderEntry {
    const char* name;
    RawNativeFunction function;
};

#define QZP_BUILDER(name, op) {name, &builder<op>}

// Registration order of the model type; the global table has the same
// order without "count", with "nativeFunction" before "call".
constexpr BuilderEntry kBuilders[] = {
    QZP_BUILDER("bool", QZ_OP_BOOL),        QZP_BUILDER("float", QZ_OP_FLOAT),
    QZP_BUILDER("sum", QZ_OP_SUM),          QZP_BUILDER("sub", QZ_OP_SUB),
    QZP_BUILDER("prod", QZ_OP_PROD),        QZP_BUILDER("max", QZ_OP_MAX),
    QZP_BUILDER("min", QZ_OP_MIN),          QZP_BUILDER("eq", QZ_OP_EQ),
    QZP_BUILDER("neq", QZ_OP_NEQ),          QZP_BUILDER("geq", QZ_OP_GEQ),
    QZP_BUILDER("leq", QZ_OP_LEQ),          QZP_BUILDER("gt", QZ_OP_GT),
    QZP_BUILDER("lt", QZ_OP_LT),            QZP_BUILDER("iif", QZ_OP_IIF),
    QZP_BUILDER("not", QZ_OP_NOT),          QZP_BUILDER("and", QZ_OP_AND),
    QZP_BUILDER("or", QZ_OP_OR),            QZP_BUILDER("xor", QZ_OP_XOR),
    QZP_BUILDER("abs", QZ_OP_ABS),          QZP_BUILDER("dist", QZ_OP_DIST),
    QZP_BUILDER("div", QZ_OP_DIV),          QZP_BUILDER("mod", QZ_OP_MOD),
    QZP_BUILDER("array", QZ_OP_ARRAY),      QZP_BUILDER("at", QZ_OP_AT),
    QZP_BUILDER("scalar", QZ_OP_SCALAR),    QZP_BUILDER("ceil", QZ_OP_CEIL),
    QZP_BUILDER("floor", QZ_OP_FLOOR),      QZP_BUILDER("round", QZ_OP_ROUND),
    QZP_BUILDER("sqrt", QZ_OP_SQRT),        QZP_BUILDER("log", QZ_OP_LOG),
    QZP_BUILDER("exp", QZ_OP_EXP),          QZP_BUILDER("pow", QZ_OP_POW),
    QZP_BUILDER("cos", QZ_OP_COS),          QZP_BUILDER("sin", QZ_OP_SIN),
    QZP_BUILDER("tan", QZ_OP_TAN),          QZP_BUILDER("int", QZ_OP_INT),
    QZP_BUILDER("piecewise", QZ_OP_PIECEWISE), QZP_BUILDER("list", QZ_OP_LIST),
    QZP_BUILDER("count", QZ_OP_COUNT),      QZP_BUILDER("indexOf", QZ_OP_INDEXOF),
    QZP_BUILDER("partition", QZ_OP_PARTITION), QZP_BUILDER("disjoint", QZ_OP_DISJOINT),
    QZP_BUILDER("call", QZ_OP_CALL),
};

#undef QZP_BUILDER

}  // namespace

Value buildExpression(int op, VNativeFunction& self, Value* args, uint32_t n) {
    QzModule& qz = qzModule(self.runtime());
    const Operator& o = Operator::get(op);
    // The order matters: the kinds are looked up by position, and fold reads arguments by index,
    // so the count has to be right first.
    checkCount(self, o.minOperands, o.maxOperands, n);
    checkKinds(qz, o, args, n);
    if (op == QZ_OP_FLOAT) {
        // The model holds no infinite constant; a side without a bound is
        // the largest double, which the model reads as none.
        for (uint32_t i = 0; i < n; ++i) {
            // Infinities of both signs are refused. fold has no case for this operator, so the
            // bounds would otherwise go on to the model as double constants.
            if (args[i].isDouble() && std::isinf(args[i].d)) {
                throw KernelError(QZ_ERROR_MODEL,
                                  "Cannot use infinity as a double constant. (a float without a bound on a side "
                                  "takes the largest double there: float(0, 1.7976931348623157e308))");
            }
        }
    }
    Value folded;
    // The folded value may be a number, one of the arguments or a freshly built node; in each case
    // the work is done.
    if (fold(qz, op, args[-1], args, n, folded)) return folded;
    return buildAll(qz, args[-1], op, args, n);
}

void registerModelBuilders(NativeTableBuilder& modelType) {
    // The model type gets the whole table, in table order.
    for (const BuilderEntry& b : kBuilders) modelType.function(b.name, b.function);
}

void registerGlobalBuilders(NativeTableBuilder& module) {
    for (const BuilderEntry& b : kBuilders) {
        // The names are compared as string views because comparing the char pointers would test
        // addresses, not text.
        if (std::string_view(b.name) == "count") continue;
        // nativeFunction has no operator and so no table entry; it is slipped in just ahead of
        // "call" to keep the registration order. A renamed "call" entry would silently lose it.
        if (std::string_view(b.name) == "call") module.function("nativeFunction", &nativeFunctionBuilder);
        module.function(b.name, b.function);
    }
}

}  // namespace tarvek::qzp
