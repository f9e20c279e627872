#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"

namespace mipsolver {

class Env;
class CoverGraph;

// One step of the cover key: folds a value into the key by the rule
// key ^= value + 0x9e3779b9 + (key << 6) + (key >> 2), on unsigned 64-bit
// words with wrap-around. A cover's key folds in, member by member in
// ascending order, the variable index (sign-extended) and then the sign
// (1 positive, 0 complemented).
inline uint64_t FoldCoverKey(uint64_t key, uint64_t value) {
    return key ^ (value + 0x9e3779b9ULL + (key << 6) + (key >> 2));
}

// The key of the member sequence (indices ascending, sign bits as a Cover
// keeps them), over its first count members.
uint64_t CoverKeyOf(const int32_t* members, const uint32_t* positiveBits, int32_t count);

// A logical constraint over binary variables: at most `capacity` of its member
// literals may be 1. A literal is the variable x (a positive member) or its
// complement 1 - x (a complemented member). Variables are indexed rows first,
// then columns. Members are kept ascending by variable index with one sign bit
// each; the cover also counts how many member literals are currently fixed at
// 0 and at 1, which makes the tight and violated tests constant-time. All
// arrays are counted under memory module 11 ("MIP Tree Workers").
//
// Per-member thresholds are optional: with them a member counts as 1 once its
// lower bound reaches the lower threshold (or its upper bound falls to the
// upper threshold) instead of by its fixing.
class Cover {
public:
    static constexpr double kNoLowerThreshold = -1.7976931348623157e308;
    static constexpr double kNoUpperThreshold = 1.7976931348623157e308;
    static constexpr int64_t kNoSerial = INT64_MAX;

    // An empty cover of capacity 1 over a space of numVariables variables.
    Cover(Env* env, int32_t numVariables);
    virtual ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    // No member, key 0; capacity, source row, fixed counts and serial stay, and
    // the arrays keep their storage for the next fill.
    void Clear();
    // Becomes a copy of other (members, signs, thresholds, serial, key, source
    // row, capacity, fixed counts); env and variable count stay.
    void Assign(const Cover& other);

    // Fills an empty cover (Exc 33 when it has members) with n members sorted
    // by index; the caller's index and sign arrays are left sorted the same
    // way. A sign of 1 makes a member positive, any other value complemented;
    // without signs every member is positive. Equal indices are ordered by
    // sign value when signs and no thresholds are given, else kept in input
    // order. With either threshold array the missing one reads as "none".
    // Sets the key, capacity and source row; fixed counts and serial stay.
    void SetMembers(int32_t n, int32_t* indices, int32_t* signs, int32_t capacity, int32_t sourceRow,
                    const double* lowerThresholds = nullptr, const double* upperThresholds = nullptr);

    const MemVector<int32_t>& GetMemberIndices() const { return members_; }
    // Bit i set: member i enters as x; clear: as 1 - x. Bits past the last
    // member are clear.
    const MemVector<uint32_t>& GetPositiveBits() const { return positive_; }
    bool IsPositive(int32_t i) const { return (positive_[static_cast<uint32_t>(i) >> 5] >> (i & 31)) & 1U; }
    const MemVector<double>& GetLowerThresholds() const { return lowerThresholds_; }
    const MemVector<double>& GetUpperThresholds() const { return upperThresholds_; }

    uint64_t GetKey() const { return key_; }
    void SetKey(uint64_t key) { key_ = key; }
    int64_t GetSerial() const { return serial_; }
    void SetSerial(int64_t serial) { serial_ = serial; }
    int32_t GetCapacity() const { return capacity_; }
    void SetCapacity(int32_t capacity) { capacity_ = capacity; }
    int32_t GetSourceRow() const { return sourceRow_; }
    void SetSourceRow(int32_t row) { sourceRow_ = row; }
    int32_t GetNumMembers() const { return numMembers_; }
    int32_t GetNumComplemented() const { return numComplemented_; }
    int32_t GetNumVariables() const { return numVariables_; }
    int32_t GetNumFixedZero() const { return numFixedZero_; }
    int32_t GetNumFixedOne() const { return numFixedOne_; }
    void SetFixedZeroCount(int32_t count) { numFixedZero_ = count; }
    void SetFixedOneCount(int32_t count) { numFixedOne_ = count; }

