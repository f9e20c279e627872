/*
 * Folds the expression graph into classes and prints these as a Graphviz digraph. The steps build
 * on each other: buildUsers inverts the operand lists, computeLevels walks the users upwards from
 * the leaves, and buildClasses groups expressions by their own kind and their users' kinds, both
 * of which contain levels. write then counts the links between classes and prints nodes before
 * edges. The position of a class in classes_ is its node number in the output.
 */
#include "io/DotExporter.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "io/IoText.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Operator.h"

namespace tarvek {

namespace {

// What two expressions of one class share, besides the kinds of their users:
// level, operator, shown type and the two marks, packed in one word.
uint64_t kindOf(const BModel& model, uint32_t e, uint32_t level) {
    // The level takes the bits from 32 up, the operator starts at 16, the shown type at 8, and the
    // objective and constraint marks are bits 1 and 0. Level 2, operator 7, shown type 3 and an
    // objective mark give 0x200070302. colour and writeNode unpack the same positions, so a change
    // here must be made there too.
    const ExpressionRecord& r = model.record(e);
    // A boolean constant is shown as an integer.
    const uint8_t shown = (r.op == QZ_OP_CONST && r.type == kTypeBool) ? kTypeInt : r.type;
    return (uint64_t{level} << 32) | (uint64_t{r.op} << 16) | (uint64_t{shown} << 8) |
           (uint64_t{r.isObjective()} << 1) | uint64_t{r.isConstraint()};
}

// The lookup key of a class. As userKinds holds each kind once, an expression with five users of
// one kind matches an expression with a single such user.
struct Signature {
    uint64_t kind;
    std::vector<uint64_t> userKinds;  // sorted, without repetitions
    bool operator<(const Signature& other) const {
        return kind != other.kind ? kind < other.kind : userKinds < other.userKinds;
    }
};

// The edges are kept at the operand's end and sorted by user class, which makes the order of the
// printed edges depend on the model alone.
struct DotClass {
    uint64_t kind;
    uint32_t size = 0;
    std::map<uint32_t, uint32_t> edges;  // user class -> operand links
};

// Names entries of Graphviz's accent5 colour scheme, picked by the type bits of the kind; a type
// without a case of its own gets entry 4.
const char* colour(uint64_t kind) {
    switch ((kind >> 8) & 0xFF) {
        case kTypeBool: return "/accent5/1";
        case kTypeInt: return "/accent5/2";
        case kTypeDouble: return "/accent5/3";
        case kTypeArray: return "/accent5/5";
        default: return "/accent5/4";
    }
}

const char* shape(int op) {
    if (op == QZ_OP_BOOL || op == QZ_OP_FLOAT || op == QZ_OP_INT) return "star";
    if (op == QZ_OP_CONST) return "ellipse";
    // This test and the next are ranges over operator codes, so the shape of an operator depends
    // on where its code stands between the named ends.
    if (op >= QZ_OP_EQ && op <= QZ_OP_LT) return "diamond";
    if (op >= QZ_OP_NOT && op <= QZ_OP_XOR) return "hexagon";
    return "box";
}

// Good for one write per object, since classes_ is appended to and not cleared.
class DotExporter {
public:
    DotExporter(const BModel& model, std::ostream& out) : model_(model), out_(out.rdbuf()) {}

    void write() {
        // Levels are found from the leaves up: a cycle would leave them unfinished.
        model_.checkCycles();
        const uint32_t count = model_.expressionCount();
        buildUsers(count);
        computeLevels(count);
        buildClasses(count);
        for (uint32_t e = 0; e < count; ++e) {
            // Counts operand occurrences, not distinct users: for x + x the class of x gets 2
            // links to the class of the sum.
            for (uint32_t k = userStart_[e]; k < userStart_[e + 1]; ++k) ++classes_[class_[e]].edges[class_[users_[k]]];
        }
        line("digraph {");
        line("node [ style=filled , fixedsize=shape, width=1.2, height=0.6]");
        line("graph [ splines=true ]");
        for (uint32_t c = 0; c < classes_.size(); ++c) writeNode(c);
        for (uint32_t c = 0; c < classes_.size(); ++c) {
            for (const auto& [user, links] : classes_[c].edges) {
                std::string text = "n";
                text += std::to_string(user);
                text += " -> n";
                text += std::to_string(c);
                text += "[ label = \"";
                text += std::to_string(links);
                text += "\"];";
                line(text);
            }
        }
        line("}");
    }

private:
    // out_ is a stream of its own on the caller's buffer, so a failure shows in its state and not
    // in the caller's. Flushing and testing after each line stops the export at the first refused
    // one.
    void line(const std::string& text) {
        out_ << text << '\n';
        out_.flush();
        if (!out_) throwStreamRefused();
    }

