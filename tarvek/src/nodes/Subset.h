#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <memory>

#include "search/Random.h"

namespace tarvek {

// Subsets of the operand positions 0 .. n-1 of an aggregate node. The node
// factory picks the smallest kind that holds the node's operand count, so that
// aggregates of up to 64 operands keep a subset in one machine word inside the
// node, up to 1024 operands in a fixed array of words inside the node, and
// only larger ones allocate (once, for the node's lifetime).
//
// Every kind offers the same operations, each taking n where it needs it:
// count, contains, add, remove (both idempotent), rankElement (the rank
// order: members ascending, then non-members ascending, for the mask and bit
// kinds; array order for Subset<T>), randomMember and init / release.
//
// Positions at or above n are never members.

inline constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// One machine word; bit k is position k.
template <typename T>
struct SubsetMask {
    static constexpr uint32_t kCapacity = 8 * sizeof(T);

    T mask = 0;

    void init(uint32_t /*n*/) { mask = 0; }
    void release() {}
    uint32_t count() const { return static_cast<uint32_t>(std::popcount(mask)); }
    bool contains(uint32_t k, uint32_t /*n*/) const {
        assert(k < kCapacity);
        return ((mask >> k) & 1u) != 0;
    }
    void add(uint32_t k, [[maybe_unused]] uint32_t n) {
        assert(k < n && n <= kCapacity);
        mask = static_cast<T>(mask | (T{1} << k));
    }
    void remove(uint32_t k, [[maybe_unused]] uint32_t n) {
        assert(k < n && n <= kCapacity);
        mask = static_cast<T>(mask & ~(T{1} << k));
    }

    // The element of rank k: the k-th member when k < count, else the
    // (k - count)-th non-member below n; a value not below n when there is none.
    uint32_t select(uint32_t k, uint32_t n) const {
        uint32_t c = count();
        if (k < c) {
            T rest = mask;
            for (uint32_t j = 0; j < k; ++j) rest = static_cast<T>(rest & (rest - 1));
            return static_cast<uint32_t>(std::countr_zero(rest));
        }
        uint32_t wanted = k - c;
        for (uint32_t p = 0; p < n; ++p) {
            if (!contains(p, n)) {
                if (wanted == 0) return p;
                --wanted;
            }
        }
        return n;
    }
    uint32_t rankElement(uint32_t k, uint32_t n) const { return select(k, n); }

    // A uniform member (no draw with fewer than two members), kNoPosition when empty.
    uint32_t randomMember(uint32_t& state, uint32_t n) const {
        uint32_t c = count();
        if (c == 0) return kNoPosition;
        return select(randomChoice(state, c), n);
    }

    // Members in ascending order.
    template <typename F>
    void forEachMember(uint32_t /*n*/, F&& f) const {
        for (T rest = mask; rest != 0; rest = static_cast<T>(rest & (rest - 1))) {
            f(static_cast<uint32_t>(std::countr_zero(rest)));
        }
    }
};

// N 64-bit words and a member count; position k is bit k % 64 of word k / 64.
template <uint32_t N>
struct SubsetBits {
    static constexpr uint32_t kCapacity = 64 * N;

    uint64_t words[N] = {};
    uint32_t memberCount = 0;

    void init(uint32_t /*n*/) {
        for (uint64_t& w : words) w = 0;
        memberCount = 0;
    }
    void release() {}
    uint32_t count() const { return memberCount; }
    bool contains(uint32_t k, uint32_t /*n*/) const {
        assert(k < kCapacity);
        return ((words[k >> 6] >> (k & 63)) & 1u) != 0;
    }
    void add(uint32_t k, [[maybe_unused]] uint32_t n) {
        assert(k < n && n <= kCapacity);
        uint64_t bit = uint64_t{1} << (k & 63);
        if ((words[k >> 6] & bit) == 0) {
            words[k >> 6] |= bit;
            ++memberCount;
        }
    }
    void remove(uint32_t k, [[maybe_unused]] uint32_t n) {
        assert(k < n && n <= kCapacity);
        uint64_t bit = uint64_t{1} << (k & 63);
        if ((words[k >> 6] & bit) != 0) {
            words[k >> 6] &= ~bit;
            --memberCount;
        }
    }

    // The k-th member in ascending order; n when there is none below n, or
    // 64 * N when k is at least the number of set bits.
    uint32_t selectMember(uint32_t k, uint32_t n) const { return selectIn(k, n, false); }
    // The k-th non-member in ascending order, on the same terms (the words
    // past n count their clear bits in the whole-word skip).
    uint32_t selectNonMember(uint32_t k, uint32_t n) const { return selectIn(k, n, true); }

    // The smallest member at or above p, n when there is none.
    uint32_t nextMember(uint32_t p, uint32_t n) const {
        uint32_t j = p >> 6;
        if (j >= N) return n;
        uint64_t w = words[j] & (~uint64_t{0} << (p & 63));
        if (w != 0) return 64 * j + static_cast<uint32_t>(std::countr_zero(w));
        for (++j; j < N && 64 * j < n; ++j) {
            if (words[j] != 0) return 64 * j + static_cast<uint32_t>(std::countr_zero(words[j]));
        }
        return n;
    }

    uint32_t rankElement(uint32_t k, uint32_t n) const {
        return k < memberCount ? selectMember(k, n) : selectNonMember(k - memberCount, n);
    }

    uint32_t randomMember(uint32_t& state, uint32_t n) const {
        if (memberCount == 0) return kNoPosition;
        return selectMember(randomChoice(state, memberCount), n);
    }

