// The flat programming interface: the exception callback, solver lifecycle
// and callbacks, model building, expression functions, the version banner and
// the version numbers and texts. Each function checks the handle, then the
// state, then its other arguments, and runs inside the frame of EntryFrame.h.
#include <cmath>
#include <sstream>
#include <string>

#include "api/EntryFrame.h"
#include "api/Version.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"

namespace tarvek {

namespace {

// One limit for several separate counts: expressions, constraints, objectives and the operands of
// the whole model.
constexpr uint32_t kLimit = BModel::kMaxCount;

// Checks shared by qz_add_callback and qz_remove_callback_2, in their order.
void checkCallbackArguments(BSolver* solver, QzCallbackType type, QzSolverCallback callback) {
    // The handle comes first because the state check dereferences it. A null callback is reported
    // before a wrong state, and the type is looked at last.
    checkSolver(solver);
    checkNotNull(reinterpret_cast<const void*>(callback), "callback");
    checkModelingOrStopped(*solver);
    // The unsigned cast folds two range tests into one: -1 becomes 4294967295 and fails the same
    // comparison as a value that is too large. QZ_CALLBACK_ITERATION_TICKED has to stay the
    // highest type for this to hold.
    if (static_cast<uint32_t>(type) > QZ_CALLBACK_ITERATION_TICKED) {
        throw KernelError(QZ_ERROR_API, "The given type is not valid");
    }
}

// The default format of doubles in messages (six significant digits).
std::string defaultDouble(double value) {
    // A fresh stream has the default precision, so 0.1234567 is printed as 0.123457. Two bounds
    // that differ further down can look equal in the message.
    std::ostringstream text;
    text << value;
    return text.str();
}

// The operator-specific checks of qz_expr_add_operand: the bounds of decisions.
void checkDecisionBound(const BModel& model, uint32_t expr, uint32_t operand) {
    const ExpressionRecord& r = model.record(expr);
    // The operand is not added yet, so the current count is the position it will take: 0 for the
    // lower bound, 1 for the upper one.
    const uint32_t position = r.operandCount;
    const bool constant = model.record(operand).op == QZ_OP_CONST;
    switch (r.op) {
        case QZ_OP_FLOAT:
            if (!constant) throw KernelError(QZ_ERROR_MODEL, "Float boundaries must be constant");
            // The bounds can be compared once the second one arrives; the first is accepted
            // without a comparison.
            if (position == 1) {
                const double lower = model.constantDoubleValue(model.operand(expr, 0));
                const double upper = model.constantDoubleValue(operand);
                // Equal bounds pass and fix the decision to one value. Bounds of 5 and then 3 are
                // refused with the text (5 > 3).
                if (lower > upper) {
                    throw kernelError(QZ_ERROR_MODEL, "Float boundaries are inconsistent (", defaultDouble(lower), " > ",
                                      defaultDouble(upper), ").");
                }
            }
            break;
        case QZ_OP_INT:
            if (!constant) throw KernelError(QZ_ERROR_MODEL, "Int boundaries must be constant");
            // The bound check takes an integer, so it is skipped for constants of double type. It
            // applies to the lower and the upper bound alike.
            if (model.record(operand).type != kTypeDouble) checkIntDecisionBound(model.constantIntValue(operand));
            if (position == 1) {
                // Both bounds are read as integers, whatever the type of the constants, and
                // compared in 64 bits. Bounds 7 and 7 pass; 7 and then 3 are refused.
                const int64_t lower = model.constantIntValue(model.operand(expr, 0));
                const int64_t upper = model.constantIntValue(operand);
                if (upper < lower) {
                    throw kernelError(QZ_ERROR_MODEL, "Int boundaries are inconsistent (", lower, " > ", upper, ").");
                }
            }
            break;
        case QZ_OP_LIST:
            if (!constant) throw KernelError(QZ_ERROR_MODEL, "List range must be constant.");
            // A range of 1 is the smallest accepted; 0 and negative values are refused.
            if (model.constantIntValue(operand) < 1) {
                throw KernelError(QZ_ERROR_MODEL, "List range must be strictly positive.");
            }
            break;
        // Other operators have no bound rule here; their operands are covered by the count and
        // operator checks of qz_expr_add_operand.
        default:
            break;
    }
}

// The version banner: three lines, no final newline. The first line names
// the platform this library was built for.
const char* const kBanner =
    "Tarvek 7.0 (" TARVEK_PLATFORM_NAME ", build 20170728)\n"
    TARVEK_COPYRIGHT_NOTICE "\n"
    "All rights reserved. Use is subject to the terms and conditions of Tarvek.";

}  // namespace

extern "C" {

// ---- Exception callback ----

void qz_set_exception_callback(QzExceptionCallback callback, void* userData) {
    ExceptionCallbackPair& pair = exceptionCallbackPair();
    pair.callback = callback;
    pair.userData = userData;
}

// ---- Solver lifecycle and callbacks ----

BSolver* qz_create_solver(void) {
    // BSolver* is given explicitly because nullptr would otherwise deduce std::nullptr_t. The
    // caller owns the returned solver and releases it with qz_delete_solver.
    return runEntry<BSolver*>(__func__, __LINE__, nullptr, [] { return new BSolver(); });
}

void qz_delete_solver(BSolver* solver) {
    // A null handle returns at once without a report, so cleanup code needs no test of its own.
    if (solver == nullptr) return;
    runVoidEntry(__func__, __LINE__, [&] { delete solver; });
}

QzState qz_get_state(BSolver* solver) {
    // The neutral value is itself a real state, so a caller that passes a null handle sees
    // QZ_STATE_MODELING; the exception callback is what tells the two apart.
    return runEntry(__func__, __LINE__, QZ_STATE_MODELING, [&] {
        checkSolver(solver);
        return solver->getState();
    });
}

void qz_add_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData) {
    runVoidEntry(__func__, __LINE__, [&] {
        // Shares its checks with the two removal functions, so the same bad arguments give the
        // same errors when adding and removing.
        checkCallbackArguments(solver, type, callback);
        solver->addCallback(type, callback, userData);
    });
}

void qz_set_expression_origin(BSolver* solver, QzExpressionOrigin origin, void* userData) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // Weaker than the check for callbacks: a paused solver is accepted here too, and just a
        // running one is refused.
        checkNotRunning(*solver);
        solver->setExpressionOrigin(origin, userData);
    });
}

