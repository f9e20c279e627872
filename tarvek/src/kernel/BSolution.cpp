/*
 * Keeps one 64-bit word per expression of the closed model, with side objects for lists and
 * arrays, and derives everything except the decisions on demand. reset() sizes the store and must
 * come before other access. Setters write a decision and raise dirty_; the next computeValue or
 * computeStatus sees the flag, drops computed bits, failures and status, and lets one ValuePass
 * fill the words again. A search result takes another path: setStatus installs its status,
 * settleSearchResult keeps it as a claim, and finalCheck compares that claim with freshly derived
 * values.
 */
#include "kernel/BSolution.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/EditContext.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ObjectiveBound.h"
#include "kernel/Operator.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValuePass.h"

namespace tarvek {

namespace {

[[noreturn]] void throwOutOfBounds() {
    throw KernelError(QZ_ERROR_MODEL, "Cannot set a decision outside of its bounds");
}

double wordAsDouble(uint64_t w) { return std::bit_cast<double>(w); }

}  // namespace

// The solver argument is not kept, and the store stays empty until reset().
BSolution::BSolution(BSolver*, BModel* model) : model_(model) {}

BSolution::~BSolution() = default;

void BSolution::reset() {
    const uint32_t count = model_->expressionCount();
    values_.assign(count, 0);
    // One bit per expression, rounded up to whole words: 70 expressions need (70 + 63) / 64 = 2
    // words. Widening to size_t first keeps the sum from wrapping for very large counts.
    computed_.assign((static_cast<size_t>(count) + 63) / 64, 0);
    collections_.clear();
    arrays_.clear();
    for (uint32_t e = 0; e < count; ++e) {
        const ExpressionRecord& r = model_->record(e);
        if (r.op == QZ_OP_ARRAY) {
            // Arrays inside a function get their value object too: they are
            // typed and filled only while the function is applied.
            auto value = std::make_unique<ArrayValue>();
            value->elementType = r.type == kTypeArray ? r.elementType : kTypeUnknown;
            // For arrays and lists the word is an index into the owning vector, not a value, so it
            // has to stay put for as long as the store lives; array() and collection() follow it.
            values_[e] = arrays_.size();
            arrays_.push_back(std::move(value));
        } else if (r.type == kTypeCollection) {
            const int64_t bound = model_->constantIntValue(model_->operand(e, 0));
            values_[e] = collections_.size();
            collections_.push_back(std::make_unique<BCollection>(bound));
        }
    }
    // Has to follow the loop: clear() empties the list decisions through the collections created
    // there.
    clear();
}

void BSolution::clear() {
    for (uint32_t e : model_->decisions()) {
        const ExpressionRecord& r = model_->record(e);
        switch (r.op) {
            case QZ_OP_BOOL:
                values_[e] = 0;
                break;
            // A decision starts at its lower bound; one unbounded below
            // starts at the finite value of its domain nearest 0, never at
            // an infinity that no solution can hold.
            case QZ_OP_INT: {
                const int64_t lower = model_->constantIntValue(model_->operand(e, 0));
                const int64_t upper = model_->constantIntValue(model_->operand(e, 1));
                const bool unboundedBelow = lower == kIntMinusInfinity;
                // With bounds minus infinity and -5 the start is min(0, -5) = -5; with minus
                // infinity and 8 it is 0; with 3 and 8 it is 3.
                values_[e] = static_cast<uint64_t>(unboundedBelow ? std::min<int64_t>(0, upper) : lower);
                break;
            }
            case QZ_OP_FLOAT: {
                const double lower = model_->floatLowerBound(e);
                const double upper = model_->floatUpperBound(e);
                const bool unboundedBelow = lower == -std::numeric_limits<double>::infinity();
                values_[e] = std::bit_cast<uint64_t>(unboundedBelow ? std::min(0.0, upper) : lower);
                break;
            }
            case QZ_OP_LIST:
                // The list is emptied in place and its word, the index, is left alone. Without the
                // type test, a list decision that got no collection would use its zero word as an
                // index and reach another expression's collection.
                if (r.type == kTypeCollection) collection(e).clear();
                break;
            default:
                break;
        }
    }
    // A claim from an earlier solve describes values that were just overwritten. With it gone and
    // the status forgotten, finalCheck has nothing to compare until a status is known again.
    hasClaim_ = false;
    invalidate();
}

// Only the status depends on this flag, so the computed values stay usable.
void BSolution::setInconsistent(bool inconsistent) {
    inconsistent_ = inconsistent;
    statusKnown_ = false;
}

// The words themselves are kept, which is how decisions survive; only the bits that vouch for them
// are cleared. The violation count must return to zero because computeStatus counts afresh only
// from zero.
void BSolution::invalidate() {
    statusKnown_ = false;
    dirty_ = false;
    status_ = QZ_STATUS_INFEASIBLE;
    nbViolated_ = 0;
    std::fill(computed_.begin(), computed_.end(), 0);
    failures_.clear();
}

// Invalidation is put off until a read, so a run of many setter calls costs one invalidation
// rather than one per call.
void BSolution::handleDirty() {
    if (dirty_) invalidate();
}

void BSolution::computeValue(uint32_t i) {
    // Comes before the bit test: after a setter the old bits are still set and would pass stale
    // words off as current.
    handleDirty();
    if (!isComputed(i)) {
        // One pass computes every expression not computed yet, so that later
        // reads until the next change are a bit test.
        EditContext context(*model_, *this);
        ValuePass pass(context);
        pass.runAll();
    }
    // Tested even when the word was already computed, so a failed expression raises its error on
    // every read. The emptiness test spares the usual case a hash lookup.
    if (!failures_.empty()) rethrowFailure(i);
}

// Returns normally when expression i has no recorded error, even if other expressions failed.
void BSolution::rethrowFailure(uint32_t i) const {
    const auto failure = failures_.find(i);
    if (failure != failures_.end()) std::rethrow_exception(failure->second);
}

// Call computeValue first, or the answer is about a stale word. Collections and arrays hold an
// index and are never reported as undefined.
bool BSolution::isUndefined(uint32_t i) const {
    const uint8_t type = model_->record(i).type;
    if (type == kTypeBool || type == kTypeInt) return static_cast<int64_t>(values_[i]) == kIntUndefined;
    if (type == kTypeDouble) return std::isnan(wordAsDouble(values_[i]));
    return false;
}

bool BSolution::isViolated(uint32_t i) {
    computeValue(i);
    const ExpressionRecord& r = model_->record(i);
    // Any word other than 1 counts as violated. This test comes first, so an expression that is
    // both constraint and objective is judged as a constraint.
    if (r.isConstraint()) return values_[i] != 1;
    if (r.isObjective()) return isUndefined(i);
    return false;
}

uint64_t BSolution::objectiveBound(uint32_t position) const { return model_->objectiveBound(position); }

bool BSolution::reachesBound(uint32_t position) {
    const uint32_t e = model_->objective(position);
    computeValue(e);
    const uint8_t type = model_->record(e).type;
    // An objective that is not boolean, integer or double has no word to compare with a bound, so
    // it never reaches one and the status stays at FEASIBLE at best.
    if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) return false;
    return reachesObjectiveBound(type == kTypeDouble, model_->objectiveDirection(position) == QZ_OBJECTIVE_MAXIMIZE,
                                 values_[e], objectiveBound(position));
}

