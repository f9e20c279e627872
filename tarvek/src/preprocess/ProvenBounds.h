#pragma once

#include <cstdint>

#include "preprocess/BoundStore.h"

namespace tarvek {

class Preprocessor;

// The bounds every expression keeps whatever the search does: computed
// forwards from the decisions' domains alone, which the kernel graph
// enforces, and not from what the constraints imply. The inferred bounds
// hold only while every constraint does; a pattern that takes constraints
// out of the graph may rely on these instead.
class ProvenBounds {
public:
    explicit ProvenBounds(Preprocessor& preprocessor);

    double lower(uint32_t e) const { return store_.lowerAsDouble(e); }
    double upper(uint32_t e) const { return store_.upperAsDouble(e); }
    // e has a value whatever the decisions are.
    bool alwaysDefined(uint32_t e) const { return !store_.active(e) && !store_.isUndefined(e); }

private:
    BoundStore store_;
};

}  // namespace tarvek