bool qz_remove_callback_2(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkCallbackArguments(solver, type, callback);
        // Passes userData on, so the same callback registered with different user data can be told
        // apart. The shorter qz_remove_callback leaves it out of the match.
        return solver->removeCallback(type, callback, userData);
    });
}

bool qz_remove_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkCallbackArguments(solver, type, callback);
        return solver->removeCallback(type, callback);
    });
}

bool qz_expr_check_index(BSolver* solver, int exprIndex) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        // No state check precedes the index check, so this works in any state. The valid range is
        // 0 to the expression count minus one.
        checkIndex("exprIndex", exprIndex, solver->model().expressionCount());
        return true;
    });
}

bool qz_check_not_running(BSolver* solver) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return true;
    });
}

// ---- Model building ----

int qz_create_native_function(BSolver* solver, QzNativeFunctionPtr func, void* userData) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        // The null check on the function comes before the state check, so a null function is the
        // error reported even when the model is closed.
        checkNotNull(reinterpret_cast<const void*>(func), "func");
        checkModeling(*solver);
        // Room is checked before anything is created, so a call over the limit leaves the model
        // unchanged. The other creating functions follow the same order.
        checkCapacity("expressions", solver->model().expressionCount(), kLimit);
        return static_cast<int>(solver->model().createNativeFunction(func, userData));
    });
}

int qz_create_int_constant(BSolver* solver, long long value) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkCapacity("expressions", solver->model().expressionCount(), kLimit);
        return static_cast<int>(solver->model().intConstant(value));
    });
}

int qz_create_double_constant(BSolver* solver, double value) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkCapacity("expressions", solver->model().expressionCount(), kLimit);
        // NaN and infinity are refused at the door, so code that compares constants, such as the
        // bound check of float decisions, works on finite numbers.
        if (std::isnan(value)) throw KernelError(QZ_ERROR_MODEL, "Cannot use NaN (Not a Number) as a double constant.");
        if (std::isinf(value)) throw KernelError(QZ_ERROR_MODEL, "Cannot use infinity as a double constant.");
        return static_cast<int>(solver->model().doubleConstant(value));
    });
}

int qz_create_expression(BSolver* solver, QzOperator op) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkCapacity("expressions", solver->model().expressionCount(), kLimit);
        const int code = static_cast<int>(op);
        // A constant needs a value and has its own functions. Other codes go to the model, which
        // receives the plain integer.
        if (code == QZ_OP_CONST) {
            throw KernelError(QZ_ERROR_MODEL, "Cannot create constants with this method. Use 'createConstant' instead.");
        }
        return static_cast<int>(solver->model().createExpression(code));
    });
}