    template <typename F>
    void forEachMember(uint32_t n, F&& f) const {
        for (uint32_t p = nextMember(0, n); p < n; p = nextMember(p + 1, n)) f(p);
    }

private:
    uint32_t selectIn(uint32_t k, uint32_t n, bool complement) const {
        uint32_t t = 0;
        uint32_t j = 0;
        for (; j < N; ++j) {
            uint64_t w = complement ? ~words[j] : words[j];
            uint32_t c = static_cast<uint32_t>(std::popcount(w));
            if (k < t + c) break;
            t += c;
        }
        if (j == N) return 64 * N;
        uint64_t w = complement ? ~words[j] : words[j];
        // Skip the (k - t) lowest selected bits of the word, then take the next.
        for (uint32_t skip = k - t; skip > 0; --skip) w &= w - 1;
        uint32_t p = 64 * j + static_cast<uint32_t>(std::countr_zero(w));
        return p < n ? p : n;
    }
};

// An allocated array of 2n entries: entries 0 .. n-1 are a permutation of the
// positions whose first `top` entries are the members; entry n + e is the
// place of position e in the first half.
template <typename T>
struct Subset {
    T* array = nullptr;
    T top = 0;

    Subset() = default;
    Subset(const Subset&) = delete;
    Subset& operator=(const Subset&) = delete;
    ~Subset() { release(); }

    // Allocates the array for n positions, no member.
    void init(uint32_t n) {
        release();
        top = 0;
        array = new T[2 * static_cast<size_t>(n)];
        for (uint32_t e = 0; e < n; ++e) {
            array[e] = static_cast<T>(e);
            array[n + e] = static_cast<T>(e);
        }
    }
    void release() {
        delete[] array;
        array = nullptr;
    }
    uint32_t count() const { return top; }
    bool contains(uint32_t k, uint32_t n) const {
        assert(array != nullptr && k < n);
        return array[n + k] < top;
    }
    void add(uint32_t e, uint32_t n) {
        assert(array != nullptr && e < n);
        T p = array[n + e];
        if (p < top) return;
        if (p > top) swapPlaces(p, top, n);
        ++top;
    }
    void remove(uint32_t e, uint32_t n) {
        assert(array != nullptr && e < n);
        T p = array[n + e];
        if (p >= top) return;
        T last = static_cast<T>(top - 1);
        if (p < last) swapPlaces(p, last, n);
        --top;
    }
    uint32_t rankElement(uint32_t k, uint32_t /*n*/) const { return array[k]; }
    uint32_t randomMember(uint32_t& state, uint32_t /*n*/) const {
        if (top == 0) return kNoPosition;
        return array[randomChoice(state, top)];
    }
    // Members in array order.
    template <typename F>
    void forEachMember(uint32_t /*n*/, F&& f) const {
        for (uint32_t p = 0; p < top; ++p) f(static_cast<uint32_t>(array[p]));
    }

private:
    void swapPlaces(uint32_t a, uint32_t b, uint32_t n) {
        T ea = array[a];
        T eb = array[b];
        array[a] = eb;
        array[b] = ea;
        array[n + eb] = static_cast<T>(a);
        array[n + ea] = static_cast<T>(b);
    }
};

// --- Operations through a per-position predicate pred(k) -> bool ---

// Makes the subset exactly the positions the predicate accepts.
template <typename S, typename Pred>
void fillSubset(S& s, uint32_t n, Pred&& pred) {
    for (uint32_t k = 0; k < n; ++k) {
        if (pred(k)) s.add(k, n);
        else s.remove(k, n);
    }
}

// True when membership equals the predicate at every position below n.
template <typename S, typename Pred>
bool checkSubset(const S& s, uint32_t n, Pred&& pred) {
    for (uint32_t k = 0; k < n; ++k) {
        if (s.contains(k, n) != static_cast<bool>(pred(k))) return false;
    }
    return true;
}

// Every non-member accepted by the predicate becomes a member; each
// non-member is tested once, from the highest down.
template <typename S, typename Pred>
void addMembersWhere(S& s, uint32_t n, Pred&& pred) {
    if constexpr (requires { s.array; }) {
        uint32_t p = n;
        while (p > s.count()) {
            uint32_t e = s.array[p - 1];
            if (pred(e)) s.add(e, n);  // the non-member from place top moves into p - 1
            else --p;
        }
    } else {
        int64_t r = static_cast<int64_t>(n) - 1;
        while (r >= static_cast<int64_t>(s.count())) {
            uint32_t e = s.rankElement(static_cast<uint32_t>(r), n);
            if (pred(e)) s.add(e, n);  // the count grew: r now names the next lower non-member
            else --r;
        }
    }
}

// Every member rejected by the predicate leaves; each member is tested once.
template <typename S, typename Pred>
void removeMembersUnless(S& s, uint32_t n, Pred&& pred) {
    uint32_t r = 0;
    while (r < s.count()) {
        uint32_t e = s.rankElement(r, n);
        if (pred(e)) ++r;
        else s.remove(e, n);  // r now names the next member
    }
}

// Debug dump to out: the label, then " p" for every member, then an end of line.
template <typename S>
void printSubset(std::ostream& out, const char* label, const S& s, uint32_t n) {
    out << label;
    if constexpr (requires { s.array; }) {
        for (uint32_t p = 0; p < s.count(); ++p) {
            if (s.array[p] >= n) break;
            out << ' ' << static_cast<uint32_t>(s.array[p]);
        }
    } else {
        s.forEachMember(n, [&out](uint32_t p) { out << ' ' << p; });
    }
    out << std::endl;
}

}  // namespace tarvek
