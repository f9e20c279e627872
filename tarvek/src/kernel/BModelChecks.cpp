// The model checks at close (Part 1.110): the cycle check and the
// user-function checks. Both keep explicit stacks, so the depth of the operand
// graph is not limited by the thread's stack.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "kernel/BModel.h"
#include "kernel/KernelError.h"

namespace tarvek {

void BModel::checkCycles() const {
    enum : uint8_t { kNew = 0, kOnPath = 1, kDone = 2 };
    const uint32_t count = expressionCount();
    std::vector<uint8_t> state(count, kNew);
    // The search path, and for each entry the next operand position to explore.
    std::vector<uint32_t> path;
    std::vector<uint32_t> nextOperand;
    for (uint32_t start = 0; start < count; ++start) {
        if (state[start] == kDone) continue;
        state[start] = kOnPath;
        path.push_back(start);
        nextOperand.push_back(0);
        while (!path.empty()) {
            const uint32_t expr = path.back();
            const uint32_t k = nextOperand.back();
            if (k == operandCount(expr)) {
                state[expr] = kDone;
                path.pop_back();
                nextOperand.pop_back();
                continue;
            }
            nextOperand.back() = k + 1;
            const uint32_t next = operand(expr, k);
            if (state[next] == kDone) continue;
            if (state[next] == kOnPath) {
                // The cycle runs from the closing expression to the end of the path.
                auto first = std::find(path.begin(), path.end(), next);
                std::ostringstream text;
                text << "A cycle of length " << std::distance(first, path.end()) << " was detected in the model : ";
                for (auto it = first; it != path.end(); ++it) text << "\n  - " << expressionToString(*it);
                throw KernelError(QZ_ERROR_MODEL, text.str());
            }
            state[next] = kOnPath;
            path.push_back(next);
            nextOperand.push_back(0);
        }
    }
}

namespace {

// The argument sets of the dependency pass: sorted sets of argument
// expressions, shared between an expression and its single contributing
// operand, so a chain above one argument holds one set.
class ArgumentSets {
public:
    static constexpr int32_t kNone = -1;

    int32_t add(std::vector<uint32_t> set) {
        sets_.push_back(std::move(set));
        return static_cast<int32_t>(sets_.size() - 1);
    }
    const std::vector<uint32_t>& get(int32_t id) const { return sets_[static_cast<size_t>(id)]; }

private:
    std::vector<std::vector<uint32_t>> sets_;
};

}  // namespace

void BModel::checkFunctions() {
    const uint32_t count = expressionCount();

    // 1. Functions and arguments, in index order.
    std::vector<uint32_t> functions;
    std::vector<uint32_t> arguments;
    for (uint32_t e = 0; e < count; ++e) {
        if (record(e).op == QZ_OP_FUNCTION) functions.push_back(e);
        if (record(e).op == QZ_OP_ARGUMENT) arguments.push_back(e);
    }
    if (functions.empty() && arguments.empty()) return;
    auto argumentCountOf = [this](uint32_t function) {
        const uint32_t n = operandCount(function);
        return n == 0 ? 0u : n - 1;
    };

    // 2. Repeated argument: the first position j (then the first k > j) whose
    // argument occurs again later in the list.
    for (uint32_t function : functions) {
        const uint32_t n = argumentCountOf(function);
        std::unordered_map<uint32_t, uint32_t> lastPosition;
        for (uint32_t k = 0; k < n; ++k) lastPosition[operand(function, k)] = k;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t argument = operand(function, j);
            if (lastPosition[argument] > j) {
                throw kernelError(QZ_ERROR_MODEL, "Argument ", expressionToString(argument),
                                  " cannot appear twice in the argument list of function ", expressionToString(function));
            }
        }
    }

