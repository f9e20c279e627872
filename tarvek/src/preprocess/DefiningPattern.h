#pragma once

#include <cstdint>
#include <span>

namespace tarvek {

class Preprocessor;
class RewritingContext;

// A rule stating that one model expression can be computed from others, and
// how to build that computation into the kernel graph. Passes register
// patterns with the preprocessor; the rewriting context hands each defined
// expression to its pattern instead of compiling its operator.
class DefiningPattern {
public:
    virtual ~DefiningPattern() = default;

    // Called when the context's top frame is the defined expression. Requests
    // the expressions it still needs and returns, or builds the node(s),
    // appends the defining node to the graph's auxiliary roots and finishes
    // the frame with it.
    virtual void buildReplacement(RewritingContext& context, uint32_t expression) = 0;
    // Called once after the graph's first closing stage, before the inferred
    // bounds are written into the graph.
    virtual void transferBounds(Preprocessor& preprocessor, uint32_t expression) = 0;

protected:
    // Requests every needed expression (taken through the representative
    // table) that is not built yet; true when all of them are built.
    static bool requestMissing(RewritingContext& context, std::span<const uint32_t> needed);
    // The node built for the representative of e.
    static uint32_t nodeOfRepresentative(RewritingContext& context, uint32_t e);
    // Appends the node to the graph's auxiliary roots and finishes the top
    // frame with it.
    static void finishWithRoot(RewritingContext& context, uint32_t node);
};

// Truncates in place every finite value (NaN and the infinities stay).
void truncateAll(std::span<double> values);

}  // namespace tarvek
