#pragma once

#include <cstdio>
#include <string>

#include "QzpSourceSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Operator.h"
#include "modeler/VModel.h"
#include "modeler/VNode.h"
#include "modeler/VTarvek.h"
#include "modules/QzModule.h"

namespace tarvek::qzp::testing {

// A QZP runtime whose programs build a model: the main module holds the
// decisions x and y (int 0..10), b (bool) and f (float 0..1), named so; the
// helpers evaluate QZP expressions and write the expressions they build.
class QzpModelTest : public QzpSourceTest {
protected:
    void SetUp() override {
        compile("function prelude() { x <- int(0, 10); x.name = \"x\"; y <- int(0, 10); y.name = \"y\";\n"
                "  b <- bool(); b.name = \"b\"; f <- float(0, 1); f.name = \"f\"; }");
        callGlobal(mainModule(), "prelude");
    }

    QzModule& qz() { return qzModule(rt()); }
    BSolver* solver() { return qz().tarvek().solver(); }
    BModel& model() { return solver()->model(); }
    int32_t nbExpressions() { return static_cast<int32_t>(model().expressionCount()); }

    // An expression written out: its name, a constant's value ("3", "2.5",
    // "2.0" for a double constant), else "operator(operands...)".
    std::string describe(uint32_t e) {
        BModel& m = model();
        if (m.isNamed(e)) return m.getName(e);
        const BModel::ExpressionRecord& r = m.record(e);
        if (r.op == QZ_OP_CONST) {
            if (r.type != kTypeDouble) return std::to_string(m.constantIntValue(e));
            char text[64];
            std::snprintf(text, sizeof text, "%.15g", m.constantDoubleValue(e));
            std::string s = text;
            if (s.find_first_of(".en") == std::string::npos) s += ".0";
            return s;
        }
        std::string s = Operator::get(r.op).name + "(";
        for (uint32_t k = 0; k < m.operandCount(e); ++k) {
            if (k) s += ", ";
            s += describe(m.operand(e, k));
        }
        return s + ")";
    }

    // "int 3", "double 2.5", "nil", "expr sum(3, x)", else the type name.
    std::string describe(const Value& v) {
        if (v.isInt()) return "int " + std::to_string(v.i);
        if (v.isDouble()) return "double " + text(v);
        if (v.isNil()) return "nil";
        if (v.hasType(qz().nodeType())) return "expr " + describe(static_cast<uint32_t>(v.as<VNode>()->index()));
        return v.typeName();
    }

    // Compiles `function t() { <body> }` (with the modules qz, io and math in
    // use) into the main module and calls it.
    Value run(const std::string& body) {
        compile("use qz; use io; use math;\nfunction t() { " + body + " }");
        return callGlobal(mainModule(), "t");
    }
    // What a body prints on standard output ("\r\n" read as "\n").
    std::string runFunctionOutput(const std::string& body) {
        compile("use qz; use io; use math;\nfunction t() { " + body + " }");
        return runFunction("t");
    }
    // The value of a QZP expression, written out.
    std::string eval(const std::string& expression) { return describe(run("return " + expression + ";")); }
    // The error a body raises, or "<no error>".
    std::string failure(const std::string& body) {
        return errorOf([&] { run(body); });
    }
};

}  // namespace tarvek::qzp::testing