    // For each expression, its users, one entry per operand occurrence, in
    // increasing user index.
    void buildUsers(uint32_t count) {
        // Counts are stored one place to the right so that the running sum turns them into start
        // positions. If expression 2 has the operands 0, 0, 1, the counts 0 2 1 0 become 0 2 3 3:
        // the users of 0 are entries 0 and 1, and the only user of 1 is entry 2.
        userStart_.assign(count + 1, 0);
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t* operands = model_.operands(e);
            for (uint32_t k = 0; k < model_.operandCount(e); ++k) ++userStart_[operands[k] + 1];
        }
        for (uint32_t e = 0; e < count; ++e) userStart_[e + 1] += userStart_[e];
        users_.assign(userStart_[count], 0);
        // A moving write position per expression, copied so that userStart_ keeps the starts.
        std::vector<uint32_t> fill(userStart_.begin(), userStart_.end() - 1);
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t* operands = model_.operands(e);
            for (uint32_t k = 0; k < model_.operandCount(e); ++k) users_[fill[operands[k]]++] = e;
        }
    }

    // The longest operand path down to an expression without operands.
    void computeLevels(uint32_t count) {
        level_.assign(count, 0);
        // Operand occurrences still without a final level. users_ repeats a user for each
        // occurrence, so the count reaches 0 exactly when the last operand is done, and only then
        // is the user's own level final and passed on. The explicit stack keeps deep models off
        // the call stack.
        std::vector<uint32_t> remaining(count);
        std::vector<uint32_t> stack;
        for (uint32_t e = 0; e < count; ++e) {
            remaining[e] = model_.operandCount(e);
            if (remaining[e] == 0) stack.push_back(e);
        }
        while (!stack.empty()) {
            const uint32_t e = stack.back();
            stack.pop_back();
            for (uint32_t k = userStart_[e]; k < userStart_[e + 1]; ++k) {
                const uint32_t u = users_[k];
                level_[u] = std::max(level_[u], level_[e] + 1);
                if (--remaining[u] == 0) stack.push_back(u);
            }
        }
    }

    // Classes numbered by first appearance, level by level, then by index.
    void buildClasses(uint32_t count) {
        uint32_t highest = 0;
        for (uint32_t e = 0; e < count; ++e) highest = std::max(highest, level_[e]);
        // An empty model has no levels, whereas highest alone would suggest one.
        std::vector<std::vector<uint32_t>> levels(count == 0 ? 0 : highest + 1);
        for (uint32_t e = 0; e < count; ++e) levels[level_[e]].push_back(e);
        class_.assign(count, 0);
        std::map<Signature, uint32_t> lookup;
        // An operand's level is below its user's and the level is part of the kind, so operand
        // classes get smaller numbers than the classes that use them.
        for (const auto& members : levels) {
            for (uint32_t e : members) {
                Signature signature{kindOf(model_, e, level_[e]), {}};
                for (uint32_t k = userStart_[e]; k < userStart_[e + 1]; ++k) {
                    signature.userKinds.push_back(kindOf(model_, users_[k], level_[users_[k]]));
                }
                // Sorted first because unique removes only neighbouring repetitions; the sorted
                // form also makes equal sets compare equal.
                std::sort(signature.userKinds.begin(), signature.userKinds.end());
                signature.userKinds.erase(std::unique(signature.userKinds.begin(), signature.userKinds.end()),
                                          signature.userKinds.end());
                const uint64_t kind = signature.kind;
                // The number offered is the index the new class will have after the push_back. If
                // the signature is known already, emplace keeps the old entry and its number.
                auto [it, added] = lookup.emplace(std::move(signature), static_cast<uint32_t>(classes_.size()));
                if (added) classes_.push_back(DotClass{kind, 0, {}});
                class_[e] = it->second;
                ++classes_[it->second].size;
            }
        }
    }

    void writeNode(uint32_t c) {
        const DotClass& dot = classes_[c];
        const int op = static_cast<int>((dot.kind >> 16) & 0xFF);
        const bool objective = (dot.kind & 2) != 0;
        const bool constraint = (dot.kind & 1) != 0;
        std::string text = "n";
        text += std::to_string(c);
        text += " [ label=\"";
        text += Operator::get(op).name;
        // The doubled backslash puts the two characters \n in the file, which Graphviz reads as a
        // line break within the label.
        text += "\\n( ";
        text += std::to_string(dot.size);
        text += " ) ";
        if (objective || constraint) {
            text += "\\n";
            if (objective) text += "objective ";
            if (constraint) text += "constraint ";
        }
        text += "\", color=\"";
        text += colour(dot.kind);
        text += "\", shape=";
        text += shape(op);
        text += ", peripheries=";
        // The objective mark wins: an expression that is both objective and constraint has three
        // outlines, though its label shows both words.
        text += objective ? "3" : (constraint ? "2" : "1");
        text += " ];";
        line(text);
    }

    const BModel& model_;
    std::ostream out_;
    std::vector<uint32_t> userStart_;
    std::vector<uint32_t> users_;
    std::vector<uint32_t> level_;
    std::vector<uint32_t> class_;
    std::vector<DotClass> classes_;
};

}  // namespace

void exportDot(BSolver* solver, std::ostream& out) { DotExporter(solver->model(), out).write(); }

}  // namespace tarvek
