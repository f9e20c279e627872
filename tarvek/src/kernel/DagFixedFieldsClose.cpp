// The two closing stages of the kernel graph.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "structures/Priorities.h"

namespace tarvek {

namespace {

// Kinds whose operands sortOperands may sort by index alone, since no coefficient is tied to a
// particular operand. The products belong here although they carry a coefficient entry, because
// that entry applies to the whole node and stays put.
bool hasUnitCoefficients(uint8_t kind) {
    switch (kind) {
        case kindAnd:
        case kindMax:
        case kindMin:
        case kindOr:
        case kindProduct:
        case kindSum:
        case kindDoubleMax:
        case kindDoubleMin:
        case kindDoubleProduct:
        case kindDoubleSum:
            return true;
        default:
            return false;
    }
}

// Kinds that pair coefficient j with operand j and hold one more entry, a constant, after the last
// pair. Sorting their operands has to move the coefficients along with them.
bool hasOperandCoefficients(uint8_t kind) {
    switch (kind) {
        case kindScalarMax:
        case kindScalarMin:
        case kindScalarSum:
        case kindDoubleScalarMax:
        case kindDoubleScalarMin:
        case kindDoubleScalarSum:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The order of the steps matters. computeLevels fixes the row width that buildSuccessors uses,
// sortOperands must run before successor positions are stored, computeRanks may walk the
// successors, and initialBounds reads both the constraint index and the value types.
void DagFixedFields::closeGraph(int32_t maxPriority) {
    computeLevels(maxPriority);
    progress("Close model 0% ...");
    countKinds();
    progress("Close model 9% ...");
    registerConstraints();
    progress("Close model 18% ...");
    sortOperands();
    progress("Close model 27% ...");
    buildSuccessors();
    progress("Close model 36% ...");
    computeRanks();
    progress("Close model 45% ...");
    groupByRank();
    progress("Close model 54% ...");
    computeValueTypes();
    progress("Close model 63% ...");
    initialBounds();
    progress("Close model 70% ...");
    markConditionalNodes();
    progress("Close model 79% ...");
}

// Runs after closeGraph, whose successors and ranks it uses. Priorities must be final before
// successors are ordered by them, and classify must have filled the function class before bodies
// are indexed by it. The horizon comes last, so it reads the bounds as the structures leave them.
void DagFixedFields::closeSearchData() {
    computePriorities();
    progress("Close model 81% ...");
    classify();
    progress("Close model 83% ...");
    computeFunctionBodies();
    progress("Close model 86% ...");
    orderSuccessorsByPriority();
    progress("Close model 95% ...");
    closeStructures();
    computeSearchHorizon();
    progress("Close model 100% ...", true);
}

void DagFixedFields::computeSearchHorizon() {
    // Starting at 1 keeps the horizon from collapsing to zero when every bound is zero or missing.
    // With finite bounds -50 and 200 the largest magnitude is 200 and the horizon 2e8, unless the
    // cap is lower.
    double largest = 1.0;
    for (uint32_t node = 0; node < nodeCount; ++node) {
        for (const double b : {doubleLowerBound(node), doubleUpperBound(node)}) {
            // An end at or past the horizon's cap (a missing bound stated as
            // the largest double, or the constant that states it) names no
            // scale of the model: it is a side without bound.
            if (std::fabs(b) < kUnsetSearchHorizon) largest = std::max(largest, std::fabs(b));
        }
    }
    searchHorizon = std::min(1e6 * largest, kUnsetSearchHorizon);
}

void DagFixedFields::computeLevels(int32_t maxPriority) {
    if (maxPriority <= 0)
        throw kernelError(QZ_ERROR_INTERNAL, "Invalid value (", maxPriority,
                          ") for advanced parameter maxPriority : must be strictly positive.");
    // The cast to unsigned is sound only after the check above, as a negative value would wrap to
    // a huge one. With 2 objectives and maxPriority 5 the result is 2; with no objectives it is 0,
    // which leaves a single level.
    lastPriority = std::min(static_cast<uint32_t>(objectives.size()), static_cast<uint32_t>(maxPriority));
}

void DagFixedFields::countKinds() {
    uint32_t largest = 0;
    for (uint8_t k : kind) largest = std::max<uint32_t>(largest, k);
    // The table is indexed by kind code and ends at the largest code in use, so a reader must
    // check its size before looking up a higher code. Kinds 2, 2 and 5 give the counts 0, 0, 2, 0,
    // 0, 1.
    kindCount.assign(nodeCount == 0 ? 0 : largest + 1, 0);
    for (uint8_t k : kind) ++kindCount[k];
}

void DagFixedFields::registerConstraints() {
    // Maps a node to its place in the constraint list, with -1 for a node that is not a
    // constraint. One slot per node can hold only one place, hence the refusal of duplicates.
    constraintIndex.assign(nodeCount, -1);
    for (size_t i = 0; i < constraints.size(); ++i) {
        int32_t& entry = constraintIndex[constraints[i]];
        if (entry != -1) throw KernelError(QZ_ERROR_INTERNAL, "This node is already a constraint.");
        entry = static_cast<int32_t>(i);
    }
}

// Puts the operands of order-free kinds into increasing index order and checks coefficient runs on
// the way. Kinds in neither group, such as kindIf and kindAt, keep their order because their
// operands are read by position.
void DagFixedFields::sortOperands() {
    std::vector<std::pair<uint32_t, int64_t>> pairs;
    for (uint32_t n = 0; n < nodeCount; ++n) {
        const uint8_t k = kind[n];
        uint32_t* first = operands.data() + operandStart[n];
        uint32_t* last = operands.data() + operandStart[n + 1];
        // A coefficient run shorter than the node reads is refused here,
        // before anything reads past it.
        const uint32_t runLength = coefficientCount(n);
        if ((k == kindXor || k == kindProduct || k == kindDoubleProduct) && runLength < 1) {
            throw kernelError(QZ_ERROR_INTERNAL, "Node ", nodeToString(n), " must have 1 coefficient entry.");
        }
        // The extra 1 is the trailing constant. A node with three operands therefore needs exactly
        // four entries.
        if (hasOperandCoefficients(k) && runLength != static_cast<uint32_t>(last - first) + 1) {
            throw kernelError(QZ_ERROR_INTERNAL, "Node ", nodeToString(n),
                              k == kindDoubleScalarSum
                                  ? " must have the same number of children and coefficients plus a constant"
                                  : " must have the same number of children and coefficients");
        }
        if (hasUnitCoefficients(k)) {
            std::sort(first, last);
        } else if (hasOperandCoefficients(k)) {
            const size_t count = static_cast<size_t>(last - first);
            int64_t* coefficient = coefficients.data() + coefficientStart[n];
            pairs.clear();
            for (size_t j = 0; j < count; ++j) pairs.emplace_back(first[j], coefficient[j]);
            // Stability matters when an operand occurs twice, as its coefficients then keep their
            // given order. Operands 7, 3, 7 with coefficients 2, 5, 1 and constant 10 become 3, 7,
            // 7 with 5, 2, 1, and the 10 stays last because only the first count entries are
            // rewritten.
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t j = 0; j < count; ++j) {
                first[j] = pairs[j].first;
                coefficient[j] = pairs[j].second;
            }
        }
    }
}

// Inverts the operand lists by a counting sort: count the uses of each node, turn the counts into
// row starts, then fill the rows. If node 2 reads node 0 and node 3 reads nodes 0 and 1, the
// starts for nodes 0 and 1 are 0 and 2 and the successors are 2, 3, 3.
void DagFixedFields::buildSuccessors() {
    const size_t width = lastPriority + 1;
    std::vector<int32_t> length(nodeCount, 0);
    // Counts uses, not distinct users, so a node that names the same operand twice appears twice
    // in that operand's row. The pending counts in computeRanks rely on this.
    for (uint32_t operand : operands) ++length[operand];
    successorCount.assign(static_cast<size_t>(nodeCount) * width, 0);
    successorStart.assign(nodeCount, 0);
    int32_t start = 0;
    for (uint32_t n = 0; n < nodeCount; ++n) {
        // Only the last column, the total over all levels, is known at this point.
        // orderSuccessorsByPriority fills the lower ones once priorities exist.
        successorCount[n * width + lastPriority] = length[n];
        successorStart[n] = start;
        start += length[n];
    }
    successors.assign(operands.size(), 0);
    successorPosition.assign(operands.size(), 0);
    // A copy of the starts serves as write cursors, so that successorStart itself stays intact.
    std::vector<int32_t> fill(successorStart);
    for (uint32_t n = 0; n < nodeCount; ++n) {
        uint32_t position = 0;
        for (int32_t j = operandStart[n]; j < operandStart[n + 1]; ++j, ++position) {
            const int32_t slot = fill[operands[j]]++;
            successors[slot] = n;
            // Records which operand of n this use is, counted in the sorted row. Reordering
            // operands after this step would make these positions wrong.
            successorPosition[slot] = position;
        }
    }
}

void DagFixedFields::computeRanks() {
    // Decisions, constants, constant arrays and function arguments are the
    // leaves: they have rank 0, even when they hold operands (the bound
    // constants of a decision); so has an expression without operands. Every
    // other expression ranks one above its highest operand.
    //
    // Graphs built operands first (every expression after its operands, as
    // the preprocessor makes them) take their ranks in one pass in index
    // order, from entries already final.
    bool operandsFirst = true;
    for (uint32_t n = 0; n < nodeCount && operandsFirst; ++n) {
        // Operands of leaves are ignored here, since a leaf has rank 0 whatever it holds.
        if (!isExpressionNode(n)) continue;
        for (const uint32_t o : operandsOf(n))
            if (o >= n) {
                operandsFirst = false;
                break;
            }
    }
    if (operandsFirst) {
        rank.assign(nodeCount, 0);
        for (uint32_t n = 0; n < nodeCount; ++n) {
            if (!isExpressionNode(n)) continue;
            uint32_t r = 0;
            // Operands of ranks 0 and 2 give rank 3. An expression without operands never enters
            // the loop and keeps 0.
            for (const uint32_t o : operandsOf(n)) r = std::max(r, rank[o] + 1);
            rank[n] = r;
        }
        return;
    }
    // Otherwise a walk from the leaves, which also finds the nodes that no
    // walk reaches. Per node its rank so far and the operands it still waits
    // for, side by side: the walk reads and writes both for every successor
    // it reaches, at random places of a large graph, so one cache line serves
    // both. A leaf is marked kLeaf; an expression without operands has
    // nothing to wait for and starts with the leaves rather than being
    // reported as unreachable.
    struct Walk {
        uint32_t rank;
        // Operand uses not yet settled. It drops once per successor entry, so a repeated operand
        // is counted, and later subtracted, once per use.
        uint32_t pending;
    };
    constexpr uint32_t kLeaf = UINT32_MAX;
    std::vector<Walk> walk(nodeCount);
    std::vector<uint32_t> queue;
    queue.reserve(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n) {
        const bool leaf = !isExpressionNode(n);
        walk[n] = {0, leaf ? kLeaf : operandCount(n)};
        if (leaf || walk[n].pending == 0) queue.push_back(n);
    }
    // The queue grows while it is read. A node enters it only once its rank is final, so the ranks
    // passed on to successors are final too.
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t c = queue[head];
        const uint32_t nextRank = walk[c].rank + 1;
        for (uint32_t u : successorsOf(c)) {
            Walk& w = walk[u];
            // A leaf that holds operands shows up among their successors. It was queued at the
            // start, so touching it here would give it a rank and could queue it again.
            if (w.pending == kLeaf) continue;
            w.rank = std::max(w.rank, nextRank);
            if (--w.pending == 0) queue.push_back(u);
        }
    }
    rank.resize(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n) rank[n] = walk[n].rank;
    // Each node is queued at most once, so a shorter queue means that some expression still waits
    // for an operand, as happens on a cycle. The lowest such index is the one reported.
    if (queue.size() < nodeCount) {
        std::vector<bool> visited(nodeCount, false);
        for (uint32_t n : queue) visited[n] = true;
        uint32_t n = 0;
        while (visited[n]) ++n;
        throw kernelError(QZ_ERROR_INTERNAL, "The operator ", n, " (", nodeToString(n),
                          ") is not accessible from the variables and constants.");
    }
}

// Lists the nodes rank by rank with a counting sort, in increasing index order within a rank.
// Ranks 0, 0, 1, 0 give the starts 0, 3, 4 and the nodes 0, 1, 3, 2.
void DagFixedFields::groupByRank() {
    uint32_t maxRank = 0;
    for (uint32_t r : rank) maxRank = std::max(maxRank, r);
    const uint32_t ranks = nodeCount == 0 ? 0 : maxRank + 1;
    rankStart.assign(ranks + 1, 0);
    // Counting one slot to the right lets the running sum turn the counts directly into starts.
    // The additional last entry closes the final rank, and is the sole entry for an empty graph.
    for (uint32_t r : rank) ++rankStart[r + 1];
    for (uint32_t r = 0; r < ranks; ++r) rankStart[r + 1] += rankStart[r];
    rankNodes.assign(nodeCount, 0);
    std::vector<uint32_t> fill(rankStart.begin(), rankStart.end() - 1);
    for (uint32_t n = 0; n < nodeCount; ++n) rankNodes[fill[rank[n]]++] = n;
}

void DagFixedFields::computeValueTypes() {
    valueType.assign(nodeCount, valueBoolean);
    for (uint32_t n = 0; n < nodeCount; ++n) {
        const uint8_t k = kind[n];
        NodeValueType type = nodeKindValueType(k);
        // Most of the typing is decided by the kind; valueByRule marks the kinds whose type
        // depends on a constant's value or on operands.
        if (type == valueByRule) {
            const uint32_t* operand = operands.data() + operandStart[n];
            switch (k) {
                case kindConstant: {
                    const int64_t value = coefficients[coefficientStart[n]];
                    // A constant 1 is boolean, while 2 or -1 makes the node an integer.
                    type = value == 0 || value == 1 ? valueBoolean : valueInteger;
                    break;
                }
                case kindIf:
                    // One branch that is not boolean is enough to make the result an integer. The
                    // condition, operand 0, has no influence.
                    type = valueType[operand[1]] == valueBoolean && valueType[operand[2]] == valueBoolean ? valueBoolean
                                                                                                        : valueInteger;
                    break;
                case kindAt:
                    // The array's kind decides, not the index, which starts at operand 1.
                    type = kind[operand[0]] == kindBooleanArray || kind[operand[0]] == kindBooleanConstArray
                               ? valueBoolean
                               : valueInteger;
                    break;
                default:  // kindListAt
                    type = kind[operand[0]] == kindBoolFunArray ? valueBoolean : valueInteger;
                    break;
            }
        }
        valueType[n] = type;
    }
}

// Bounds are stored as 64-bit words, read as integers or as the bits of a double depending on the
// value type. Types outside the cases below keep the zero words.
void DagFixedFields::initialBounds() {
    lowerBound.assign(nodeCount, 0);
    upperBound.assign(nodeCount, 0);
    const double inf = std::numeric_limits<double>::infinity();
    for (uint32_t n = 0; n < nodeCount; ++n) {
        // This test comes first because a constraint must be true: its bounds are fixed to 1
        // whatever its own kind or type would give.
        if (constraintIndex[n] != -1) {
            lowerBound[n] = upperBound[n] = 1;
        } else if (isConstantKind(kind[n])) {
            // The word is copied unconverted, so a double constant keeps its bits, matching the
            // doubleToWord form used below.
            lowerBound[n] = upperBound[n] = coefficients[coefficientStart[n]];
        } else if (valueType[n] == valueBoolean) {
            lowerBound[n] = 0;
            upperBound[n] = 1;
        } else if (valueType[n] == valueInteger) {
            lowerBound[n] = kIntMinusInfinity;
            upperBound[n] = kIntPlusInfinity;
        } else if (valueType[n] == valueDouble) {
            lowerBound[n] = doubleToWord(-inf);
            upperBound[n] = doubleToWord(inf);
        }
    }
}

void DagFixedFields::markConditionalNodes() {
    objectiveLevelMask.assign(static_cast<uint32_t>(objectives.size()), false);
    // Every node starts as conditional and is cleared when reached along operands that are always
    // evaluated. A node used both in a branch and directly in a constraint is cleared, and one
    // that no walk reaches stays marked.
    conditionalNodes.assign(nodeCount, true);
    std::vector<uint32_t> queue(constraints);
    for (uint32_t n = 0; n < nodeCount; ++n)
        if (isConstantKind(kind[n])) queue.push_back(n);
    queue.insert(queue.end(), auxiliaryRoots.begin(), auxiliaryRoots.end());
    queue.insert(queue.end(), objectives.begin(), objectives.end());
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t n = queue[head];
        // The queue may hold a node several times. A cleared bit means its operands were already
        // handled, which keeps shared subgraphs from being expanded again.
        if (!conditionalNodes.test(n)) continue;
        conditionalNodes.reset(n);
        std::span<const uint32_t> row = operandsOf(n);
        switch (kind[n]) {
            case kindAt:
            case kindDoubleAt:  // the array is read only at the chosen index
                if (row.size() > 1) queue.insert(queue.end(), row.begin() + 1, row.end());
                break;
            case kindIf:
            case kindDoubleIf:  // only one branch is ever evaluated
                if (!row.empty()) queue.push_back(row[0]);
                break;
            default:
                queue.insert(queue.end(), row.begin(), row.end());
                break;
        }
    }
}

void DagFixedFields::computePriorities() {
    const uint32_t levels = lastPriority;
    // Every node starts at the last level, the value that stands for no objective level, before
    // seeding and spreading adjust it.
    priority.assign(nodeCount, levels);
    seedPriorities(*this, priority);
    spreadPriorities(*this, priority);

    // A handful of nodes on upper levels is not worth the bookkeeping of
    // separate levels: fold them into level 0.
    uint32_t above = 0;
    for (uint32_t p : priority) above += p != 0;
    // With 40 nodes above level 0 all priorities become 0, while with 100 they are left alone.
    // This must precede the counting below, which would otherwise describe the old levels.
    if (above >= 1 && above <= 99) std::fill(priority.begin(), priority.end(), 0);

    priorityCount.assign(levels + 1, 0);
    for (uint32_t p : priority) ++priorityCount[p];
    // Drops empty levels at the end only. Counts 10, 0, 150, 0 give 2, and the empty level 1 in
    // between remains.
    lastUsedPriority = levels;
    while (lastUsedPriority > 0 && priorityCount[lastUsedPriority] == 0) --lastUsedPriority;
}

void DagFixedFields::classify() {
    const DagFixedFields* self = this;
    // Tests an inclusive range of kind codes, so it depends on the numbering of the kinds: a kind
    // inserted between two ends joins the class.
    auto byKind = [self](uint8_t first, uint8_t last) {
        return [self, first, last](uint32_t n) { return self->kind[n] >= first && self->kind[n] <= last; };
    };
    booleanDecisions = classification.addClass(byKind(kindBoolean, kindBoolean));
    integerDecisions = classification.addClass(byKind(kindInteger, kindInteger));
    floatDecisions = classification.addClass(byKind(kindFloat, kindFloat));
    listDecisions = classification.addClass(byKind(kindList, kindList));
    functions = classification.addClass(byKind(kindIntFunction, kindDoubleFunction));
    constantArrays = classification.addClass(byKind(kindBooleanConstArray, kindDoubleConstArray));
    // This range and the one for constantArrays end at the same kind, so classes can overlap and a
    // node may belong to more than one.
    arrays = classification.addClass(byKind(kindArrayOfArrays, kindDoubleConstArray));
    auxiliaryNodes = classification.addListClass(&auxiliaryRoots);
    expressions = classification.addClass([self](uint32_t n) { return self->isExpressionNode(n); });
    classification.close(this);
    // These lists hold the addresses of members, so they are valid only as long as this object
    // stays where it is.
    expressionClasses.assign({&auxiliaryNodes, &expressions});
    scalarDecisionClasses.assign({&booleanDecisions, &integerDecisions, &floatDecisions});
    decisionClasses.assign({&booleanDecisions, &integerDecisions, &floatDecisions, &listDecisions});
}

// Assigns argument-dependent nodes to the function in whose body they are evaluated. Take f with
// argument x, containing g with argument y and the sum x + y. The sum starts with the set {x, y};
// the pass for f leaves {y}, the pass for g empties it, and the sum lands in g's body. A node that
// needs only x lands in f's.
void DagFixedFields::computeFunctionBodies() {
    argumentDependent.assign(nodeCount, false);
    const uint32_t functionCount = static_cast<uint32_t>(functions.size(lastPriority));
    functionBodyStart.assign(functionCount + 1, 0);
    functionBodyNodes.clear();

    std::vector<uint32_t> arguments;
    for (uint32_t n = 0; n < nodeCount; ++n)
        if (isFunctionArgumentKind(kind[n])) arguments.push_back(n);
    // Leaving here keeps all starts at 0, so every function reads as having an empty body.
    if (arguments.empty()) return;

    auto isArgumentOf = [this](uint32_t function, uint32_t argument) {
        std::span<const uint32_t> row = operandsOf(function);
        // The last operand of a function is its body expression, not an argument, and is left out.
        // Writing j + 1 instead of size - 1 avoids wrapping on an empty row.
        for (size_t j = 0; j + 1 < row.size(); ++j)
            if (row[j] == argument) return true;
        return false;
    };

    // (a) Argument sets: walk up from each argument, stopping above the
    // function that binds it. Sets are filled in increasing argument order.
    std::vector<std::vector<uint32_t>> argumentSet(nodeCount);
    // Stamped with the argument of the current walk, so nothing has to be cleared between walks.
    std::vector<uint32_t> mark(nodeCount, UINT32_MAX);
    std::vector<uint32_t> queue;
    for (uint32_t a : arguments) {
        queue.assign(1, a);
        mark[a] = a;
        for (size_t head = 0; head < queue.size(); ++head) {
            const uint32_t n = queue[head];
            argumentSet[n].push_back(a);
            // The binding function itself receives the argument in its set, but its users do not,
            // since the argument has no meaning outside it.
            if (isFunctionNode(n) && isArgumentOf(n, a)) continue;
            for (uint32_t u : successorsOf(n))
                if (mark[u] != a) {
                    mark[u] = a;
                    queue.push_back(u);
                }
        }
    }
    // (b)
    for (uint32_t n = 0; n < nodeCount; ++n)
        if (!argumentSet[n].empty()) argumentDependent.set(n);

    // (c, d) Bodies, outermost functions first. The nodes still to process
    // are ordered by (rank, index); successors always have a higher rank, so
    // a heap visits them in the same order as one ordered set per rank.
    using Entry = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> pending;
    std::vector<uint32_t> queued(nodeCount, UINT32_MAX);
    std::vector<std::vector<uint32_t>> bodies(functionCount);
    // Going down in rank handles an enclosing function before those nested in it, so outer
    // arguments are gone from the sets when the inner function is reached.
    for (uint32_t r = rankCount(); r-- > 0;) {
        for (uint32_t f : nodesOfRank(r)) {
            if (!isFunctionNode(f)) continue;
            std::span<const uint32_t> row = operandsOf(f);
            std::span<const uint32_t> fArguments = row.first(row.empty() ? 0 : row.size() - 1);
            for (uint32_t a : fArguments)
                if (queued[a] != f) {
                    queued[a] = f;
                    pending.emplace(rank[a], a);
                }
            std::vector<uint32_t>& body = bodies[static_cast<uint32_t>(functions.indexOf(f))];
            while (!pending.empty()) {
                const uint32_t d = pending.top().second;
                pending.pop();
                std::vector<uint32_t>& set = argumentSet[d];
                // What remains are arguments bound by functions further in. An empty set means f
                // is the innermost function the node depends on.
                std::erase_if(set, [&](uint32_t a) {
                    return std::find(fArguments.begin(), fArguments.end(), a) != fArguments.end();
                });
                if (set.empty()) body.push_back(d);
                // The walk does not go past f, so users of the function stay out of its body.
                if (d == f) continue;
                for (uint32_t u : successorsOf(d))
                    if (queued[u] != f) {
                        queued[u] = f;
                        pending.emplace(rank[u], u);
                    }
            }
        }
    }
    // Joins the bodies into one array, where the body of function f runs from functionBodyStart[f]
    // up to functionBodyStart[f + 1].
    for (uint32_t f = 0; f < functionCount; ++f) {
        functionBodyNodes.insert(functionBodyNodes.end(), bodies[f].begin(), bodies[f].end());
        functionBodyStart[f + 1] = static_cast<uint32_t>(functionBodyNodes.size());
    }
}

// Groups each successor row by level, by swapping. Afterwards counts[k] is the number of
// successors at levels up to k, so a reader can stop early. For successor priorities 1, 0, 1, 0
// and two levels, the row becomes 0, 0, 1, 1 with counts 2 and 4.
void DagFixedFields::orderSuccessorsByPriority() {
    const uint32_t width = lastPriority + 1;
    for (uint32_t n = 0; n < nodeCount; ++n) {
        int32_t* counts = successorCount.data() + static_cast<size_t>(n) * width;
        uint32_t* row = successors.data() + successorStart[n];
        uint32_t* position = successorPosition.data() + successorStart[n];
        const int32_t total = counts[lastPriority];
        int32_t placed = 0;
        for (uint32_t k = 0; k < lastPriority; ++k) {
            // Starting from what is already placed makes the counts cumulative. The last level
            // needs no pass, as it is whatever remains, and its count is already the total.
            counts[k] = placed;
            for (int32_t l = placed; l < total; ++l) {
                if (priority[row[l]] != k) continue;
                std::swap(row[l], row[counts[k]]);
                // Positions move with their successors, or an entry would name the wrong operand
                // of its user. The swaps do not preserve index order within a level.
                std::swap(position[l], position[counts[k]]);
                ++counts[k];
                ++placed;
            }
        }
    }
}

void DagFixedFields::closeStructures() {
    for (const auto& structure : structures) structure->close(*this);
}

}  // namespace tarvek
