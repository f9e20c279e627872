#pragma once

// Stand-in for the node queue of node selection until branch and cut builds
// it: it holds no node, selects none, and its operations change nothing.

#include <cstdint>

namespace mipsolver {

class Env;
class Node;
class TreeWorker;

class NodeQueue {
public:
    NodeQueue(Env* env, TreeWorker* worker) : env_(env), worker_(worker) {}

    void SetSelectRule(int32_t rule) { selectRule_ = rule; }
    int32_t GetSelectRule() const { return selectRule_; }
    void SetChildRule(int32_t rule) { childRule_ = rule; }
    int32_t GetChildRule() const { return childRule_; }
    int32_t GetNumNodes() const { return 0; }
    void SetSubtreeRoot(Node* node) { subtreeRoot_ = node; }
    Node* GetSubtreeRoot() const { return subtreeRoot_; }
    Node* SelectNext(bool /*force*/) { return nullptr; }
    // Sets the five values to 0; no selection rule fills them yet.
    void Evaluate(TreeWorker* /*worker*/, Node* /*node*/, double* v0, double* v1, int64_t* v2, int64_t* v3,
                  int64_t* v4) const {
        *v0 = *v1 = 0.0;
        *v2 = *v3 = *v4 = 0;
    }
    void Insert(Node* /*node*/, double, double, int64_t, int64_t, int64_t) {}
    void Remove(Node* /*node*/, bool /*absenceAllowed*/) {}

private:
    Env* env_;
    TreeWorker* worker_;
    int32_t selectRule_ = 0;
    int32_t childRule_ = 0;
    Node* subtreeRoot_ = nullptr;
};

}  // namespace mipsolver