// The order of the tests is the rule: inconsistency outranks any violation, and optimality is
// considered only once every objective has a defined value.
QzSolutionStatus BSolution::statusOfValues(bool constraintViolated) {
    if (inconsistent_) return QZ_STATUS_INCONSISTENT;
    if (constraintViolated) return QZ_STATUS_INFEASIBLE;
    for (uint32_t e : model_->objectives()) {
        if (isViolated(e)) return QZ_STATUS_INFEASIBLE;
    }
    // A model whose preprocessing fixed every decision has no other solution.
    const TransformedModel* transformed = model_->transformedModel();
    if (transformed != nullptr && transformed->uniqueSolution) return QZ_STATUS_OPTIMAL;
    // Without objectives this loop does nothing, so a solution that violates no constraint is
    // OPTIMAL.
    for (uint32_t k = 0; k < model_->objectiveCount(); ++k) {
        if (!reachesBound(k)) return QZ_STATUS_FEASIBLE;
    }
    return QZ_STATUS_OPTIMAL;
}

void BSolution::computeStatus() {
    // Must precede the early return, since a setter raises dirty_ but leaves statusKnown_ set.
    handleDirty();
    if (statusKnown_) return;
    bool violated = false;
    // An inconsistent model gets its status without evaluating a constraint, so no evaluation
    // error can surface here.
    if (!inconsistent_) {
        for (uint32_t e : model_->constraints()) {
            if (isViolated(e)) {
                violated = true;
                break;
            }
        }
    }
    status_ = statusOfValues(violated);
    // Set only after the evaluation has succeeded: if reading a constraint or an objective throws
    // above, the status stays unknown and the next call tries again.
    statusKnown_ = true;
    // The count comes from the search when it found the solution; a solution
    // that the search took for feasible and this check does not (a constraint
    // met only within the search's rounding) reports what this check found.
    // The status stops at its first violation; the count reads on, and a
    // value that cannot be computed there (a native function failing at
    // these values) must neither turn the status read into an error nor
    // leave the value's failure behind: the count then stands at the one
    // violation the status found. Objectives are read only when no
    // constraint is violated, as the status reads them.
    if (status_ == QZ_STATUS_INFEASIBLE && nbViolated_ == 0) {
        try {
            for (uint32_t e : model_->constraints()) nbViolated_ += isViolated(e) ? 1 : 0;
            if (nbViolated_ == 0) {
                for (uint32_t e : model_->objectives()) nbViolated_ += isViolated(e) ? 1 : 0;
            }
        } catch (const std::exception&) {
            // Replaces a partial count: if two violations were added before the failure, the
            // result is still 1, not 2.
            nbViolated_ = 1;
        }
    }
}

