// What the solve does with the kernel graph: the starting point of a search
// thread, the copy of the best thread's state into the solver's solution,
// the objective bound proven by the LP/MIP task and the summary's bound line.
#include <algorithm>
#include <bit>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"
#include "kernel/ObjectiveBound.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "kernel/BCollection.h"
#include "nodes/Dag.h"
#include "nodes/NodeList.h"
#include "nodes/NodeListVar.h"
#include "search/Heuristic.h"
#include "search/IncrementalSolution.h"
#include "search/ListSolution.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

// The declared bounds of a model decision, as doubles.
void declaredBounds(const BModel& model, uint32_t d, double& lower, double& upper) {
    const ExpressionRecord& r = model.record(d);
    if (r.op == QZ_OP_BOOL) {
        lower = 0;
        upper = 1;
    } else if (r.op == QZ_OP_INT) {
        lower = static_cast<double>(model.constantIntValue(model.operand(d, 0)));
        upper = static_cast<double>(model.constantIntValue(model.operand(d, 1)));
    } else {
        lower = model.constantDoubleValue(model.operand(d, 0));
        upper = model.constantDoubleValue(model.operand(d, 1));
    }
}

}  // namespace

void TransformedModel::loadSolution(BSolution& solution, Task& task) {
    Dag& dag = *task.dag;
    Propagation& propagation = dag.propagation();
    // A propagation that stops at the first violated constraint would leave
    // an infeasible starting point half evaluated.
    const bool cutOff = propagation.cutOff();
    propagation.setCutOff(false);
    for (uint32_t d : model->decisions()) {
        const int32_t n = nodeOfExpression[d];
        if (n < 0) continue;
        const auto node = static_cast<uint32_t>(n);
        if (graph.kind[node] == kindList) {
            // Every position below the new length is written: the tentative
            // list ends equal to the solution's.
            auto& list = static_cast<NodeListVar&>(asList<long long>(dag.node(node)));
            const BCollection& elements = solution.collection(d);
            list.setTSize(elements.count());
            for (uint32_t p = 0; p < elements.count(); ++p) list.setTValue(p, elements.get(p));
            propagation.markChanged(dag, node);
            continue;
        }
        if (!isScalarDecisionKind(graph.kind[node])) continue;
        solution.computeValue(d);
        const uint64_t word = solution.word(d);
        const bool doubleDecision = model->record(d).type == kTypeDouble;
        if (dag.type(node) == valueDouble) {
            double x = doubleDecision ? std::bit_cast<double>(word) : int64ToDouble(static_cast<int64_t>(word));
            if (!std::isnan(x)) x = std::clamp(x, graph.doubleLowerBound(node), graph.doubleUpperBound(node));
            propagation.setDoubleValue(dag, node, x);
        } else {
            int64_t v = doubleDecision ? floorToInt64(std::bit_cast<double>(word)) : static_cast<int64_t>(word);
            v = std::clamp(v, graph.lowerBound[node], graph.upperBound[node]);
            propagation.setIntValue(dag, node, v);
        }
    }
    dag.ruleEngine().propagate();
    dag.propagate(static_cast<int32_t>(graph.lastPriority));
    dag.commit();
    propagation.setCutOff(cutOff);
    task.bestIteration = task.nbIterations;
    task.bestTime = task.elapsed();
    dag.transaction().commit();
}

void TransformedModel::extractSolution(Heuristic& heuristic, BSolution& solution) {
    extractSolution(*heuristic.bestSolution, solution, false);
}