void qz_discard_expression(BSolver* solver, int expr) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkExpression(*solver, expr);
        BModel& model = solver->model();
        const uint32_t e = static_cast<uint32_t>(expr);
        // This reference points into the model, so it must not be used after the discard at the
        // end.
        const ExpressionRecord& r = model.record(e);
        // The model removes its last expression without being told which, so this test is what
        // ties the removal to expr. With 10 expressions just index 9 passes, and the indices of
        // the other expressions stay valid.
        if (e + 1 != model.expressionCount()) {
            throw kernelError(QZ_ERROR_API, "Only the expression created last can be discarded, not ",
                              model.expressionToString(e), ".");
        }
        // Each condition stands for something that still refers to the expression or to its slot.
        // Discarding an operand of another expression, for example, would leave that expression
        // with an index past the end. The tests stop at the first one that holds.
        if (r.op == QZ_OP_CONST || r.op == QZ_OP_NATIVE_FUNCTION || r.flags != 0 || model.isNamed(e) ||
            model.isOperandOfAny(e)) {
            throw kernelError(QZ_ERROR_API, "Cannot discard ", model.expressionToString(e),
                              ": it is a constant, a native function, or in use.");
        }
        model.discardLastExpression();
    });
}

int qz_nb_expressions(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return static_cast<int>(solver->model().expressionCount());
    });
}

int qz_nb_decisions(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return static_cast<int>(solver->model().decisionCount());
    });
}

int qz_get_decision(BSolver* solver, int position) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkIndex("Decision", position, solver->model().decisionCount());
        // Translates a position in the list of decisions into an expression index; the two
        // numberings are separate.
        return static_cast<int>(solver->model().decision(static_cast<uint32_t>(position)));
    });
}

int qz_get_expression_with_name(BSolver* solver, const char* name) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        // Has to come before the test for an empty string, which reads the first character.
        checkNotNull(name, "name");
        if (name[0] == '\0') throw KernelError(QZ_ERROR_API, "Argument name cannot be an empty string.");
        // The result is signed and 64 bits wide, so a negative value can mean not found without
        // taking away any 32-bit expression index.
        const int64_t expr = solver->model().findName(name);
        if (expr < 0) throw kernelError(QZ_ERROR_API, "No operator found with name '", name, "'.");
        return static_cast<int>(expr);
    });
}

void qz_add_constraint(BSolver* solver, int expr) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        BModel& model = solver->model();
        // A full model is reported before a bad expression index, because capacity is checked
        // first here, as it is for objectives.
        checkCapacity("constraints", model.constraintCount(), kLimit);
        checkExpression(*solver, expr);
        // The candidate check runs before the addition, so an expression it refuses never enters
        // the list of constraints.
        model.checkConstraintCandidate(static_cast<uint32_t>(expr));
        model.addConstraint(static_cast<uint32_t>(expr));
    });
}

void qz_remove_constraint(BSolver* solver, int position) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        // The position counts constraints, not expressions. To remove one by its expression, use
        // qz_remove_constraint_with_expr.
        checkIndex("Constraint", position, solver->model().constraintCount());
        solver->model().removeConstraint(static_cast<uint32_t>(position));
    });
}

void qz_remove_constraint_with_expr(BSolver* solver, int expr) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkExpression(*solver, expr);
        // Takes the expression index itself. The check above shows that the expression exists, not
        // that it is a constraint; that question is left to the model.
        solver->model().removeConstraintWithExpr(static_cast<uint32_t>(expr));
    });
}

int qz_nb_constraints(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return static_cast<int>(solver->model().constraintCount());
    });
}

int qz_get_constraint(BSolver* solver, int position) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkIndex("Constraint", position, solver->model().constraintCount());
        return static_cast<int>(solver->model().constraint(static_cast<uint32_t>(position)));
    });
}

void qz_add_objective(BSolver* solver, int expr, QzObjectiveDirection direction) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        BModel& model = solver->model();
        checkCapacity("objectives", model.objectiveCount(), kLimit);
        checkExpression(*solver, expr);
        // The expression is examined before the direction, so when both are wrong the expression
        // is the one reported.
        model.checkObjectiveCandidate(static_cast<uint32_t>(expr));
        // Taken as unsigned, so that negative values are refused too.
        if (static_cast<uint32_t>(direction) > QZ_OBJECTIVE_MAXIMIZE) {
            throw KernelError(QZ_ERROR_API, "The given direction is not valid");
        }
        model.addObjective(static_cast<uint32_t>(expr), static_cast<int>(direction));
    });
}

