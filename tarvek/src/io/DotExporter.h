#pragma once

#include <ostream>

namespace tarvek {

class BSolver;

// The writer callback of the "dot" format: draws the model's expression graph
// in the Graphviz DOT language, folded into classes of expressions that play
// the same role (depth, operator, shown type, objective and constraint marks,
// and the kinds of their users). Each class is one node labelled with its
// operator and size; each pair of linked classes one edge labelled with the
// number of operand links, pointing from the user class to the operand class.
void exportDot(BSolver* solver, std::ostream& out);

}  // namespace tarvek