void TransformedModel::extractSolution(const IncrementalSolution& best, BSolution& solution, bool recheck) {
    solution.invalidate();
    // Stores a node's value for expression d when their domains allow it.
    auto store = [&](uint32_t d, uint8_t nodeType, int64_t word) {
        const uint8_t type = model->record(d).type;
        if (type == kTypeBool || type == kTypeInt) {
            if (nodeType != valueBoolean && nodeType != valueInteger) return false;
            solution.setWord(d, static_cast<uint64_t>(word));
            return true;
        }
        if (type != kTypeDouble) return false;
        const double x = nodeType == valueDouble ? wordToDouble(word) : int64ToDouble(word);
        solution.setWord(d, std::bit_cast<uint64_t>(x));
        return true;
    };
    for (uint32_t d : model->decisions()) {
        const int32_t n = nodeOfExpression[d];
        if (n < 0) continue;
        const auto node = static_cast<uint32_t>(n);
        const uint8_t kind = graph.kind[node];
        const uint8_t nodeType = graph.valueType[node] & 0x7F;
        if (kind == kindList) {
            const auto* part = static_cast<const LoadableListSolution*>(best.nodePart(node));
            BCollection& collection = solution.collection(d);
            collection.clear();
            for (uint32_t element : part->elements()) collection.add(element);
            collection.check();
        } else if (isScalarDecisionKind(kind)) {
            store(d, nodeType, best.decisionValue(decisionIndex(graph, node)));
        } else if (graph.isAuxiliaryNode(node)) {
            int64_t word = best.auxiliaryValue(auxiliaryIndex(graph, node));
            const uint8_t type = model->record(d).type;
            double lower = 0;
            double upper = 0;
            declaredBounds(*model, d, lower, upper);
            if ((type == kTypeBool || type == kTypeInt) && nodeType == valueDouble) {
                const double x = wordToDouble(word);
                word = std::isnan(x) ? kIntUndefined : static_cast<int64_t>(std::trunc(x));
            }
            if (type == kTypeBool || type == kTypeInt) {
                if (word != kIntUndefined) {
                    word = std::clamp(word, static_cast<int64_t>(lower), static_cast<int64_t>(upper));
                }
                solution.setWord(d, static_cast<uint64_t>(word));
            } else if (type == kTypeDouble) {
                double x = nodeType == valueDouble ? wordToDouble(word) : int64ToDouble(word);
                if (!std::isinf(x) && !std::isnan(x)) x = std::clamp(x, lower, upper);
                solution.setWord(d, std::bit_cast<uint64_t>(x));
            }
        }
    }
    for (const EliminatedDecision& e : eliminatedDecisions) {
        const uint8_t type = model->record(e.decision).type;
        if (type == kTypeBool || type == kTypeInt || type == kTypeDouble) {
            solution.setWord(e.decision, static_cast<uint64_t>(e.value));
        }
    }
    // The objectives the search evaluated for this solution keep its values.
    uint32_t stored = 0;
    const uint32_t known = std::min<uint32_t>(best.nbObjectiveValues(), static_cast<uint32_t>(graph.objectives.size()));
    for (uint32_t i = 0; i < known && i < model->objectiveCount(); ++i) {
        const uint32_t e = model->objective(i);
        if (!store(e, graph.valueType[graph.objectives[i]] & 0x7F, best.objectiveValues()[i])) break;
        solution.setComputed(e, true);
        ++stored;
    }
    // The status by the solution's own rule. A feasible solution without a
    // value of every objective leaves it to be computed from the decisions
    // when it is read.
    if (recheck) return;
    const uint32_t violated = best.violation().nbViolatedConstraints;
    if (violated != 0 || stored == model->objectiveCount() || solution.isInconsistent()) {
        solution.setStatus(solution.statusOfValues(violated != 0), violated);
    }
}

void TransformedModel::updateObjectiveBound(double b) {
    if (graph.objectives.empty() || objectiveLowerBounds.empty() || std::isnan(b)) return;
    const bool minimise = model->objectiveDirection(0) == QZ_OBJECTIVE_MINIMIZE;
    // The bounds are words of the model's objective expression, whose type
    // may differ from the node the graph made of it (a sum of integers with
    // coefficients read as doubles is an integer node). An objective the
    // graph computes as an integer takes integral values only: its bound is
    // rounded inward to the integer it proves.
    const bool integral = (graph.valueType[graph.objectives[0]] & 0x7F) != valueDouble;
    if (model->record(model->objective(0)).type != kTypeDouble) {
        const int64_t r = integral ? inwardIntegralBound(b, minimise) : minimise ? ceilToInt64(b) : floorToInt64(b);
        if (r == kIntUndefined) return;
        if (minimise && r > objectiveLowerBounds[0]) objectiveLowerBounds[0] = r;
        if (!minimise && r < objectiveUpperBounds[0]) objectiveUpperBounds[0] = r;
        return;
    }
    if (integral && std::isfinite(b)) b = int64ToDouble(inwardIntegralBound(b, minimise));
    if (minimise) {
        const double lower = wordToDouble(objectiveLowerBounds[0]);
        if (b > lower && !approxEqual(b, lower, 1e-6)) objectiveLowerBounds[0] = doubleToWord(b);
    } else {
        const double upper = wordToDouble(objectiveUpperBounds[0]);
        if (b < upper && !approxEqual(b, upper, 1e-6)) objectiveUpperBounds[0] = doubleToWord(b);
    }
}

std::string TransformedModel::boundText(BSolution& solution) {
    if (graph.objectives.empty()) return {};
    const bool minimise = model->objectiveDirection(0) == QZ_OBJECTIVE_MINIMIZE;
    const bool isDouble = model->record(model->objective(0)).type == kTypeDouble;
    const int64_t word = minimise ? objectiveLowerBounds[0] : objectiveUpperBounds[0];
    const double bound = isDouble ? wordToDouble(word) : boundToDouble(word);
    std::ostringstream text;
    text << (minimise ? "Lower" : "Upper") << " bound      :  " << (minimise ? "lb" : "ub") << " = "
         << std::setprecision(12) << bound;
    if (std::isfinite(bound)) {
        const uint32_t e = model->objective(0);
        solution.computeValue(e);
        const uint8_t type = model->record(e).type;
        const uint64_t raw = solution.word(e);
        const double v = type == kTypeDouble ? std::bit_cast<double>(raw) : int64ToDouble(static_cast<int64_t>(raw));
        const double difference = bound - v;
        const double r = difference == 0 ? 0 : std::fabs(difference) / (std::fabs(v) + 1e-6);
        text << " (gap " << std::fixed << std::setprecision(2);
        if (r * 100 < 0.01) {
            text << "< 0.01";
        } else {
            const double scaled = r * 10000 + 0.5;
            // A gap beyond the 64-bit range has no meaningful digits: it is
            // shown as the double it is.
            const double shown = scaled < 9.2e18 ? static_cast<double>(checkedFloor(scaled)) / 100 : r * 100;
            text << "= " << shown;
        }
        text << "%)";
    }
    return text.str();
}

}  // namespace tarvek