void qz_remove_objective(BSolver* solver, int position) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkIndex("Objective", position, solver->model().objectiveCount());
        solver->model().removeObjective(static_cast<uint32_t>(position));
    });
}

int qz_nb_objectives(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return static_cast<int>(solver->model().objectiveCount());
    });
}

int qz_get_objective(BSolver* solver, int position) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkIndex("Objective", position, solver->model().objectiveCount());
        return static_cast<int>(solver->model().objective(static_cast<uint32_t>(position)));
    });
}

QzObjectiveDirection qz_get_objective_direction(BSolver* solver, int position) {
    // The neutral result equals a real direction, so a bad position can't be recognised from
    // QZ_OBJECTIVE_MINIMIZE alone.
    return runEntry(__func__, __LINE__, QZ_OBJECTIVE_MINIMIZE, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkIndex("Objective", position, solver->model().objectiveCount());
        return static_cast<QzObjectiveDirection>(solver->model().objectiveDirection(static_cast<uint32_t>(position)));
    });
}

int qz_nb_operands(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        // Counts the operands of all expressions together. It is the number qz_expr_add_operand
        // compares with the limit.
        return static_cast<int>(solver->model().operandTotal());
    });
}

void qz_close(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // Closing needs the modeling state, while qz_open needs the stopped one, so closing twice
        // in a row is an error and not a no-op.
        checkModeling(*solver);
        solver->model().close();
    });
}

void qz_open(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // A paused solver is refused as well: the solve has to end before the model can be changed
        // again.
        checkStateStopped(*solver);
        solver->model().open();
    });
}

bool qz_is_closed(BSolver* solver) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return solver->model().isClosed();
    });
}

int qz_model_to_string(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        // The temporary string lives until the full expression ends, which is after the copy, so
        // no text has to be kept in the solver.
        return copyStringToBuffer(solver->model().toString(), buffer, size);
    });
}

// ---- Expressions ----

void qz_expr_set_name(BSolver* solver, int expr, const char* name) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // Checked before the state, so a null name is reported as such even on a closed model.
        checkNotNull(name, "name");
        checkModeling(*solver);
        checkExpression(*solver, expr);
        // Lookup refuses the empty name too, so a name accepted here is one that
        // qz_get_expression_with_name can be asked for.
        if (name[0] == '\0') throw KernelError(QZ_ERROR_API, "Argument name cannot be an empty string.");
        // Builds an owned string, so the caller may free or reuse its buffer after the call.
        solver->model().setName(static_cast<uint32_t>(expr), std::string(name));
    });
}

bool qz_expr_is_named(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return solver->model().isNamed(static_cast<uint32_t>(expr));
    });
}

int qz_expr_get_name(BSolver* solver, int expr, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return copyStringToBuffer(solver->model().getName(static_cast<uint32_t>(expr)), buffer, size);
    });
}

void qz_expr_add_operand(BSolver* solver, int expr, int operand) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkExpression(*solver, expr);
        checkExpression(*solver, operand);
        BModel& model = solver->model();
        // The limit covers the whole model, not this expression. Since one operand is added per
        // call, refusing at equality keeps the total from passing the limit.
        if (model.operandTotal() >= kLimit) {
            throw kernelError(QZ_ERROR_MODEL, "The total number of operands in the model cannot exceed ", kLimit, ".");
        }
        const uint32_t e = static_cast<uint32_t>(expr);
        const uint32_t o = static_cast<uint32_t>(operand);
        const ExpressionRecord& r = model.record(e);
        const Operator& op = Operator::get(r.op);
        // Copied out of the record before the addition, this is the index the new operand will
        // get. The checks below all use that position.
        const uint32_t position = r.operandCount;
        // In 64 bits: position + 1 cannot wrap.
        if (static_cast<uint64_t>(position) + 1 > op.maxOperands) {
            throw kernelError(QZ_ERROR_MODEL, "Number of operands is too large for ", model.expressionToString(e), ": ",
                              "at most ", op.maxOperands, " operands are expected ", "but ",
                              static_cast<uint64_t>(position) + 1, " provided.");
        }
        // Acceptance depends on the position as well as on the two operators, so an operand that
        // is valid in one place may be refused in another. The message describes the types
        // accepted at this position.
        if (!acceptsOperandOperator(r.op, position, model.record(o).op)) {
            throw kernelError(QZ_ERROR_MODEL, "Operand ", position, " of ", model.expressionToString(e), " must be ",
                              describeTypeMask(op.acceptedTypes(position)));
        }
        // Must run before the addition: it takes the operand count as the new position and reads
        // the first bound from the model. After the addition a lower bound would be treated as
        // position 1 and compared with itself.
        checkDecisionBound(model, e, o);
        // The model changes just here, after the checks, so a refused operand leaves the
        // expression untouched.
        model.addOperand(e, o);
    });
}

