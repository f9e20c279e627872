#include "nodes/FunctionTermInputs.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <set>
#include <span>
#include <utility>

#include "kernel/DagFixedFields.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

bool isDependent(const DagFixedFields& g, uint32_t n) {
    return n < g.argumentDependent.size() && g.argumentDependent.test(n);
}

// Constant data an index may read: a constant, a constant array, or an
// array of constant arrays.
bool isConstantData(const DagFixedFields& g, uint32_t n) {
    const uint8_t k = g.kind[n];
    if (isConstantKind(k) || isConstArrayKind(k)) return true;
    if (k != kindArrayOfArrays) return false;
    for (uint32_t o : g.operandsOf(n))
        if (!isConstArrayKind(g.kind[o])) return false;
    return true;
}

// True when index node x depends on nothing but the parameter and constant
// data: its value is then the same for the same i, whatever the move.
bool isPureIndex(const DagFixedFields& g, uint32_t x, uint32_t parameter) {
    std::vector<uint32_t> stack{x};
    std::set<uint32_t> seen{x};
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        if (n == parameter) continue;
        if (isFunctionArgumentKind(g.kind[n])) return false;
        for (uint32_t o : g.operandsOf(n)) {
            if (!isDependent(g, o)) {
                if (!isConstantData(g, o)) return false;
            } else if (seen.insert(o).second) {
                stack.push_back(o);
            }
        }
    }
    return true;
}

// True when pure index nodes a and b are the same expression of the
// parameter: the same node, or nodes of one kind with equal coefficients
// whose operands are the same node, equal constants or the same expression.
bool sameIndex(const DagFixedFields& g, uint32_t a, uint32_t b, int depth) {
    if (a == b) return true;
    if (depth == 0 || g.kind[a] != g.kind[b] || g.valueType[a] != g.valueType[b]) return false;
    const std::span<const int64_t> ca = g.coefficientsOf(a);
    const std::span<const int64_t> cb = g.coefficientsOf(b);
    const std::span<const uint32_t> oa = g.operandsOf(a);
    const std::span<const uint32_t> ob = g.operandsOf(b);
    if (!std::equal(ca.begin(), ca.end(), cb.begin(), cb.end()) || oa.size() != ob.size()) return false;
    if (isConstantKind(g.kind[a])) return oa.empty();
    if (isFunctionArgumentKind(g.kind[a])) return false;
    for (size_t k = 0; k < oa.size(); ++k)
        if (!sameIndex(g, oa[k], ob[k], depth - 1)) return false;
    return true;
}

}  // namespace

void FunctionTermInputs::analyse(const DagFixedFields& g, uint32_t f) {
    general_.clear();
    generalScalar_.clear();
    positional_.clear();
    elementsOnly_ = false;
    if (!g.isFunctionNode(f) || g.operandCount(f) != 2) return;
    const uint32_t parameter = g.operandsOf(f)[0];
    const uint32_t body = g.operandsOf(f)[1];
    body_ = body;

    // Walk from the body's root down through the nodes that depend on a
    // parameter (this function's or that of a function it calls); the first
    // nodes outside are the inputs. The index of a positional read is not
    // walked: it depends on i alone.
    std::set<uint32_t> inputs;
    // The list reads of each positional candidate.
    std::map<uint32_t, std::vector<uint32_t>> reads;
    bool parameterReached = false;
    std::vector<uint32_t> stack;
    std::set<uint32_t> seen;
    auto visit = [&](uint32_t n) {
        if (!isDependent(g, n)) {
            if (!isConstantKind(g.kind[n]) && !isConstArrayKind(g.kind[n])) inputs.insert(n);
        } else if (seen.insert(n).second) {
            stack.push_back(n);
        }
    };
    visit(body);
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        if (n == parameter) {
            parameterReached = true;
            continue;
        }
        const uint8_t k = g.kind[n];
        if ((k == kindListAt || k == kindDoubleListAt) && g.operandCount(n) == 2) {
            const uint32_t list = g.operandsOf(n)[0];
            const uint32_t index = g.operandsOf(n)[1];
            if (!isDependent(g, list) && g.kind[list] == kindList && isDependent(g, index) &&
                isPureIndex(g, index, parameter)) {
                reads[list].push_back(n);
                continue;
            }
        }
        for (uint32_t o : g.operandsOf(n)) visit(o);
    }
    for (auto& [list, readers] : reads) {
        if (inputs.count(list) != 0) continue;  // also read otherwise: general
        PositionalList p;
        p.list = list;
        p.readers = std::move(readers);
        for (uint32_t r : p.readers) {
            const uint32_t x = g.operandsOf(r)[1];
            p.indexNodes.push_back(x);
            uint32_t slot = 0;
            while (slot < p.slotIndexNodes.size() && !sameIndex(g, p.slotIndexNodes[slot], x, 32)) ++slot;
            if (slot == p.slotIndexNodes.size()) p.slotIndexNodes.push_back(x);
            p.slotOfReader.push_back(slot);
        }
        positional_.push_back(std::move(p));
    }
    for (uint32_t n : inputs) {
        general_.push_back(n);
        generalScalar_.push_back((g.valueType[n] & 0x7F) <= valueDouble ? 1 : 0);
    }
    elementsOnly_ = !parameterReached && positional_.size() == 1;
}

