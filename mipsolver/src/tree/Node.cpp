// The stand-in nodes of the tree: their branching change and the difference
// record that sets it.
#include "tree/Node.h"

#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

void setChanges(TreeWorker& worker, int32_t p, uint8_t key, double lower, double upper, int32_t count,
                const int32_t* positions, const uint8_t* keys, const double* lowers, const double* uppers) {
    if (count <= 0) {
        worker.SetLocalBound(p, key, lower, upper, false, true, true, true, true);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        worker.SetLocalBound(positions[i], keys[i], lowers[i], uppers[i], false, true, true, true, true);
}

}  // namespace

void NodeDiff::Apply(TreeWorker& worker, int32_t p, uint8_t key, double lower, double upper, int32_t count,
                     const int32_t* positions, const uint8_t* keys, const double* lowers,
                     const double* uppers) const {
    setChanges(worker, p, key, lower, upper, count, positions, keys, lowers, uppers);
}

void NodeDiff::Undo(TreeWorker& worker, int32_t p, uint8_t key, double lower, double upper, int32_t count,
                    const int32_t* positions, const uint8_t* keys, const double* lowers,
                    const double* uppers) const {
    setChanges(worker, p, key, lower, upper, count, positions, keys, lowers, uppers);
}

NodeDiff& NodeStorage::GetDiff() const {
    if (!diff) ThrowInternalError();
    return *diff;
}

Node::Node(Node* parent, int64_t number)
    : parent_(parent), depth_(parent ? parent->depth_ + 1 : 0), number_(number) {}

NodeStorage& Node::EnsureStorage() {
    if (!storage_) storage_ = std::make_unique<NodeStorage>();
    return *storage_;
}

int32_t Node::GetBranchIndex() const {
    if (!storage_) ThrowInternalError();
    return storage_->branchIndex;
}

bool Node::HasBranchList() const {
    if (!storage_) ThrowInternalError();
    return !storage_->list.empty();
}

double Node::GetBranchValue() const {
    if (!storage_) ThrowInternalError();
    return storage_->branchValue;
}

const BranchChange& Node::GetBranchBounds() const {
    if (!storage_ || !storage_->list.empty()) ThrowInternalError();
    return storage_->change;
}

const std::vector<BranchChange>& Node::GetBranchBoundList() const {
    if (!storage_) ThrowInternalError();
    return storage_->list;
}

}  // namespace mipsolver