    // 3. Argument of two functions.
    std::vector<uint8_t> marked(count, 0);
    for (uint32_t function : functions) {
        const uint32_t n = argumentCountOf(function);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t argument = operand(function, k);
            if (marked[argument]) {
                throw kernelError(QZ_ERROR_MODEL, "Argument ", expressionToString(argument),
                                  " must belong to exactly one function.");
            }
            marked[argument] = 1;
        }
    }

    // 4. Argument of no function.
    for (uint32_t argument : arguments) {
        if (!marked[argument]) {
            throw kernelError(QZ_ERROR_MODEL, "Argument ", expressionToString(argument),
                              " must belong to exactly one function.");
        }
    }

    // 5. Argument sets, by a dependency pass from the roots with a work stack.
    std::vector<uint32_t> uses(count, 0);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t* ops = operands(e);
        for (uint32_t k = 0, n = operandCount(e); k < n; ++k) ++uses[ops[k]];
    }
    ArgumentSets sets;
    std::vector<int32_t> setOf(count, ArgumentSets::kNone);
    std::vector<uint8_t> visited(count, 0);
    std::vector<uint32_t> stack;
    for (uint32_t e = 0; e < count; ++e) {
        if (uses[e] == 0) stack.push_back(e);
    }
    std::vector<int32_t> contributing;
    while (!stack.empty()) {
        const uint32_t r = stack.back();
        if (visited[r]) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (uint32_t k = 0, n = operandCount(r); k < n; ++k) {
            const uint32_t o = operand(r, k);
            if (!visited[o]) {
                stack.push_back(o);
                pushed = true;
            }
        }
        if (pushed) continue;
        visited[r] = 1;
        if (record(r).op == QZ_OP_ARGUMENT) {
            setOf[r] = sets.add({r});
            continue;
        }
        // The distinct non-empty sets of the operands.
        contributing.clear();
        for (uint32_t k = 0, n = operandCount(r); k < n; ++k) {
            const int32_t id = setOf[operand(r, k)];
            if (id != ArgumentSets::kNone && !sets.get(id).empty() &&
                std::find(contributing.begin(), contributing.end(), id) == contributing.end()) {
                contributing.push_back(id);
            }
        }
        if (contributing.empty()) continue;
        const bool isFunction = record(r).op == QZ_OP_FUNCTION;
        if (contributing.size() == 1 && !isFunction) {
            setOf[r] = contributing.front();
            continue;
        }
        std::vector<uint32_t> merged;
        for (int32_t id : contributing) {
            std::vector<uint32_t> next;
            const std::vector<uint32_t>& set = sets.get(id);
            std::set_union(merged.begin(), merged.end(), set.begin(), set.end(), std::back_inserter(next));
            merged.swap(next);
        }
        if (isFunction) {
            // A function binds its own arguments.
            std::vector<uint32_t> own(operands(r), operands(r) + argumentCountOf(r));
            std::sort(own.begin(), own.end());
            std::vector<uint32_t> free;
            std::set_difference(merged.begin(), merged.end(), own.begin(), own.end(), std::back_inserter(free));
            merged.swap(free);
        }
        setOf[r] = sets.add(std::move(merged));
    }

    // 6. and 7. Constraints and objectives must not depend on an argument.
    for (uint32_t c : constraints()) {
        if (setOf[c] != ArgumentSets::kNone) {
            throw kernelError(QZ_ERROR_MODEL, "Expression ", expressionToString(c),
                              " belongs to a function and cannot be a constraint");
        }
    }
    for (uint32_t o : objectives()) {
        if (setOf[o] != ArgumentSets::kNone) {
            throw kernelError(QZ_ERROR_MODEL, "Expression ", expressionToString(o),
                              " belongs to a function and cannot be an objective");
        }
    }

    // 8. The in-function flags.
    for (uint32_t e = 0; e < count; ++e) {
        ExpressionRecord& r = record(e);
        if (setOf[e] != ArgumentSets::kNone) {
            r.flags |= kFlagInFunction;
        } else {
            r.flags &= static_cast<uint8_t>(~kFlagInFunction);
        }
    }
}

}  // namespace tarvek
