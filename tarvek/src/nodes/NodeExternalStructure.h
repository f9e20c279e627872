#pragma once

#include "api/qzapi.h"
#include "kernel/NodeStructure.h"

namespace tarvek {

// The native function behind a node of kind external, with the solver handle
// and the user data it is called with.
class NodeExternalStructure : public NodeStructure {
public:
    NodeExternalStructure(QzNativeFunctionPtr function, BSolver* solver, void* userData)
        : function_(function), solver_(solver), userData_(userData) {}

    int32_t collectionIndex() const override { return 0; }

    QzNativeFunctionPtr function() const { return function_; }
    BSolver* solver() const { return solver_; }
    void* userData() const { return userData_; }

private:
    QzNativeFunctionPtr function_;
    BSolver* solver_;
    void* userData_;
};

}  // namespace tarvek
