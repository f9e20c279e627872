// Flat functions over native-function arguments, the solution status, the
// reset of the solution and the values of collection expressions.
#include <bit>

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BCollection.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/ExternalBuffer.h"

namespace tarvek {

namespace {

// The argument of a native function at a position, after the null and
// position checks every buffer function makes.
uint32_t checkedPosition(const BSolver* solver, const ExternalBuffer* buffer, int position) {
    checkSolver(solver);
    checkNotNull(buffer, "buffer");
    checkIndex("Pos", position, buffer->size());
    return static_cast<uint32_t>(position);
}

// The collection check: MODEL "Cannot use this method. The given expression
// must be collection." unless the expression holds a collection.
uint32_t checkedCollection(const BSolver& solver, int expr) {
    checkExpression(solver, expr);
    const uint32_t e = static_cast<uint32_t>(expr);
    if ((solver.model().record(e).type & kTypeCollection) == 0) {
        throw kernelError(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be ",
                          describeTypeMask(kTypeCollection), ".");
    }
    return e;
}

}  // namespace

extern "C" {

int qz_buffer_size(BSolver* solver, ExternalBuffer* buffer) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotNull(buffer, "buffer");
        return static_cast<int>(buffer->size());
    });
}

bool qz_buffer_is_int(BSolver* solver, ExternalBuffer* buffer, int position) {
    return runEntry(__func__, __LINE__, false, [&] {
        const uint32_t p = checkedPosition(solver, buffer, position);
        return buffer->tag(p) == ExternalBuffer::kTagBool || buffer->tag(p) == ExternalBuffer::kTagInt;
    });
}

bool qz_buffer_is_bool(BSolver* solver, ExternalBuffer* buffer, int position) {
    return runEntry(__func__, __LINE__, false, [&] {
        const uint32_t checked = checkedPosition(solver, buffer, position);
        return buffer->tag(checked) == ExternalBuffer::kTagBool;
    });
}

bool qz_buffer_is_double(BSolver* solver, ExternalBuffer* buffer, int position) {
    return runEntry(__func__, __LINE__, false, [&] {
        const uint32_t checked = checkedPosition(solver, buffer, position);
        return buffer->tag(checked) == ExternalBuffer::kTagDouble;
    });
}

long long qz_buffer_get_int_value(BSolver* solver, ExternalBuffer* buffer, int position) {
    return runEntry(__func__, __LINE__, -1LL, [&] {
        const uint32_t p = checkedPosition(solver, buffer, position);
        if (buffer->tag(p) != ExternalBuffer::kTagBool && buffer->tag(p) != ExternalBuffer::kTagInt) {
            throw KernelError(QZ_ERROR_API, "Cannot use this method. The value is not an integer or a boolean");
        }
        return static_cast<long long>(buffer->value(p));
    });
}

double qz_buffer_get_double_value(BSolver* solver, ExternalBuffer* buffer, int position) {
    return runEntry(__func__, __LINE__, -1.0, [&] {
        const uint32_t p = checkedPosition(solver, buffer, position);
        if (buffer->tag(p) != ExternalBuffer::kTagDouble) {
            throw KernelError(QZ_ERROR_API, "Cannot use this method. The value is not a double");
        }
        return std::bit_cast<double>(buffer->value(p));
    });
}

bool qz_buffer_keep_until_batch_end(BSolver* solver, ExternalBuffer* buffer, int (*release)(void* data, int final),
                                    void* data) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotNull(buffer, "buffer");
        checkNotNull(reinterpret_cast<void*>(release), "release");
        return buffer->keep(release, data);
    });
}

QzSolutionStatus qz_get_solution_status(BSolver* solver) {
    return runEntry(__func__, __LINE__, QZ_STATUS_INCONSISTENT, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        solver->solution().computeStatus();
        return solver->solution().status();
    });
}

void qz_clear_solution(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->solution().clear();
    });
}

void qz_collection_clear(BSolver* solver, int expr) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->solution().clearCollection(checkedCollection(*solver, expr));
    });
}

void qz_collection_add(BSolver* solver, int expr, long long value) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        const uint32_t e = checkedCollection(*solver, expr);
        BSolution& solution = solver->solution();
        solution.markDirty();
        solution.collection(e).add(value);
    });
}

long long qz_collection_count(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, -1LL, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        const uint32_t e = checkedCollection(*solver, expr);
        BSolution& solution = solver->solution();
        solution.computeValue(e);
        return static_cast<long long>(solution.collection(e).count());
    });
}

long long qz_collection_get(BSolver* solver, int expr, int position) {
    return runEntry(__func__, __LINE__, -1LL, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        const uint32_t e = checkedCollection(*solver, expr);
        if (position < 0) throw KernelError(QZ_ERROR_API, "Argument pos must be positive.");
        BSolution& solution = solver->solution();
        solution.computeValue(e);
        return static_cast<long long>(solution.collection(e).get(static_cast<uint32_t>(position)));
    });
}

int qz_collection_to_string(BSolver* solver, int expr, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        const uint32_t e = checkedCollection(*solver, expr);
        if (solver->model().record(e).type != kTypeCollection) {
            throw KernelError(QZ_ERROR_API, "collection expected.");
        }
        BSolution& solution = solver->solution();
        solution.computeValue(e);
        return copyStringToBuffer(solution.collection(e).toString(), buffer, size);
    });
}

}  // extern "C"

}  // namespace tarvek
