#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"

namespace tarvek {

// The name of a case of a parameterised table: the letters and digits of its
// `name` field.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// Builds small models through the model object, giving each expression its
// type as it is created, and closes them into the kernel graph. Its helpers
// are public so that tables of cases can build with them.
class ModelFixture : public ::testing::Test {
public:
    ModelFixture() { solver.param().setVerbosity(0); }

    BModel& model() { return solver.model(); }

    // The graph is built from the model as written: no bound is inferred,
    // nothing becomes a constant or a decision's bound before the build, no
    // expression is merged into another or defined by a pattern.
    void asWritten() {
        for (const char* pass : {"computeBoundsEnabled", "inferBoundsEnabled", "inferListsEnabled",
                                 "findConstantsEnabled", "findUnariesEnabled", "directionPatternEnabled",
                                 "pivotPatternEnabled", "findTwinsEnabled"})
            solver.param().setBoolAdvancedParam(pass, false);
    }

    uint32_t expr(QzOperator op, std::initializer_list<uint32_t> operands, uint8_t type, uint8_t elementType = 0) {
        const uint32_t e = model().createExpression(op);
        for (uint32_t operand : operands) model().addOperand(e, operand);
        types_.push_back({e, type, elementType == 0 ? type : elementType});
        applyType(types_.back());
        return e;
    }
    uint32_t boolVar() { return expr(QZ_OP_BOOL, {}, kTypeBool); }
    uint32_t intVar(int64_t lo, int64_t hi) { return expr(QZ_OP_INT, {ic(lo), ic(hi)}, kTypeInt); }
    uint32_t floatVar(double lo, double hi) { return expr(QZ_OP_FLOAT, {dc(lo), dc(hi)}, kTypeDouble); }
    uint32_t listVar(int64_t n) { return expr(QZ_OP_LIST, {ic(n)}, kTypeCollection, kTypeInt); }
    uint32_t ic(int64_t v) { return model().intConstant(v); }
    // A comparison of a and b, added as a constraint.
    uint32_t constrain(QzOperator op, uint32_t a, uint32_t b) {
        const uint32_t c = expr(op, {a, b}, kTypeBool);
        model().addConstraint(c);
        return c;
    }
    uint32_t dc(double v) { return model().doubleConstant(v); }

    // Types are cleared by a failed close and by open; this gives them back.
    void retype() {
        for (const Typed& t : types_) applyType(t);
    }

    const DagFixedFields& close() {
        model().close();
        return model().transformedModel()->graph;
    }
    const DagFixedFields& graph() { return model().transformedModel()->graph; }
    uint32_t nodeOf(uint32_t e) {
        const int32_t n = model().transformedModel()->nodeOfExpression[e];
        EXPECT_GE(n, 0) << "expression " << e << " has no node";
        return static_cast<uint32_t>(n);
    }
    std::vector<uint32_t> operands(uint32_t node) {
        auto s = graph().operandsOf(node);
        return {s.begin(), s.end()};
    }
    std::vector<int64_t> coefficients(uint32_t node) {
        auto s = graph().coefficientsOf(node);
        return {s.begin(), s.end()};
    }
    std::vector<double> doubleCoefficients(uint32_t node) {
        std::vector<double> out;
        for (int64_t w : graph().coefficientsOf(node)) out.push_back(wordToDouble(w));
        return out;
    }
    std::vector<uint32_t> nodesOf(std::initializer_list<uint32_t> expressions) {
        std::vector<uint32_t> out;
        for (uint32_t e : expressions) out.push_back(nodeOf(e));
        return out;
    }
    // The (operand node, coefficient) pairs of a weighted node, independent of
    // the order in which its operands were built.
    std::map<uint32_t, int64_t> weighted(uint32_t node) {
        std::map<uint32_t, int64_t> pairs;
        auto ops = graph().operandsOf(node);
        auto cs = graph().coefficientsOf(node);
        for (size_t j = 0; j < ops.size(); ++j) pairs[ops[j]] = cs[j];
        return pairs;
    }

    template <typename F>
    static KernelError expectKernelError(F&& f) {
        try {
            f();
        } catch (const KernelError& error) {
            return error;
        }
        ADD_FAILURE() << "no KernelError";
        return KernelError(-1, "");
    }

    BSolver solver;

private:
    struct Typed {
        uint32_t expr;
        uint8_t type;
        uint8_t elementType;
    };
    void applyType(const Typed& t) {
        ExpressionRecord& record = model().record(t.expr);
        record.type = t.type;
        record.elementType = t.elementType;
    }
    std::vector<Typed> types_;
};

// A second model with the fixture's helpers, for the cases of a loop that
// each need a model of their own.
template <typename Fixture>
struct Fresh : Fixture {
    void TestBody() override {}
};

}  // namespace tarvek
