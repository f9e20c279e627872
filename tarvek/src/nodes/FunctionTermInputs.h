#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class DagFixedFields;

// What the terms f(i) of an aggregate over one range read besides i, found
// from the kernel graph once per node: the function's body and the bodies
// of the functions it calls are walked down to the first nodes outside any
// body (the inputs). An input read only by list reads whose index depends on
// i and constants alone (i + 1, (i + 1) % n, n - 1 - i, a conditional, an
// element of a constant array) is positional: each term reads fixed
// positions of it, recorded when the term is evaluated
// (FunctionTermPositions), and a move that changes a position changes only
// the terms that read it. Every other input is general: when it changes,
// any term may.
class FunctionTermInputs {
public:
    // A list decision read at positions that depend on i alone.
    struct PositionalList {
        uint32_t list = 0;
        // Every read of the list (a list_at node), its index node and its
        // slot: reads whose indices are the same expression of i share one.
        std::vector<uint32_t> readers;
        std::vector<uint32_t> indexNodes;
        std::vector<uint32_t> slotOfReader;
        // The index node of each slot.
        std::vector<uint32_t> slotIndexNodes;
    };

    // Walks the body of user function f (the aggregate's last operand) of
    // graph g; a native function reads nothing but i.
    void analyse(const DagFixedFields& g, uint32_t f);

    // Inputs that count as changed when scheduled (non-scalar values) or
    // when their tentative word differs from the committed one (scalars).
    const std::vector<uint32_t>& generalInputs() const { return general_; }
    const std::vector<uint8_t>& generalIsScalar() const { return generalScalar_; }
    const std::vector<PositionalList>& positionalLists() const { return positional_; }
    // The parameter reaches the body's value only through the index nodes of
    // the positional reads of a single list: a term is then a function of
    // the elements it reads, slot by slot, and equal elements give an equal
    // term.
    bool readsElementsOnly() const { return elementsOnly_; }
    // Makes the positional lists general inputs (their positions found not
    // to depend on i alone).
    void dropPositional();
    // True when the terms read one list in two slots, elements only, and
    // the body is proven to give the same value, bit for bit, when the two
    // elements are exchanged (a reversed link then costs what the link did).
    // The proof follows exact floating-point identities only: commutative
    // two-operand operations, a difference negated when its operands are
    // exchanged and then squared or taken in absolute value, and a
    // symmetric constant matrix read at the two elements.
    bool provesSymmetric(const DagFixedFields& g) const;

private:
    std::vector<uint32_t> general_;
    std::vector<uint8_t> generalScalar_;
    std::vector<PositionalList> positional_;
    bool elementsOnly_ = false;
    uint32_t body_ = 0;
};

}  // namespace tarvek
