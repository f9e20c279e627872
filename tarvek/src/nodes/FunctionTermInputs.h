#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class DagFixedFields;

// What the terms f(i) of an aggregate over one range read besides i, found
// from the kernel graph once per node: the function's body and the bodies
// of the functions it calls are walked down to the first nodes outside any
// body (the inputs). An input read only as list[i + c] by list reads whose
// index depends on i and constants alone is positional: a move that changes
// position p of the list changes at most the terms p - c. Every other input
// is general: when it changes, any term may.
class FunctionTermInputs {
public:
    // A list decision read at positions i + c; the offsets c come from the
    // index nodes' values at the first evaluation (see NodeFunNary).
    struct PositionalList {
        uint32_t list = 0;
        // Every read of the list (a list_at node), its index node and its
        // offset.
        std::vector<uint32_t> readers;
        std::vector<uint32_t> indexNodes;
        std::vector<int64_t> offsets;
        // The distinct offsets, ascending.
        std::vector<int64_t> distinctOffsets;
    };

    // Walks the body of user function f (the aggregate's last operand) of
    // graph g; a native function reads nothing but i.
    void analyse(const DagFixedFields& g, uint32_t f);

    // Inputs that count as changed when scheduled (non-scalar values) or
    // when their tentative word differs from the committed one (scalars).
    const std::vector<uint32_t>& generalInputs() const { return general_; }
    const std::vector<uint8_t>& generalIsScalar() const { return generalScalar_; }
    std::vector<PositionalList>& positionalLists() { return positional_; }
    const std::vector<PositionalList>& positionalLists() const { return positional_; }
    // The parameter reaches the body's value only through the index nodes of
    // the positional reads of a single list: a term is then a function of
    // the elements it reads, and equal elements give an equal term.
    bool readsElementsOnly() const { return elementsOnly_; }
    // Makes the positional lists general inputs (offsets found not to be
    // constant).
    void dropPositional();
    // Once the offsets are known: true when the terms read one list at two
    // offsets, elements only, and the body is proven to give the same value,
    // bit for bit, when the two elements are exchanged (a reversed link then
    // costs what the link did). The proof follows exact floating-point
    // identities only: commutative two-operand operations, a difference
    // negated when its operands are exchanged and then squared or taken in
    // absolute value, and a symmetric constant matrix read at the two
    // elements.
    bool provesSymmetric(const DagFixedFields& g) const;

private:
    std::vector<uint32_t> general_;
    std::vector<uint8_t> generalScalar_;
    std::vector<PositionalList> positional_;
    bool elementsOnly_ = false;
    uint32_t body_ = 0;
};

}  // namespace tarvek