// The words must already hold the matching solution. Lowering dirty_ keeps the next read from
// discarding the status just installed.
void BSolution::setStatus(QzSolutionStatus status, uint32_t nbViolated) {
    status_ = status;
    nbViolated_ = nbViolated;
    statusKnown_ = true;
    dirty_ = false;
}

void BSolution::checkIntValue(uint32_t i, int64_t v) const {
    const ExpressionRecord& r = model_->record(i);
    int64_t lower = 0;
    int64_t upper = 1;
    // A boolean has no bound operands to read, so the range 0 to 1 set above applies. Both ends
    // are allowed for either kind.
    if (r.op != QZ_OP_BOOL) {
        lower = model_->constantIntValue(model_->operand(i, 0));
        upper = model_->constantIntValue(model_->operand(i, 1));
    }
    if (v < lower || v > upper) throwOutOfBounds();
}

void BSolution::checkDoubleValue(uint32_t i, double x) const {
    const double lower = model_->constantDoubleValue(model_->operand(i, 0));
    const double upper = model_->constantDoubleValue(model_->operand(i, 1));
    // NaN lies within no bounds: it fails every comparison, so it is refused
    // explicitly rather than slipping through both tests.
    if (std::isnan(x)) throwOutOfBounds();
    // A value slightly outside a bound passes when it is within tolerance, and setDoubleValue then
    // stores it as given, without moving it onto the bound.
    if (x < lower && !approxEqual(x, lower, kTolerance)) throwOutOfBounds();
    if (x > upper && !approxEqual(x, upper, kTolerance)) throwOutOfBounds();
}

void BSolution::setIntValue(uint32_t i, int64_t v) {
    // Checking first means that a refused value leaves both the old word and the dirty flag
    // untouched.
    checkIntValue(i, v);
    values_[i] = static_cast<uint64_t>(v);
    dirty_ = true;
}

void BSolution::setDoubleValue(uint32_t i, double x) {
    checkDoubleValue(i, x);
    values_[i] = std::bit_cast<uint64_t>(x);
    dirty_ = true;
}

void BSolution::clearCollection(uint32_t i) {
    dirty_ = true;
    collection(i).clear();
}

std::string BSolution::toString(int32_t lastObjective, uint32_t displayedLimit) {
    computeStatus();
    std::ostringstream out;
    if (status_ == QZ_STATUS_FEASIBLE || status_ == QZ_STATUS_OPTIMAL) {
        const uint32_t count = model_->objectiveCount();
        uint32_t shown = std::min(count, displayedLimit);
        // With three objectives, the default limit and lastObjective 0, shown goes from 3 to
        // min(3, 0 + 1) = 1, and the line reads "obj = a | ...".
        if (lastObjective != -1) shown = std::min(shown, static_cast<uint32_t>(lastObjective) + 1);
        out.precision(12);
        out << "obj = ";
        for (uint32_t k = 0; k < shown; ++k) {
            if (k > 0) out << " | ";
            const uint32_t e = model_->objective(k);
            computeValue(e);
            const uint8_t type = model_->record(e).type;
            // Integers are printed as doubles with 12 significant digits, so 1234567890123 appears
            // as 1.23456789012e+12.
            out << (type == kTypeDouble ? wordAsDouble(values_[e]) : static_cast<double>(static_cast<int64_t>(values_[e])));
        }
        if (shown < count) out << " | ...";
    } else if (status_ == QZ_STATUS_INFEASIBLE) {
        out << "infeas = " << nbViolated_ << " violated expressions";
    }
    return out.str();
}

