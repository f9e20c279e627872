#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

class DagFixedFields;

// Functions that read one list at two consecutive positions (a cost from
// each element to the next) and are structurally equivalent: one
// nearest-neighbour learner per group learns from all of them.
struct DistanceGroup {
    static constexpr uint32_t kNone = UINT32_MAX;

    const DagFixedFields* dagFixedFields = nullptr;
    // The function nodes, each equivalent to the others.
    std::vector<uint32_t> functions;
    // The list decisions the functions read, each once.
    std::vector<uint32_t> lists;
    // The domain size of the last list added.
    uint32_t domainSize = 0;
    // Positions in a function's body of its two list reads.
    uint32_t firstAtPosition = kNone;
    uint32_t secondAtPosition = kNone;
    uint32_t neighborLimit = 0;
};

// The read-only analysis of a model's list decisions, built once at close
// and shared by every search thread: the partition and disjoint groups the
// lists belong to and whether they must hold, which lists the add, remove
// and replace moves may touch, what index_of bounds demand of single
// elements, and the groups of cost functions over consecutive positions
// from which the list moves learn nearest neighbours.
class ListStructureInfo {
public:
    // Element status in a list.
    static constexpr uint32_t kRequired = 0;
    static constexpr uint32_t kForbidden = 1;
    static constexpr uint32_t kFree = 2;

    // A group of a list: the group's number (its position in partitions or
    // disjoints) and the list's operand position in it.
    struct Membership {
        uint32_t group;
        uint32_t position;
    };
    // What an index_of node's bounds say of an element.
    struct IndexOfFact {
        int32_t element;
        bool required;
    };

    // Analyses the closed graph. A limit of 0 builds no distance group.
    void build(const DagFixedFields& graph, uint64_t nearestNeighborLimit);

    // Position of a list decision in the graph's class of list decisions.
    uint32_t listPosition(uint32_t list) const;
    // The domain size n of a list decision (elements 0 .. n-1).
    uint32_t domainSize(uint32_t list) const;
    // The count node of a list decision, -1 when it has none.
    int32_t countNode(uint32_t list) const;

    // A group is constrained when its lower bound is 1 (it must hold).
    bool isConstrained(uint32_t group) const;
    bool inConstrainedPartition(uint32_t list) const;
    bool inConstrainedDisjoint(uint32_t list) const;
    // A list is full when its count node's lower bound is its domain size.
    bool isFull(uint32_t list) const;
    // In no constrained group and not full.
    bool isReplaceCandidate(uint32_t list) const;
    // In no constrained partition and not full.
    bool isAddRemoveCandidate(uint32_t list) const;
    // Required, forbidden or free; free for a list without index_of facts.
    // The element must lie in the list's domain.
    uint32_t elementStatus(uint32_t list, int64_t element) const;
    // At least one group and more than one list decision.
    bool hasInterListStructure() const;
    uint32_t listCount() const { return static_cast<uint32_t>(statusTables.size()); }

    const DagFixedFields* dagFixedFields = nullptr;
    uint64_t nearestNeighborLimit = 0;
    std::vector<uint32_t> replaceLists;
    std::vector<uint32_t> addRemoveLists;
    std::vector<uint32_t> partitions;
    std::vector<uint32_t> disjoints;
    uint32_t maxDomainSize = 0;
    std::vector<std::vector<Membership>> partitionMemberships;
    std::vector<std::vector<Membership>> disjointMemberships;
    std::vector<std::vector<IndexOfFact>> indexOfFacts;
    std::vector<DistanceGroup> intDistanceGroups;
    std::vector<DistanceGroup> doubleDistanceGroups;
    std::vector<std::vector<uint32_t>> statusTables;

private:
    void collectGroups(uint8_t kind, std::vector<uint32_t>& groups, std::vector<std::vector<Membership>>& memberships);
    void collectIndexOfFacts();
    void buildDistanceGroups();
    // The list read by f at two distinct consecutive-position reads.
    bool matchTwoListReads(uint32_t f, uint32_t& list, uint32_t& a, uint32_t& b) const;
    // Structural equality of p (inside body bp) and q (inside body bq).
    bool equivalent(uint32_t p, uint32_t q, std::span<const uint32_t> bp, std::span<const uint32_t> bq,
                    uint32_t depth) const;
    void registerFunction(uint32_t list, uint32_t f, uint32_t a, uint32_t b);
    std::span<const uint32_t> bodyOf(uint32_t f) const;
};

}  // namespace tarvek