namespace {

// The proof of FunctionTermInputs::provesSymmetric: rel(n, m) tells what is
// proven of node n once the elements read in the two slots are exchanged:
// kSame, its value equals that of m now; kNegated, it is the negation of m's
// (or both are +0: the only consumers of kNegated are even functions).
class SymmetryProof {
public:
    static constexpr int kSame = 1;
    static constexpr int kNegated = 2;

    SymmetryProof(const DagFixedFields& g, std::map<uint32_t, int> group) : g_(g), group_(std::move(group)) {}

    int rel(uint32_t n, uint32_t m) {
        if (!readsElements(n) || !readsElements(m)) return n == m ? kSame : 0;
        const auto key = std::make_pair(n, m);
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        const int r = compute(n, m);
        memo_[key] = r;
        return r;
    }

private:
    bool readsElements(uint32_t n) {
        if (group_.count(n) != 0) return true;
        if (!isDependent(g_, n)) return false;
        if (auto it = reads_.find(n); it != reads_.end()) return it->second;
        bool any = false;
        for (uint32_t o : g_.operandsOf(n)) any = any || readsElements(o);
        reads_[n] = any;
        return any;
    }

    // The coefficient words, read as doubles for the double kinds.
    double coefficient(uint32_t n, size_t k) const {
        const int64_t w = g_.coefficientsOf(n)[k];
        return (g_.valueType[n] & 0x7F) == valueDouble ? wordToDouble(w) : static_cast<double>(w);
    }

    bool symmetricMatrix(uint32_t a) {
        if (auto it = matrices_.find(a); it != matrices_.end()) return it->second;
        bool symmetric = g_.kind[a] == kindArrayOfArrays;
        const std::span<const uint32_t> rows = g_.operandsOf(a);
        for (size_t r = 0; symmetric && r < rows.size(); ++r)
            symmetric = isConstArrayKind(g_.kind[rows[r]]) && g_.kind[rows[r]] == g_.kind[rows[0]] &&
                        g_.coefficientCount(rows[r]) == rows.size();
        for (size_t r = 0; symmetric && r < rows.size(); ++r)
            for (size_t c = r + 1; symmetric && c < rows.size(); ++c)
                symmetric = g_.coefficientsOf(rows[r])[c] == g_.coefficientsOf(rows[c])[r];
        matrices_[a] = symmetric;
        return symmetric;
    }

