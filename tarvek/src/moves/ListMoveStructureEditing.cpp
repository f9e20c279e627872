// List editing of the list moves: segments and element sets turned into
// tentative changes of list decisions. Required elements stay where they
// can, forbidden elements are never written, and no element is ever
// written twice into one list.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>

#include "moves/ListMoveStructure.h"
#include "nodes/NodeListVar.h"
#include "structures/ListStructureInfo.h"

namespace tarvek {

// --- ElementBuffer ---

void ElementBuffer::reserve(uint32_t capacity) {
    capacity_ = capacity;
    items_.assign(capacity, kEmpty);
    bits_.assign((static_cast<size_t>(capacity) + 63) / 64, 0);
    used_ = live_ = cursor_ = 0;
}

void ElementBuffer::clear() {
    for (uint32_t slot = 0; slot < used_; ++slot)
        if (items_[slot] != kEmpty) drop(slot);
    used_ = live_ = cursor_ = 0;
}

void ElementBuffer::add(uint32_t e) {
    if (e >= capacity_ || contains(e)) return;
    items_[used_++] = e;
    bits_[e >> 6] |= uint64_t{1} << (e & 63);
    ++live_;
}

void ElementBuffer::drop(uint32_t slot) {
    const uint32_t e = items_[slot];
    bits_[e >> 6] &= ~(uint64_t{1} << (e & 63));
    items_[slot] = kEmpty;
    --live_;
}

uint32_t ElementBuffer::take() {
    const uint32_t e = items_[cursor_];
    drop(cursor_);
    while (cursor_ < used_ && items_[cursor_] == kEmpty) ++cursor_;
    return e;
}

void ElementBuffer::remove(uint32_t slot) {
    if (items_[slot] != kEmpty) drop(slot);
}

void ElementBuffer::rewind() {
    cursor_ = 0;
    while (cursor_ < used_ && items_[cursor_] == kEmpty) ++cursor_;
}

void ElementBuffer::shuffle(uint32_t& seed) {
    for (uint32_t i = 0; i + 1 < used_; ++i) std::swap(items_[i], items_[i + 1 + randomChoice(seed, used_ - 1 - i)]);
}

// --- Editing ---

namespace {

using Piece = ListDelta<long long>::Piece;

// Writes e at position p unless it is there already.
void put(NodeListVar* list, uint32_t p, long long e) { list->setTValueIfChanged(p, e); }

// Whether the move's records of the list lie all outside positions
// [lo, hi) (none inside: the block reads its committed elements) or all
// inside; neither when some lie on each side or the length changed.
enum class RecordsAround { Outside, Inside, Both };

RecordsAround recordsAround(const NodeListVar& list, uint32_t lo, uint32_t hi) {
    if (list.tentativeSize() != list.committedSize()) return RecordsAround::Both;
    bool inside = false;
    bool outside = false;
    for (const uint32_t p : list.delta.changedPositions) (p >= lo && p < hi ? inside : outside) = true;
    if (inside && outside) return RecordsAround::Both;
    return inside ? RecordsAround::Inside : RecordsAround::Outside;
}

// Room for n elements, growing as push_back would: vector::assign sizes
// its storage to the exact count, and a run of ever longer blocks would
// allocate at each.
void reserveGrowing(std::vector<long long>& v, size_t n) {
    if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
}

// The tentative elements of positions [start, start + n): the committed
// ones where the move has no record inside the block, else a copy into
// scratch with the records laid over it.
const long long* readBlock(const NodeListVar& list, RecordsAround around, uint32_t start, uint32_t n,
                           std::vector<long long>& scratch) {
    const long long* committed = list.committed.data() + start;
    if (around == RecordsAround::Outside) return committed;
    reserveGrowing(scratch, n);
    scratch.assign(committed, committed + n);
    const auto& positions = list.delta.changedPositions;
    for (size_t r = 0; r < positions.size(); ++r) scratch[positions[r] - start] = list.delta.changedValues[r];
    return scratch.data();
}

// Writes values over positions [start, start + n) of a list whose records
// all lie in the block or outside it: the block's records are made again,
// one for each position whose element differs from the committed one, in
// ascending order, as put would leave them.
void writeBlock(NodeListVar* list, RecordsAround around, uint32_t start, const long long* values, uint32_t n) {
    if (around == RecordsAround::Inside) list->delta.clear();
    const long long* committed = list->committed.data() + start;
    uint32_t k = 0;
    while (k < n && values[k] == committed[k]) ++k;
    if (k == n) return;
    list->delta.forgetDescription();
    list->delta.addChangedRun(start + k, values + k, committed + k, n - k);
}

// A few blocks of a list in position order, each a piece of the committed
// list; a block that continues the previous one's committed run joins it.
struct Blocks {
    static constexpr size_t kMost = 16;
    Piece piece[kMost];
    size_t count = 0;

