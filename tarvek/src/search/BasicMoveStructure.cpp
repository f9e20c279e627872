#include "search/BasicMoveStructure.h"

#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

BasicMoveStructure::BasicMoveStructure(Dag* evaluation, TargetingContext* targetingContext,
                                       const BasicMoveFixedFields* fields, uint32_t* randomState)
    : dag(evaluation), fixedFields(fields), seed(randomState), targeting(targetingContext) {
    boundedSums_ = static_cast<uint32_t>(fields->orSums.size(dag->graph().lastPriority));
    zeroSums.init(boundedSums_);
    dag->propagation().addListener(this);
    for (uint32_t i = 0; i < boundedSums_; ++i) update(i);
}

BasicMoveStructure::~BasicMoveStructure() { dag->propagation().removeListener(this); }

bool BasicMoveStructure::isRelevant(uint32_t node) const {
    const Propagation& p = dag->propagation();
    return !p.restricted() || dag->level(node) <= p.levelLimit();
}

void BasicMoveStructure::update(uint32_t i) {
    const uint32_t node = fixedFields->orSums.node(i);
    if (isRelevant(node)) {
        const bool zero = dag->type(node) == valueDouble ? wordToDouble(dag->tValue(node)) == 0.0
                                                          : dag->tValue(node) == 0;
        if (zero) {
            zeroSums.insert(i);
            return;
        }
    }
    zeroSums.remove(i);
}

void BasicMoveStructure::beforeCommit(Dag& evaluation) {
    if (boundedSums_ == 0) return;
    const DagFixedFields& g = evaluation.graph();
    for (uint32_t d : evaluation.propagation().changedDecisions()) {
        if (g.kind[d] != kindBoolean) continue;
        for (uint32_t s : fixedFields->recordOf(d).boolSums) {
            if (!isRelevant(s)) continue;
            const uint32_t p = fixedFields->boolSums.positionOf(s);
            if (p < boundedSums_) update(p);
        }
    }
}

void BasicMoveStructure::afterCommit(Dag&) {}

void BasicMoveStructure::refresh(Dag&) {
    for (uint32_t i = 0; i < boundedSums_; ++i) update(i);
}

}  // namespace tarvek
