/*
 * Carries a move from a tentative change to a verdict. The setters write decision values into the
 * Dag's propagation, propagate works out what follows from them, and the comparison methods weigh
 * that tentative state against the committed one, so they need a propagate first. recordOutcome
 * ends the attempt with a commit or a rollback. For integers and doubles, setDoubleDecision and
 * setIntDecision convert to the decision's own word and leave the clamping to setValue, while the
 * random setters draw within the bounds and write directly.
 */
#include "moves/Move.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/ImprovementRecord.h"
#include "search/Random.h"
#include "search/Solution.h"
#include "search/StateComparison.h"

namespace tarvek {

namespace {

// x truncated toward zero in the integer encoding: NaN is undefined, values
// beyond the 64-bit range saturate to the infinities.
int64_t truncateToInt(double x) {
    // The NaN test comes first because truncating a NaN gives no integer to saturate. Otherwise
    // 2.7 becomes 2 and -2.7 becomes -2, where a floor would give -3.
    if (std::isnan(x)) return kIntUndefined;
    return numeric_detail::saturateIntegral(std::trunc(x));
}

}  // namespace

std::string formatMoveName(uint32_t k, const std::string& base) { return std::to_string(k) + "-" + base; }

Move::Move(uint32_t moveRate, Dag* evaluation, uint32_t* randomState)
    : dag_(evaluation), seed_(randomState), initialRate(moveRate), rate(moveRate) {}

bool Move::propagate(uint32_t level) {
    // The rules run first, so the changes they make are there when the second call evaluates the
    // levels.
    dag_->ruleEngine().propagate();  // a failed rule leaves its violation to the evaluation
    return dag_->propagate(static_cast<int32_t>(level));
}

// Goes through the virtual propagate, so a subclass that overrides propagate changes this one too.
bool Move::propagateAll() { return propagate(dag_->graph().lastPriority); }

// An improvement counts as an acceptance as well: 3 Accepted, 2 Improved and 5 Rejected give
// nbAccepted 5, nbImprovements 2 and nbAttempted 10. The two counters overlap and must not be
// added together.
void Move::recordOutcome(MoveOutcome outcome) {
    ++nbAttempted;
    switch (outcome) {
        case MoveOutcome::Rejected:
            ++nbRejected;
            dag_->rollback();
            break;
        case MoveOutcome::Infeasible:
            ++nbInfeasibles;
            dag_->rollback();
            break;
        case MoveOutcome::Accepted:
            ++nbAccepted;
            dag_->ruleEngine().nextChange = 0;
            dag_->commit();
            break;
        case MoveOutcome::Improved:
            ++nbImprovements;
            ++nbAccepted;
            dag_->ruleEngine().nextChange = 0;
            dag_->commit();
            break;
        default:
            break;
    }
}

// value() is the committed word and tValue() the tentative one, so this reference holds still
// while an attempt is being propagated.
int64_t Move::referenceObjectiveValue(uint32_t i) { return dag_->value(dag_->graph().objectives[i]); }

ViolationCounter Move::referenceState() { return dag_->committedViolations(); }

void Move::printStatistics(std::ostream& out) {
    out << "Move :" << name_ << std::endl;
    out << "NbImprovements : " << nbImprovements << std::endl;
    out << "NbAccepted : " << nbAccepted << std::endl;
    out << "NbRejected : " << nbRejected << std::endl;
    out << "NbInfeasibles : " << nbInfeasibles << std::endl;
    out << "NbAttempted : " << nbAttempted << std::endl;
}

// The reference comes from the virtual referenceState, so overriding that one method shifts
// isWorse, isBetter and describeState together.
bool Move::isWorse() { return isStateWorse(*dag_, referenceState()); }

bool Move::isBetter() { return isStateBetter(*dag_, referenceState()); }

// The tarvek:: prefix is required: inside the class the bare name finds this one-argument member
// and hides the free function.
bool Move::isObjectiveWorse(uint32_t i) { return tarvek::isObjectiveWorse(*dag_, i, referenceObjectiveValue(i)); }

bool Move::isObjectiveBetter(uint32_t i) { return tarvek::isObjectiveBetter(*dag_, i, referenceObjectiveValue(i)); }

double Move::weight() { return 1.0; }

bool Move::allowsApproximateEvaluation() { return true; }

// Records the pair of tentative and committed values, so it has to run before recordOutcome, which
// ends the difference between the two.
void Move::collectChanges(ImprovementRecord& record) {
    if (!amplifiable) return;
    const DagFixedFields& g = dag_->graph();
    for (uint32_t d : dag_->propagation().changedDecisions())
        record.add(*dag_, g.decisionClasses.positionOf(d), dag_->tValue(d), dag_->value(d));
}

// --- Helpers ---

uint32_t Move::optimisedLevel() const {
    // A limit beyond the last level is cut to it: with a last level of 3, a limit of 5 gives 3 and
    // a limit of 2 gives 2.
    const Propagation& p = dag_->propagation();
    const uint32_t last = dag_->graph().lastPriority;
    return p.restricted() ? std::min(p.levelLimit(), last) : last;
}

bool Move::isRelevant(uint32_t i) const {
    const Propagation& p = dag_->propagation();
    return !p.restricted() || dag_->level(i) <= p.levelLimit();
}

// Expects a decision at 0 or 1, since 1 - x is a flip for those two values alone; there is no type
// test here. It starts from the tentative value, not the committed one.
void Move::flip(uint32_t i) { dag_->propagation().setIntValue(*dag_, i, 1 - dag_->tValue(i)); }

// v is read by the type of the decision. For a double it is the bit pattern of the number, so a
// plain integer has to go through setIntDecision, which encodes it first.
void Move::setValue(uint32_t i, int64_t v) {
    Propagation& p = dag_->propagation();
    switch (dag_->type(i)) {
        case valueBoolean:
            flip(i);
            break;
        case valueInteger: {
            int64_t x = v;
            if (x < dag_->lowerBound(i)) x = dag_->lowerBound(i);
            if (x > dag_->upperBound(i)) x = dag_->upperBound(i);
            // Clamping comes before the horizon: with bounds 0 and 10, a v of 14 becomes 10, which
            // withinSearchHorizon then limits relative to the committed value.
            p.setIntValue(*dag_, i, dag_->graph().withinSearchHorizon(i, x, dag_->value(i)));
            break;
        }
        case valueDouble: {
            double x = wordToDouble(v);
            const double upper = wordToDouble(dag_->upperBound(i));
            const double lower = wordToDouble(dag_->lowerBound(i));
            if (x > upper) x = upper;
            if (x < lower) x = lower;
            p.setDoubleValue(*dag_, i, dag_->graph().withinSearchHorizon(i, x, dag_->doubleValue(i)));
            break;
        }
        default:
            break;
    }
}

void Move::setDoubleDecision(uint32_t i, double x) {
    switch (dag_->type(i)) {
        case valueBoolean:
            flip(i);
            break;
        case valueDouble:
            setValue(i, doubleToWord(x));
            break;
        case valueInteger:
            // A huge x such as 1e30 is saturated here before setValue clamps it, which avoids an
            // out-of-range conversion to an integer.
            setValue(i, truncateToInt(x));
            break;
        default:
            break;
    }
}

void Move::setIntDecision(uint32_t i, int64_t n) {
    switch (dag_->type(i)) {
        case valueBoolean:
            flip(i);
            break;
        case valueDouble:
            setValue(i, doubleToWord(static_cast<double>(n)));
            // The conversion is exact up to 2^53 in magnitude; a larger n may be rounded to a
            // neighbouring double.
            break;
        case valueInteger:
            setValue(i, n);
            break;
        default:
            break;
    }
}

void Move::setRandomValue(uint32_t i) {
    if (!isRelevant(i)) return;
    switch (dag_->type(i)) {
        case valueBoolean:
            flip(i);
            break;
        case valueDouble: {
            const double lower = wordToDouble(dag_->lowerBound(i));
            const double upper = wordToDouble(dag_->upperBound(i));
            const double width = upper - lower;
            // A uniform draw needs a finite width: lower + r * width would give an infinity, or a
            // NaN when r is 0. The normal step replaces it.
            if (std::isinf(width)) {
                setNormalValue(i);
                return;
            }
            // The draw is narrowed to float precision, then scaled: r = 0.25 between bounds 2 and
            // 6 gives 2 + 0.25 * 4 = 3.
            const double r = static_cast<float>(randomUnit(*seed_));
            dag_->propagation().setDoubleValue(*dag_, i, lower + r * width);
            break;
        }
        case valueInteger: {
            // The width is counted on 32 bits: wider domains are covered modulo 2^32.
            // A side without bound is drawn up to the search horizon.
            const DagFixedFields& g = dag_->graph();
            const int64_t v = dag_->value(i);
            const int64_t lower = g.withinSearchHorizon(i, dag_->lowerBound(i), v);
            const int64_t upper = g.withinSearchHorizon(i, dag_->upperBound(i), v);
            dag_->propagation().setIntValue(*dag_, i, randomInRange(*seed_, lower, upper));
            break;
        }
        default:
            break;
    }
}

void Move::setNormalValue(uint32_t i) {
    const double lower = wordToDouble(dag_->lowerBound(i));
    const double upper = wordToDouble(dag_->upperBound(i));
    const double v = dag_->doubleValue(i);
    // The step is scaled by the farther bound. With bounds 0 and 10 and a committed value of 2,
    // spread is 8 and the factor 2, so g = -1.5 gives 2 - 3 = -1, clamped to 0.
    const double spread = doubleMax(upper - v, v - lower);
    const double g = randomGaussian(*seed_);
    // With a side unbounded there is no distance to scale by, so g is used as the step itself.
    const double x = std::isinf(spread) ? v + g : v + g * (spread * 0.25);
    double y = x > lower ? x : lower;  // a NaN step lands on the lower bound
    if (y > upper) y = upper;
    dag_->propagation().setDoubleValue(*dag_, i, dag_->graph().withinSearchHorizon(i, y, v));
}

// The 64-bit constant keeps the product from wrapping. A 32-bit draw lands on 0 to 99: a draw of
// 2^31 gives 50, which passes for 51 percent and fails for 50.
bool Move::drawTargeting(uint32_t percent) {
    return ((uint64_t{100} * nextRandom(*seed_)) >> 32) < percent;
}

void Move::drawIndices(uint32_t n, uint32_t count, std::vector<uint32_t>& out) {
    out.resize(count);  // within the capacity reserved at construction
    // A count of 0 takes nothing from the random state, so later draws are not shifted.
    if (count > 0) randomSample(*seed_, n, count, out.data());
}

std::string Move::describeState() {
    const ViolationCounter state = referenceState();
    std::ostringstream text;
    if (state.nbViolatedExpressions != 0) {
        text << "infeas : " << state.toString();
        return text.str();
    }
    const DagFixedFields& g = dag_->graph();
    text << "obj = (";
    for (uint32_t k = 0; k < g.objectives.size(); ++k) {
        if (k > 0) text << ", ";
        const int64_t word = referenceObjectiveValue(k);
        // Integers are printed through a double too, with the stream's default six digits: 1234567
        // shows as 1.23457e+06.
        if (dag_->type(g.objectives[k]) == valueDouble) text << wordToDouble(word);
        else text << int64ToDouble(word);
    }
    text << ")";
    return text.str();
}

// Compares in order of priority and stops at the first difference, so higher levels are propagated
// only when the lower ones tie. A full tie returns false. k must index an existing objective.
bool Move::isWorseThanSolution(const Solution& solution, uint32_t k) {
    propagate(0);
    if (isStateWorse(*dag_, solution.violation())) return true;
    if (isStateBetter(*dag_, solution.violation())) return false;
    // The violations tie here. If some remain, the objectives are not consulted and the move
    // counts as not worse.
    if (dag_->propagation().violatedPartition().classEnd(Propagation::kViolatedOther) != 0) return false;
    const uint32_t levels = dag_->graph().lastPriority;
    for (uint32_t i = 0; i <= k; ++i) {
        // Objective i is compared after level i + 1, capped at the last level: with a last level
        // of 2, objectives 0, 1 and 2 use levels 1, 2 and 2.
        propagate(i >= levels ? levels : i + 1);
        if (tarvek::isObjectiveWorse(*dag_, i, solution.objectiveValues()[i])) return true;
        if (tarvek::isObjectiveBetter(*dag_, i, solution.objectiveValues()[i])) return false;
    }
    return false;
}

}  // namespace tarvek
