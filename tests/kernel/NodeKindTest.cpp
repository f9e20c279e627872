// The facts of the node-kind table against lists written out here by kind
// name, for every kind byte.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernel/NodeKind.h"

namespace tarvek {
namespace {

// Each predicate is compared with its list in both directions: a kind it wrongly accepts fails
// just as one it wrongly rejects.
TEST(NodeKindTest, EveryFactHoldsForExactlyTheKindsThatHaveIt) {
    struct Case {
        const char* fact;
        bool (*has)(uint32_t);
        // Names spelled as nodeKindName returns them. A set holds a name once, so its size can be
        // compared with the number of kinds matched.
        std::set<std::string> kinds;
    };
    // Several lists differ by one kind on purpose: "list" is a decision but not a scalar one, and
    // "array_of_arrays" is an array but not an element array.
    const std::vector<Case> cases = {
        {"decision", &isDecisionKind, {"boolean", "integer", "float", "list"}},
        {"scalar decision", &isScalarDecisionKind, {"boolean", "integer", "float"}},
        {"array",
         &isArrayKind,
         {"array_of_arrays", "boolean_array", "int_array", "double_array", "boolean_const_array", "int_const_array",
          "double_const_array"}},
        {"element array",
         &isElementArrayKind,
         {"boolean_array", "int_array", "double_array", "boolean_const_array", "int_const_array",
          "double_const_array"}},
        {"constant array", &isConstArrayKind, {"boolean_const_array", "int_const_array", "double_const_array"}},
        {"comparison",
         &isComparisonKind,
         {"eq", "neq", "geq", "gt", "leq", "lt", "double_eq", "double_neq", "double_geq", "double_gt", "double_leq",
          "double_lt"}},
        {"equality", &isEqualityKind, {"eq", "double_eq"}},
        {"constant", &isConstantKind, {"constant", "double_constant"}},
        {"structured", &isStructuredKind, {"list", "knapsack", "double_knapsack"}},
        {"user function", &isUserFunctionKind, {"int_function", "double_function"}},
        {"function argument", &isFunctionArgumentKind, {"bool_funarg", "int_funarg", "double_funarg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        size_t found = 0;
        for (uint32_t k = 0; k < kNodeKindCount; ++k) {
            const bool expected = c.kinds.count(nodeKindName(k)) != 0;
            EXPECT_EQ(c.has(k), expected) << nodeKindName(k);
            // Counts the names that some kind really bears. With one of the two equality names
            // misspelt, it would end at 1 against a set size of 2.
            found += expected ? 1 : 0;
        }
        EXPECT_EQ(found, c.kinds.size()) << "a kind name of the list is misspelt";
        // The first number past the kinds and the largest byte value must both answer false, so a
        // predicate has to cope with numbers outside the table.
        EXPECT_FALSE(c.has(kNodeKindCount));
        EXPECT_FALSE(c.has(255));
    }
}

}  // namespace
}  // namespace tarvek
