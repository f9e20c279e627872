#pragma once

namespace tarvek {

class Dag;

// Follows the commits of a Dag: the move bookkeeping and the constraint-guided
// structures register one with the Dag's propagation and remove it when they
// are destroyed.
class DagListener {
public:
    virtual void beforeCommit(Dag& dag) = 0;
    virtual void afterCommit(Dag& dag) = 0;
    // The Dag re-initialised nodes (a new level limit): rebuild from its state.
    virtual void refresh(Dag& dag) = 0;
    virtual ~DagListener() = default;
};

}  // namespace tarvek
