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
#include "nodes/NodeKnapsack.h"
#include "nodes/NodeList.h"
#include "nodes/NodeListVar.h"
#include "search/Heuristic.h"
#include "search/IncrementalSolution.h"
#include "search/ListSolution.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

// The declared bounds of a model decision: integers for boolean and integer
// decisions (whose ends may be the integer infinities, which no double
// holds: the nearest is 2^63), doubles for float ones.
void declaredBounds(const BModel& model, uint32_t d, int64_t& lower, int64_t& upper) {
    const ExpressionRecord& r = model.record(d);
    if (r.op == QZ_OP_INT) {
        lower = model.constantIntValue(model.operand(d, 0));
        upper = model.constantIntValue(model.operand(d, 1));
    } else {
        lower = 0;
        upper = 1;
    }
}

void declaredBounds(const BModel& model, uint32_t d, double& lower, double& upper) {
    lower = model.floatLowerBound(d);
    upper = model.floatUpperBound(d);
}

// The amounts of a knapsack's items in a solution, by sorted position: the
// quantity decisions' values, 0 for an item whose private switch is off,
// and the shared switches as the graph evaluates them.
template <typename T>
bool requestKnapsackValues(const TransformedModel& kernel, BSolution& solution, Dag& dag, uint32_t node,
                           const std::vector<int32_t>& decisionOfNode) {
    auto& knapsack = static_cast<NodeKnapsack<T>&>(dag.node(node));
    const NodeKnapsackStructure<T>& st = knapsack.structure();
    const DagFixedFields& graph = kernel.graph;
    const BModel& model = *kernel.model;
    const size_t n = st.items.size();
    std::vector<T> values(n, T{});
    std::vector<T> switches(n, T{});
    // A decision's value as T; false when the solution holds none.
    const auto read = [&](int32_t itemOrSwitch, T& out) {
        if (itemOrSwitch < 0) return false;
        const int32_t d = decisionOfNode[static_cast<size_t>(itemOrSwitch)];
        if (d < 0) return false;
        const auto e = static_cast<uint32_t>(d);
        solution.computeValue(e);
        const uint64_t word = solution.word(e);
        const bool isDouble = model.record(e).type == kTypeDouble;
        if constexpr (std::is_same_v<T, long long>) {
            if (isDouble) {
                const double x = std::bit_cast<double>(word);
                if (std::isnan(x)) return false;
                out = floorToInt64(x + 0.5);
            } else {
                out = static_cast<int64_t>(word);
            }
            return out != kIntUndefined;
        } else {
            out = isDouble ? std::bit_cast<double>(word) : int64ToDouble(static_cast<int64_t>(word));
            return !std::isnan(out);
        }
    };
    for (size_t p = 0; p < n; ++p) {
        const KnapsackItem<T>& it = st.items[p];
        T x{};
        if (!read(it.itemNode, x)) x = it.lower;
        // The item node reads its amount clamped into its own bounds too.
        const auto itemNode = static_cast<uint32_t>(it.itemNode);
        T lower = it.lower;
        T upper = it.upper;
        if constexpr (std::is_same_v<T, long long>) {
            lower = std::max<long long>(lower, graph.lowerBound[itemNode]);
            upper = std::min<long long>(upper, graph.upperBound[itemNode]);
        } else {
            lower = std::max(lower, graph.doubleLowerBound(itemNode));
            upper = std::min(upper, graph.doubleUpperBound(itemNode));
        }
        if (lower <= upper) x = std::clamp(x, lower, upper);
        if (it.switchNode != -1 && it.operandPosition == -1) {
            // A private switch off holds its quantity at 0.
            T on{};
            if (read(it.switchNode, on) && on == T{}) x = T{};
        } else if (it.operandPosition != -1) {
            const auto s = static_cast<uint32_t>(it.switchNode);
            const bool on = dag.type(s) == valueDouble ? dag.doubleValue(s) != 0.0 : dag.value(s) != 0;
            switches[p] = on ? T{1} : T{};
            if (!on) x = T{};
        }
        values[p] = x;
    }
    // Amounts that break the row are no point to keep: the node keeps its
    // own state, which its repair made feasible where the items allow it.
    // Requested, they would stay: the repair does not follow a load, and
    // the knapsack moves flip only the items that a switch of their own
    // turns off.
    T sum{};
    if (st.fixedNode != -1) {
        const auto f = static_cast<uint32_t>(st.fixedNode);
        if constexpr (std::is_same_v<T, long long>) sum = wrappingMul(st.fixedCoefficient, dag.value(f));
        else sum = st.fixedCoefficient * dag.doubleValue(f);
    }
    for (size_t p = 0; p < n; ++p) {
        if constexpr (std::is_same_v<T, long long>) sum = wrappingAdd(sum, wrappingMul(st.items[p].weight, values[p]));
        else sum += st.items[p].weight * values[p];
    }
    if (knapsack.isSumViolated(sum)) return true;
    // The free items at 0 are left included when the state can hold the
    // amounts so, for the repair that follows the load to raise them into
    // the room where the objective gains.
    const bool held =
        knapsack.requestItemValues(values, switches, false) || knapsack.requestItemValues(values, switches);
    dag.propagation().markChanged(dag, node);
    return held;
}

}  // namespace