    int compute(uint32_t n, uint32_t m) {
        const auto gn = group_.find(n);
        const auto gm = group_.find(m);
        if (gn != group_.end() || gm != group_.end()) {
            // A read of one slot becomes the read of the other.
            return gn != group_.end() && gm != group_.end() && gn->second != gm->second ? kSame : 0;
        }
        const uint8_t k = g_.kind[n];
        const std::span<const uint32_t> a = g_.operandsOf(n);
        const std::span<const uint32_t> b = g_.operandsOf(m);
        const std::span<const int64_t> ca = g_.coefficientsOf(n);
        const std::span<const int64_t> cb = g_.coefficientsOf(m);
        if (k != g_.kind[m] || a.size() != b.size() || !std::equal(ca.begin(), ca.end(), cb.begin(), cb.end()))
            return 0;
        int result = 0;
        bool straight = true;
        for (size_t j = 0; j < a.size() && straight; ++j) straight = (rel(a[j], b[j]) & kSame) != 0;
        if (straight) result |= kSame;
        const bool two = a.size() == 2;
        const bool crosswise = two && (rel(a[0], b[1]) & kSame) && (rel(a[1], b[0]) & kSame);
        switch (k) {
            case kindScalarSum:
            case kindDoubleScalarSum:
                // c + w1 x1 + w2 x2 with c = 0: exchanged operands give the
                // same sum for w1 = w2 and the negated one for w1 = -w2.
                if (crosswise && ca.size() == 3 && coefficient(n, 2) == 0.0) {
                    if (coefficient(n, 0) == coefficient(n, 1)) result |= kSame;
                    if (coefficient(n, 0) == -coefficient(n, 1)) result |= kNegated;
                }
                break;
            case kindSum:
            case kindDoubleSum:
                if (crosswise && (ca.empty() || coefficient(n, ca.size() - 1) == 0.0)) result |= kSame;
                break;
            case kindProduct:
            case kindDoubleProduct:
                // c * x * x: the square of a negated value is the same.
                if (two && a[0] == a[1] && b[0] == b[1] && (rel(a[0], b[0]) & kNegated)) result |= kSame;
                if (crosswise && (ca.empty() || coefficient(n, 0) == 1.0)) result |= kSame;
                break;
            case kindAbs:
            case kindDoubleAbs:
                if (rel(a[0], b[0]) != 0) result |= kSame;
                break;
            case kindDistance:
            case kindDoubleDistance:
                if (crosswise || (two && (rel(a[0], b[0]) & kNegated) && (rel(a[1], b[1]) & kNegated)))
                    result |= kSame;
                break;
            case kindDoublePow:
                if (two && b[1] == a[1] && !readsElements(a[1]) && (rel(a[0], b[0]) & kNegated) &&
                    isConstantKind(g_.kind[a[1]])) {
                    const double e = (g_.valueType[a[1]] & 0x7F) == valueDouble
                                         ? wordToDouble(g_.coefficientsOf(a[1])[0])
                                         : static_cast<double>(g_.coefficientsOf(a[1])[0]);
                    if (std::fmod(e, 2.0) == 0.0) result |= kSame;
                }
                break;
            case kindMin:
            case kindMax:
            case kindEq:
            case kindNeq:
            case kindDoubleEq:
            case kindDoubleNeq:
            case kindAnd:
            case kindOr:
            case kindXor:
                if (crosswise) result |= kSame;
                break;
            case kindAt:
            case kindDoubleAt:
                // M[x][y] of a symmetric constant matrix.
                if (a.size() == 3 && a[0] == b[0] && !readsElements(a[0]) && (rel(a[1], b[2]) & kSame) &&
                    (rel(a[2], b[1]) & kSame) && symmetricMatrix(a[0]))
                    result |= kSame;
                break;
            default:
                break;
        }
        return result;
    }

    const DagFixedFields& g_;
    std::map<uint32_t, int> group_;
    std::map<std::pair<uint32_t, uint32_t>, int> memo_;
    std::map<uint32_t, bool> reads_;
    std::map<uint32_t, bool> matrices_;
};

}  // namespace

bool FunctionTermInputs::provesSymmetric(const DagFixedFields& g) const {
    if (!elementsOnly_ || positional_.size() != 1) return false;
    const PositionalList& p = positional_[0];
    if (p.slotIndexNodes.size() != 2) return false;
    std::map<uint32_t, int> group;
    for (size_t r = 0; r < p.readers.size(); ++r) group[p.readers[r]] = static_cast<int>(p.slotOfReader[r]);
    SymmetryProof proof(g, std::move(group));
    return (proof.rel(body_, body_) & SymmetryProof::kSame) != 0;
}

void FunctionTermInputs::dropPositional() {
    for (const PositionalList& p : positional_) {
        general_.push_back(p.list);
        generalScalar_.push_back(0);
    }
    positional_.clear();
    elementsOnly_ = false;
}

}  // namespace tarvek