void qz_expr_set_operand(BSolver* solver, int expr, int position, int operand) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkModeling(*solver);
        checkExpression(*solver, expr);
        checkExpression(*solver, operand);
        BModel& model = solver->model();
        const uint32_t e = static_cast<uint32_t>(expr);
        // Replaces an existing operand and can't append: with 2 operands, positions 0 and 1 are
        // valid and 2 is refused. The operand count therefore needs no limit check.
        checkIndex("Operands", position, model.operandCount(e));
        const uint32_t k = static_cast<uint32_t>(position);
        // The same test as for adding, but at the replaced position k rather than at the end of
        // the operand list.
        if (!acceptsOperandOperator(model.record(e).op, k, model.record(static_cast<uint32_t>(operand)).op)) {
            throw kernelError(QZ_ERROR_MODEL, "Operand ", position, " of ", model.expressionToString(e), " must be ",
                              describeTypeMask(Operator::get(model.record(e).op).acceptedTypes(k)));
        }
        model.setOperand(e, k, static_cast<uint32_t>(operand));
    });
}

int qz_expr_get_operand(BSolver* solver, int expr, int position) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        // The expression has to be checked before this line, because the range of the position is
        // read from that expression.
        checkIndex("Operands", position, solver->model().operandCount(e));
        return static_cast<int>(solver->model().operand(e, static_cast<uint32_t>(position)));
    });
}

int qz_expr_to_string(BSolver* solver, int expr, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return copyStringToBuffer(solver->model().expressionToString(static_cast<uint32_t>(expr)), buffer, size);
    });
}

int qz_expr_nb_operands(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkExpression(*solver, expr);
        return static_cast<int>(solver->model().operandCount(static_cast<uint32_t>(expr)));
    });
}

QzOperator qz_expr_get_operator(BSolver* solver, int expr) {
    // QZ_OP_CONST is also the operator of real constants, so a failed call shows in the callback
    // and not in the result.
    return runEntry(__func__, __LINE__, QZ_OP_CONST, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return static_cast<QzOperator>(solver->model().record(static_cast<uint32_t>(expr)).op);
    });
}

bool qz_expr_is_decision(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        // Being a decision is a property of the operator, so it is read from the operator table
        // and not from the expression's record.
        return Operator::get(solver->model().record(static_cast<uint32_t>(expr)).op).isDecision != 0;
    });
}

bool qz_expr_is_constraint(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        // Membership comes from the record itself, so the list of constraints isn't searched. The
        // objective test below works the same way.
        return solver->model().record(static_cast<uint32_t>(expr)).isConstraint();
    });
}

bool qz_expr_is_objective(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return solver->model().record(static_cast<uint32_t>(expr)).isObjective();
    });
}

bool qz_expr_is_constant(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        return solver->model().record(static_cast<uint32_t>(expr)).op == QZ_OP_CONST;
    });
}

// ---- Version ----

int qz_info(char* buffer, int size) {
    // Needs no solver handle; the frame is there for the copy into the caller's buffer, and -1 is
    // the neutral result.
    return runEntry(__func__, __LINE__, -1, [&] { return copyStringToBuffer(kBanner, buffer, size); });
}

// The four numeric functions return compile-time constants and have nothing that can fail, so they
// run without the frame.
int qz_major_version(void) { return kMajorVersion; }
int qz_minor_version(void) { return kMinorVersion; }
int qz_build_date(void) { return kBuildDate; }
// For version 7.0 this is 7 * 10 + 0 = 70. Versions compare correctly by this number as long as
// the minor version stays below 10.
int qz_version_code(void) { return kVersionCode; }

// Gives the short version text, here 7.0.20170728-Linux64, while qz_info gives the banner of three
// lines.
int qz_version(char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] { return copyStringToBuffer(kVersionText, buffer, size); });
}

int qz_platform(char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] { return copyStringToBuffer(kPlatformText, buffer, size); });
}

int qz_copyright(char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] { return copyStringToBuffer(kCopyrightText, buffer, size); });
}

}  // extern "C"

}  // namespace tarvek
