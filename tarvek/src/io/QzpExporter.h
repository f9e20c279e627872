#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

class BModel;
class BSolver;

// Writes a solver's model as a QZP program: one function model() that
// rebuilds its expressions, constraints and objectives. Small expressions are
// written inline where they are used; shared, named, decision and large ones
// are declared once as variables ("label <- definition;") and referred to by
// their label: the expression's name when it is an identifier QZP accepts,
// else a generated "n_" label. The advanced parameter qzpExpansionLimit bounds
// how much is written inline.
class QzpExporter {
public:
    // Inline nesting deeper than this is declared instead, whatever the limit:
    // the rendering recurses once per level.
    static constexpr int kMaxInlineDepth = 1000;

    QzpExporter(BSolver& solver, std::ostream& out);
    void exportModel();

    // Writes the text of one expression into out; false when an operand that
    // must be referred to by its label is not declared yet (it is then queued
    // in front of the pending declarations).
    bool renderExpression(uint32_t e, bool top, bool parenthesise, int64_t budget, std::string& out);

private:
    bool render(uint32_t e, bool top, bool parenthesise, int64_t budget, int depth, std::string& out);
    // Renders e at top level, declaring what it needs first.
    std::string renderTop(uint32_t e);
    // Writes the declarations of the pending queue until it is empty.
    void declarePending();
    bool hasUsableName(uint32_t e) const;
    // The label of a declared expression, or of one with a usable name.
    void appendLabel(uint32_t e, std::string& out) const;
    uint32_t newNumber();
    void line(std::string_view text);

    const BModel& model_;
    std::ostream out_;
    int32_t limit_;
    std::deque<uint32_t> pending_;
    std::vector<uint32_t> numbers_;
    std::vector<uint8_t> declared_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> usedTwice_;
    uint32_t nextNumber_ = 0;
};

// Whether QZP refuses the word as a variable name: its keywords, its reserved
// words, the "is" operator and the global functions every module starts with.
bool isReservedQzpName(std::string_view word);

// The writer callback of the "qzp" format.
void exportQzp(BSolver* solver, std::ostream& out);

}  // namespace tarvek
