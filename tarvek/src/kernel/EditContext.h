#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;
class BSolution;

// Undoable edits of expression types and values, made directly on the model
// and on the solution store.
//
// A function body is evaluated by writing its argument values into the model,
// typing and evaluating the body, reading the result and undoing what was
// written. Only edits of expressions that belong to a user function (the
// in-function flag), other than FUNCTION expressions themselves, are recorded
// while a savepoint is open: the argument and everything depending on it is
// restored by the rollback, while values that do not depend on the argument
// stay computed. Without a savepoint every edit is permanent.
//
// Also the reading side of the passes: an expression's value word, read as an
// integer or as a double by the conventions of the operators.
class EditContext {
public:
    explicit EditContext(BModel& model);
    // Over another store of the same closed model (a point evaluated beside
    // the solver's own solution).
    EditContext(BModel& model, BSolution& solution);
    EditContext(const EditContext&) = delete;
    EditContext& operator=(const EditContext&) = delete;

    BModel& model() const { return model_; }
    // The solution store: the model's solver's, unless another was given.
    BSolution& solution() const { return solution_; }

    // Pushes a record of the four log lengths.
    void savepoint();
    // Undoes everything recorded since the last savepoint, newest first, and
    // pops it. A savepoint must be open.
    void rollback();
    bool hasSavepoint() const { return !savepoints_.empty(); }

    // Sets the type (element type) of e; records the old one unless equal.
    void setType(uint32_t e, uint8_t type);
    void setElementType(uint32_t e, uint8_t type);
    // Writes the value word of e in the solution store, recording the old word.
    void setValue(uint32_t e, uint64_t word);
    // Sets the computed bit of e, recording the old bit unless already set.
    void markComputed(uint32_t e);

    // ---- Reading values ----

    // The type of e.
    uint8_t type(uint32_t e) const;
    // The value word of e: a constant's payload, otherwise the solution's word
    // once the solution has made sure it is computed.
    uint64_t valueWord(uint32_t e) const;
    // Boolean or integer: the word; otherwise the double truncated toward zero
    // (undefined for NaN and outside the 64-bit range).
    int64_t asInt(uint32_t e) const;
    // Double: the double; otherwise the integer as a plain number (undefined
    // gives NaN, the infinity codes give +-9.223372036854776e18).
    double asDouble(uint32_t e) const;
    // Boolean or integer: the undefined code; double: NaN; otherwise false.
    bool isUndefined(uint32_t e) const;

private:
    struct ValueEntry {
        uint32_t expr;
        uint64_t previous;
    };
    struct ByteEntry {
        uint32_t expr;
        uint8_t previous;
    };
    struct Savepoint {
        size_t values;
        size_t types;
        size_t elementTypes;
        size_t computed;
    };

    // A savepoint is open and e is an in-function expression other than a FUNCTION.
    bool records(uint32_t e) const;

    BModel& model_;
    BSolution& solution_;
    std::vector<Savepoint> savepoints_;
    std::vector<ValueEntry> valueLog_;
    std::vector<ByteEntry> typeLog_;
    std::vector<ByteEntry> elementTypeLog_;
    std::vector<ByteEntry> computedLog_;
};

// Rolls the context back when destroyed, so that an exception thrown while a
// body is evaluated still undoes the edits of its savepoint.
class RollbackGuard {
public:
    explicit RollbackGuard(EditContext* context) : context_(context) {}
    ~RollbackGuard() {
        if (context_ != nullptr) context_->rollback();
    }
    RollbackGuard(const RollbackGuard&) = delete;
    RollbackGuard& operator=(const RollbackGuard&) = delete;

private:
    EditContext* context_;
};

// Number conversions shared by the passes and the operators.

// x truncated toward zero; undefined for NaN and outside the 64-bit range.
int64_t truncateToInt64(double x);
// The integer as a plain number; the undefined code gives NaN.
double plainIntToDouble(int64_t v);

}  // namespace tarvek