bool TransformedModel::loadSolution(BSolution& solution, Task& task) {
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
    // The items of a knapsack are no decisions of the graph: their node
    // holds them, and it takes the solution's amounts once the shared
    // switches and the fixed parts are evaluated. Without this a start
    // point given through the solution reached the search with the
    // knapsack's greedy amounts instead of its own.
    bool held = true;
    if (!intKnapsacks.empty() || !doubleKnapsacks.empty()) {
        std::vector<int32_t> decisionOfNode(graph.nodeCount, -1);
        for (uint32_t d : model->decisions()) {
            const int32_t n = nodeOfExpression[d];
            if (n >= 0) decisionOfNode[static_cast<size_t>(n)] = static_cast<int32_t>(d);
        }
        for (uint32_t k : intKnapsacks)
            held = requestKnapsackValues<long long>(*this, solution, dag, k, decisionOfNode) && held;
        for (uint32_t k : doubleKnapsacks)
            held = requestKnapsackValues<double>(*this, solution, dag, k, decisionOfNode) && held;
        dag.propagate(static_cast<int32_t>(graph.lastPriority));
        dag.commit();
        // A load is not repaired, and the items without a switch of their
        // own move only by the repair: one pass from the loaded amounts
        // lets the knapsack fill its room. On amounts that meet the row it
        // only raises items into the room and lowers them above the lower
        // side where the objective gains, so the start it makes is at least
        // as good as the solution's; from the decisions' initial values it
        // is the node's own greedy start.
        for (uint32_t k : intKnapsacks) propagation.markChanged(dag, k);
        for (uint32_t k : doubleKnapsacks) propagation.markChanged(dag, k);
        dag.propagate(static_cast<int32_t>(graph.lastPriority));
        dag.commit();
    }
    propagation.setCutOff(cutOff);
    task.bestIteration = task.nbIterations;
    task.bestTime = task.elapsed();
    dag.transaction().commit();
    return held;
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
            if (type == kTypeBool || type == kTypeInt) {
                // Held within the declared domain in integers: a declared
                // end at an integer infinity read as a double is 2^63,
                // outside the integers, and the value clamped into it was
                // undefined.
                int64_t lower = 0;
                int64_t upper = 0;
                declaredBounds(*model, d, lower, upper);
                if (nodeType == valueDouble) word = integralWithin(std::trunc(wordToDouble(word)), lower, upper);
                else if (word != kIntUndefined) word = std::clamp(word, lower, upper);
                solution.setWord(d, static_cast<uint64_t>(word));
            } else if (type == kTypeDouble) {
                double lower = 0;
                double upper = 0;
                declaredBounds(*model, d, lower, upper);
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

int32_t TransformedModel::expressionOfNode(uint32_t node, bool& above) const {
    std::vector<int32_t> expressionOf(graph.nodeCount, -1);
    for (size_t e = nodeOfExpression.size(); e-- > 0;) {
        const int32_t v = nodeOfExpression[e];
        if (v >= 0 && static_cast<uint32_t>(v) < expressionOf.size()) expressionOf[v] = static_cast<int32_t>(e);
    }
    std::vector<uint32_t> level{node};
    std::vector<uint8_t> seen(graph.nodeCount, 0);
    seen[node] = 1;
    for (above = false; !level.empty(); above = true) {
        int32_t best = -1;
        for (uint32_t v : level)
            if (expressionOf[v] >= 0 && (best < 0 || expressionOf[v] < best)) best = expressionOf[v];
        if (best >= 0) return best;
        std::vector<uint32_t> next;
        for (uint32_t v : level) {
            for (uint32_t parent : graph.successorsOf(v)) {
                if (seen[parent] != 0) continue;
                seen[parent] = 1;
                next.push_back(parent);
            }
        }
        level = std::move(next);
    }
    return -1;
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