    // Capacity used up while some member is free: every free literal must be 0.
    bool IsTight() const {
        return numMembers_ > 0 && numFixedZero_ + numFixedOne_ < numMembers_ && numFixedOne_ == capacity_;
    }
    // More literals at 1 than the capacity.
    bool IsViolated() const { return numFixedOne_ > capacity_; }
    // Still restricts its free members without being tight: some member free,
    // capacity left, and more free members than capacity left.
    bool IsActive() const;

    // Whether a member literal (x when positive, else 1 - x) is 1 with its
    // variable fixed at x; any value but exactly 0 or 1 leaves it at 0. A
    // fixed key stands for its lower bound, also when crossed bounds make the
    // upper one differ, so every count of the fixings, incremental or from
    // the bounds, reads the lower bound through this one rule.
    static bool LiteralIsOne(bool positive, double x) { return positive ? x == 1.0 : x == 0.0; }

    void CountFixing(bool literalIsOne) { ++(literalIsOne ? numFixedOne_ : numFixedZero_); }
    void UncountFixing(bool literalIsOne) { --(literalIsOne ? numFixedOne_ : numFixedZero_); }
    void ResetFixedCounts() { numFixedZero_ = numFixedOne_ = 0; }

    // Takes variable j out for good (its first member): the key is recomputed
    // over the other members; with wasCounted its fixing leaves the fixed
    // counts, and with literalIsOne the capacity drops by one. Returns whether
    // the cover became trivial: no member left and at most capacity literals
    // at 1 (both counts then reset), or one member left, at most capacity
    // literals at 1 and capacity >= 1.
    bool RemoveMember(int32_t j, bool wasCounted, bool literalIsOne);
    // The same for j's member of the given sign (1 positive, 0 complemented),
    // for covers that hold both literals of j.
    bool RemoveMember(int32_t j, bool wasCounted, bool literalIsOne, int32_t sign);
    // Takes out, in one pass, every member whose variable v is marked
    // (marks[v] == stamp), each as RemoveMember would with v fixed at
    // values[v] and its fixing counted when counted[v] is set; the key is
    // recomputed once. Returns whether the cover became trivial (as
    // RemoveMember tells it).
    bool RemoveFixedMembers(const uint32_t* marks, uint32_t stamp, const double* values, const uint8_t* counted);

    // Whether fixing j at x would leave at most `capacity` literals at 1, the
    // other members judged by their bounds (fixed at the literal's value, or
    // past their threshold). A row member of a cover without thresholds is
    // Exc 33. The fixed counts are not used.
    bool IsFeasibleAfterFixing(int32_t j, double x, int32_t m, const uint8_t* rowKeys, const double* rowLowers,
                               const double* rowUppers, const uint8_t* columnKeys, const double* columnLowers,
                               const double* columnUppers) const;

    // Counts the members whose value lies 1e-6 or more from 0 and 1, and picks
    // the one farthest from both (the first on ties), never the excluded one;
    // -1 when none.
    void MostFractionalMember(int32_t m, const double* rowValues, const double* columnValues, int32_t* count,
                              int32_t* best, int32_t excluded) const;

    // Same members with the same signs.
    bool HasSameLiterals(const Cover& other) const {
        return numMembers_ == other.numMembers_ && members_ == other.members_ && positive_ == other.positive_;
    }

private:
    friend class CoverGraph;

    bool removeMemberAt(int32_t position, bool wasCounted, bool literalIsOne);
    // The triviality RemoveMember reports, from the member count left.
    bool isTrivialAfterRemoval();

    Env* env_;
    int32_t capacity_ = 1;
    int32_t sourceRow_ = -1;
    int32_t numMembers_ = 0;
    int32_t numFixedZero_ = 0;
    int32_t numFixedOne_ = 0;
    int32_t numVariables_;
    int32_t numComplemented_ = 0;
    MemVector<int32_t> members_;
    MemVector<uint32_t> positive_;
    MemVector<double> lowerThresholds_;
    MemVector<double> upperThresholds_;
    int64_t serial_ = kNoSerial;
    uint64_t key_ = 0;
};

// A cover of capacity 1: every two of its literals are in conflict.
class Clique : public Cover {
public:
    using Cover::Cover;

    // Cover::SetMembers with capacity 1 and no thresholds.
    void SetMembers(int32_t n, int32_t* indices, int32_t* signs, int32_t sourceRow) {
        Cover::SetMembers(n, indices, signs, 1, sourceRow);
    }
};

}  // namespace mipsolver