    bool add(const Piece& x) {
        if (x.length == 0) return true;
        if (count > 0) {
            Piece& y = piece[count - 1];
            if (x.reversed == y.reversed && x.start == y.start + y.length &&
                (x.reversed ? x.from + x.length == y.from : x.from == y.from + y.length)) {
                if (x.reversed) y.from = x.from;
                y.length += x.length;
                return true;
            }
        }
        if (count == kMost) return false;
        piece[count++] = x;
        return true;
    }
    uint32_t end() const { return count == 0 ? 0 : piece[count - 1].start + piece[count - 1].length; }
};

// Positions [a, b) of block x, which holds them.
Piece partOf(const Piece& x, uint32_t a, uint32_t b) {
    const uint32_t from = x.reversed ? x.from + (x.start + x.length - b) : x.from + (a - x.start);
    return {a, b - a, from, x.reversed};
}

// The list over positions [lo, hi) and the blocks its move has made so far,
// as blocks of the committed list; false when its change is not known as
// blocks.
bool blocksBefore(const NodeListVar& list, uint32_t lo, uint32_t hi, Blocks& out) {
    if (list.tentativeSize() != list.committedSize() || hi > list.committedSize()) return false;
    const auto known = list.delta.pieces();
    if (known.empty() && !list.delta.empty()) return false;
    uint32_t cursor = lo;
    for (const Piece& x : known) cursor = std::min(cursor, x.start);
    uint32_t last = hi;
    for (const Piece& x : known) last = std::max(last, x.start + x.length);
    for (const Piece& x : known) {
        if (x.length == 0) continue;
        if (x.start < cursor) return false;
        if (!out.add({cursor, x.start - cursor, cursor, false}) || !out.add(x)) return false;
        cursor = x.start + x.length;
    }
    return out.add({cursor, last - cursor, cursor, false});
}

// A segment of the list before the edit, placed reversed or not.
struct Source {
    uint32_t start;
    uint32_t length;
    bool reversed;
};

// Describes the list after an edit that rewrote positions [lo, hi) with the
// sources in order, from its blocks before the edit.
void describeEdit(NodeListVar* list, const Blocks& before, uint32_t lo, uint32_t hi,
                  std::initializer_list<Source> sources) {
    Blocks after;
    bool fits = true;
    auto copy = [&](uint32_t a, uint32_t b, bool reversed, uint32_t& at) {
        if (reversed) {
            for (size_t k = before.count; k-- > 0 && fits;) {
                const Piece& x = before.piece[k];
                const uint32_t u = std::max(a, x.start), v = std::min(b, x.start + x.length);
                if (u >= v) continue;
                Piece part = partOf(x, u, v);
                part.start = at;
                part.reversed = !part.reversed;
                at += part.length;
                fits = after.add(part);
            }
        } else {
            for (size_t k = 0; k < before.count && fits; ++k) {
                const Piece& x = before.piece[k];
                const uint32_t u = std::max(a, x.start), v = std::min(b, x.start + x.length);
                if (u >= v) continue;
                Piece part = partOf(x, u, v);
                part.start = at;
                at += part.length;
                fits = after.add(part);
            }
        }
    };
    uint32_t at = before.count == 0 ? lo : before.piece[0].start;
    copy(at, lo, false, at);
    for (const Source& source : sources) copy(source.start, source.start + source.length, source.reversed, at);
    copy(hi, before.end(), false, at);
    if (fits && after.count <= ListDelta<long long>::kMostPieces)
        list->delta.describe(std::span<const Piece>(after.piece, after.count));
}

}  // namespace

void ListMoveStructure::reverseRange(NodeListVar* list, uint32_t start, uint32_t length) {
    // Read once, then written in ascending order, so that the change record
    // lists the positions in order: the aggregates that read consecutive
    // positions then find each reversed link next to the previous one.
    Blocks before;
    const bool known = blocksBefore(*list, start, start + length, before);
    rotation_.clear();
    const RecordsAround around = recordsAround(*list, start, start + length);
    if (around != RecordsAround::Both) {
        const long long* block = readBlock(*list, around, start, length, arranged_);
        reserveGrowing(rotation_, length);
        rotation_.assign(std::make_reverse_iterator(block + length), std::make_reverse_iterator(block));
        writeBlock(list, around, start, rotation_.data(), length);
    } else {
        for (uint32_t p = 0; p < length; ++p) rotation_.push_back(list->tentativeAt(start + p));
        for (uint32_t k = 0; k < length; ++k) put(list, start + k, rotation_[length - 1 - k]);
    }
    if (known) describeEdit(list, before, start, start + length, {{start, length, true}});
}

void ListMoveStructure::reverseSegment(NodeListVar* list, const ListSegment& segment) {
    reverseRange(list, segment.start, segment.length);
}

void ListMoveStructure::swapSegments(NodeListVar* list, const ListSegment& x, const ListSegment& y) {
    // Of two segments with one start, the empty one lies first.
    const bool xFirst = x.start < y.start || (x.start == y.start && x.length <= y.length);
    const ListSegment& f = xFirst ? x : y;
    const ListSegment& g = xFirst ? y : x;
    const uint32_t a = g.length;
    const uint32_t d = f.length;
    const uint32_t m = g.start - (f.start + d);
    // [f, middle, g] becomes [g, middle, f]: the block is read once and
    // each position written once, and only where its element changes.
    const uint32_t start = f.start;
    const uint32_t total = a + m + d;
    Blocks before;
    const bool known = blocksBefore(*list, start, start + total, before);
    rotation_.clear();
    const RecordsAround around = recordsAround(*list, start, start + total);
    if (around != RecordsAround::Both) {
        // The block after the edit, [g, middle, f], from the block before it.
        const long long* block = readBlock(*list, around, start, total, arranged_);
        reserveGrowing(rotation_, total);
        rotation_.insert(rotation_.end(), block + d + m, block + total);
        rotation_.insert(rotation_.end(), block + d, block + d + m);
        rotation_.insert(rotation_.end(), block, block + d);
        writeBlock(list, around, start, rotation_.data(), total);
    } else {
        for (uint32_t p = 0; p < total; ++p) rotation_.push_back(list->tentativeAt(start + p));
        for (uint32_t k = 0; k < a; ++k) put(list, start + k, rotation_[d + m + k]);
        for (uint32_t k = 0; k < m; ++k) put(list, start + a + k, rotation_[d + k]);
        for (uint32_t k = 0; k < d; ++k) put(list, start + a + m + k, rotation_[k]);
    }
    if (known)
        describeEdit(list, before, start, start + total,
                     {{start + d + m, a, false}, {start + d, m, false}, {start, d, false}});
}

void ListMoveStructure::writeElements(NodeListVar* list, ListSegment& segment, std::span<const uint32_t> elements) {
    bufferA.clear();
    for (uint32_t e : elements) bufferA.add(e);
    writeBuffer(list, segment, bufferA);
}

void ListMoveStructure::writeBuffer(NodeListVar* list, ListSegment& segment, ElementBuffer& buffer) {
    const uint32_t end = segment.start + segment.length;
    for (uint32_t slot = 0; slot < buffer.used(); ++slot) {
        const uint32_t e = buffer.item(slot);
        if (e == ElementBuffer::kEmpty) continue;
        const int64_t p = list->positionOf(e);
        const bool elsewhere = p != -1 && (p < segment.start || p >= end);
        if (elsewhere || elementStatus(list, e) == ListStructureInfo::kForbidden) buffer.remove(slot);
    }
    buffer.rewind();
    uint32_t i = segment.start;
    for (; i < end && buffer.live() > 0; ++i) {
        const long long c = list->tentativeAt(i);
        if (isRequired(list, c) && !buffer.contains(static_cast<uint32_t>(c))) continue;
        const uint32_t d = buffer.take();
        if (static_cast<long long>(d) == c) continue;
        const int64_t p = list->positionOf(d);
        if (p == -1) list->setTValue(i, d);
        else swapPositions(list, i, static_cast<uint32_t>(p));
    }
    const uint32_t walked = i - segment.start;
    if (buffer.live() > 0) {
        segment.length = walked + insertRemaining(list, segment.start + walked, buffer);
    } else {
        segment.length = walked + removeRange(list, segment.start + walked, segment.length - walked);
    }
}

uint32_t ListMoveStructure::insertRemaining(NodeListVar* list, uint32_t position, ElementBuffer& buffer) {
    const uint32_t r = buffer.live();
    while (buffer.live() > 0) list->pushBack(buffer.take());
    swapSegments(list, {list, position, 0}, {list, list->tentativeSize() - r, r});
    return r;
}

uint32_t ListMoveStructure::removeRange(NodeListVar* list, uint32_t start, uint32_t count) {
    const uint32_t size = list->tentativeSize();
    uint32_t k = start;
    uint32_t dropped = 0;
    for (uint32_t l = start; l < size; ++l) {
        // Past the range with nothing dropped, nothing moves any more.
        if (l - start >= count && dropped == 0) break;
        const long long e = list->tentativeAt(l);
        if (l - start < count && !isRequired(list, e)) {
            ++dropped;
            continue;
        }
        if (k != l) {
            list->setTValue(l, -1);
            list->setTValue(k, e);
        }
        ++k;
    }
    if (dropped > 0) list->setTSize(size - dropped);
    return count - dropped;
}

void ListMoveStructure::exchangeSegments(NodeListVar* listA, ListSegment segmentA, NodeListVar* listB,
                                         ListSegment segmentB) {
    bufferA.clear();
    bufferB.clear();
    auto inside = [](NodeListVar* list, const ListSegment& segment, long long e) {
        const int64_t p = list->positionOf(e);
        return p != -1 && p >= segment.start && p < static_cast<int64_t>(segment.start) + segment.length;
    };
    // An element moves when the other segment holds it too, or when it may
    // leave its list and enter the other.
    auto moves = [&](NodeListVar* from, NodeListVar* to, const ListSegment& toSegment, long long e) {
        return inside(to, toSegment, e) ||
               (!isRequired(from, e) && elementStatus(to, e) != ListStructureInfo::kForbidden);
    };
    for (uint32_t i = segmentA.start; i < segmentA.start + segmentA.length; ++i) {
        const long long e = listA->tentativeAt(i);
        (moves(listA, listB, segmentB, e) ? bufferB : bufferA).add(static_cast<uint32_t>(e));
    }
    for (uint32_t i = segmentB.start; i < segmentB.start + segmentB.length; ++i) {
        const long long e = listB->tentativeAt(i);
        (moves(listB, listA, segmentA, e) ? bufferA : bufferB).add(static_cast<uint32_t>(e));
    }
    writeBuffer(listA, segmentA, bufferA);
    writeBuffer(listB, segmentB, bufferB);
}

void ListMoveStructure::shuffleSegment(NodeListVar* list, const ListSegment& segment) {
    bufferA.clear();
    for (uint32_t i = segment.start; i < segment.start + segment.length; ++i)
        bufferA.add(static_cast<uint32_t>(list->tentativeAt(i)));
    if (bufferA.used() >= 2) bufferA.shuffle(*seed);
    ListSegment copy = segment;
    writeBuffer(list, copy, bufferA);
}

int64_t ListMoveStructure::pickAddableElement(const NodeListVar* list) {
    const uint32_t n = list->domainSize();
    if (n == 0) return -1;
    const uint32_t s = randomChoice(*seed, n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t e = (s + k) % n;
        if (elementStatus(list, e) != ListStructureInfo::kForbidden && list->committedPosition(e) == -1) return e;
    }
    return -1;
}

// An element already in the list is skipped like a forbidden one, so that
// a replacement writes as many new elements as it drew. The sweep goes
// round the domain once at most: after n - 1 the next value is 0, and a
// value back at the first accepted one ends the draw.
bool ListMoveStructure::drawAllowedElements(const NodeListVar* list, std::vector<uint32_t>& values) {
    const uint32_t n = list->domainSize();
    const auto k = static_cast<uint32_t>(values.size());
    if (k == 0) return true;
    if (k > n) return false;
    randomSample(*seed, n, k, values.data(), sampleTable_);
    std::sort(values.begin(), values.end());
    uint32_t i = 0;
    for (uint32_t step = 0; step < n; ++step) {
        const uint32_t v = values[i];
        if (i >= 1 && v == values[0]) return false;
        if (elementStatus(list, v) == ListStructureInfo::kForbidden || list->committedPosition(v) != -1) {
            values[i] = (v + 1) % n;
            continue;
        }
        if (++i == k) return true;
        const uint32_t next = (v + 1) % n;
        if (next == 0 || values[i] < next) values[i] = next;
    }
    return false;
}

uint32_t ListMoveStructure::countReplaceable(const NodeListVar* list, const ListSegment& segment) const {
    uint32_t count = 0;
    for (uint32_t i = segment.start; i < segment.start + segment.length; ++i)
        if (!isRequired(list, list->tentativeAt(i))) ++count;
    return count;
}

}  // namespace tarvek