void BSolution::settleSearchResult() {
    hasClaim_ = statusKnown_;
    claimedStatus_ = status_;
    claimedObjectives_.clear();
    // Copied now because the next value pass writes its own results over these words.
    for (uint32_t e : model_->objectives()) claimedObjectives_.push_back(values_[e]);
    const uint32_t violated = nbViolated_;
    invalidate();
    // invalidate() zeroed the count. Putting a nonzero one back makes computeStatus skip its own
    // count, so a search count of 4 is what the summary of an infeasible solution shows.
    nbViolated_ = violated;
}

void BSolution::finalCheck() {
    // Without a settled claim, the status and objective words held at this moment serve as the
    // claim; with no known status either, there is nothing to check.
    if (!hasClaim_) {
        if (!statusKnown_) return;
        claimedStatus_ = status_;
        claimedObjectives_.clear();
        for (uint32_t e : model_->objectives()) claimedObjectives_.push_back(values_[e]);
    }
    // A claim is used once. A later call compares against whatever status is known by then.
    hasClaim_ = false;
    const QzSolutionStatus claimed = claimedStatus_;
    const std::vector<uint64_t>& claimedObjectives = claimedObjectives_;
    invalidate();
    computeStatus();
    std::ostream& err = std::cerr;
    if (status_ != claimed) {
        err << "Status had incorrect value (" << static_cast<int>(claimed) << " should have been "
            << static_cast<int>(status_) << ")." << std::endl;
    }
    // Only a claim of FEASIBLE or OPTIMAL promises anything about objectives and constraints; for
    // others the status comparison above is the whole check.
    if (claimed != QZ_STATUS_FEASIBLE && claimed != QZ_STATUS_OPTIMAL) return;
    for (uint32_t j = 0; j < model_->objectiveCount(); ++j) {
        const uint32_t e = model_->objective(j);
        computeValue(e);
        const uint8_t type = model_->record(e).type;
        const uint64_t old = claimedObjectives[j];
        if (type == kTypeBool || type == kTypeInt) {
            // Integer codes must match exactly, while doubles below are compared within tolerance.
            if (old != values_[e]) {
                err << "Objective  " << j << " had incorrect value (" << static_cast<int64_t>(old)
                    << " should have been " << static_cast<int64_t>(values_[e]) << ")." << std::endl;
            }
        } else if (type == kTypeDouble) {
            // Two NaNs are the same (undefined) value: the undefined objective
            // is reported below, not as a changed value.
            const double before = wordAsDouble(old);
            const double now = wordAsDouble(values_[e]);
            if (!approxEqual(before, now, kTolerance) && !(std::isnan(before) && std::isnan(now))) {
                err << "Objective  " << j << " had incorrect value (" << wordAsDouble(old) << " should have been "
                    << wordAsDouble(values_[e]) << ")." << std::endl;
            }
        }
    }
    auto asDouble = [&](uint32_t e) {
        computeValue(e);
        return model_->record(e).type == kTypeDouble ? wordAsDouble(values_[e])
                                                     : static_cast<double>(static_cast<int64_t>(values_[e]));
    };
    for (uint32_t j = 0; j < model_->constraintCount(); ++j) {
        const uint32_t e = model_->constraint(j);
        computeValue(e);
        if (values_[e] == 1) continue;
        err << "Constraint " << j << " is violated whereas claimed status was " << static_cast<int>(claimed);
        const ExpressionRecord& r = model_->record(e);
        switch (r.op) {
            case QZ_OP_EQ:
            case QZ_OP_NEQ:
            case QZ_OP_GEQ:
            case QZ_OP_LEQ:
            case QZ_OP_GT:
            case QZ_OP_LT:
                // For comparisons both operand values are printed around the operator, so the
                // reader can see how far apart the sides are.
                err << " ( " << asDouble(model_->operand(e, 0)) << " " << Operator::get(r.op).symbol << " "
                    << asDouble(model_->operand(e, 1)) << " )";
                break;
            default:
                break;
        }
        err << std::endl;
        err << "  ---> " << model_->expressionFormula(e, false, 100) << std::endl;
    }
    // Separate from the comparison above, which stays silent when claim and recomputation are both
    // undefined.
    for (uint32_t j = 0; j < model_->objectiveCount(); ++j) {
        const uint32_t e = model_->objective(j);
        computeValue(e);
        if (isUndefined(e)) {
            err << "Expression " << e << " (objective #" << j << ") has no valid value whereas claimed status was "
                << static_cast<int>(claimed) << std::endl;
        }
    }
}

}  // namespace tarvek
