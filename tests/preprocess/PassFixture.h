#pragma once

#include <memory>

#include "ModelFixture.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

// A preprocessor over a model built by hand: the passes are called one at a
// time and what they leave in the bound store and the tables is read
// directly. The preprocessor is made on first use: build the whole model
// before.
class PassFixture : public ModelFixture {
public:
    Preprocessor& pre() {
        if (!preprocessor_) preprocessor_ = std::make_unique<Preprocessor>(solver, graph_);
        return *preprocessor_;
    }
    BoundStore& store() { return pre().boundStore; }
    uint32_t arrayOf(std::initializer_list<uint32_t> elements, uint8_t elementType) {
        return expr(QZ_OP_ARRAY, elements, kTypeArray, elementType);
    }
    void setInts(uint32_t e, int64_t lo, int64_t hi) {
        store().lowerBounds[e] = lo;
        store().upperBounds[e] = hi;
    }
    // Must be defined in every solution.
    void require(uint32_t e) { store().activeBits.reset(e); }
    void markLocal(uint32_t e) { model().record(e).flags |= BModel::kFlagInFunction; }

private:
    DagFixedFields graph_;
    std::unique_ptr<Preprocessor> preprocessor_;
};

}  // namespace tarvek
