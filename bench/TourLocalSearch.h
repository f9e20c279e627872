// A plain iterated local search for Euclidean tours, the peer of the list
// move benchmark: 2-opt and or-opt (segments of 1 to 3 cities, inserted
// either way round) over the 10 nearest neighbours of each city, first
// improvement, with don't-look bits, from a given tour down to a local
// optimum; then kicks (two adjacent short segments exchanged, a local double
// bridge), each followed by the local search from the cities it touched,
// kept when the tour got shorter and undone otherwise.
//
// The tour is an array with the position of every city; a 2-opt move
// reverses the shorter of the two paths it may reverse, an or-opt move is
// two or three reversals of the shorter side, and every reversal is logged
// so that a kick that did not pay is undone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

namespace bench {

// CPU seconds of the calling thread.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class TourLocalSearch {
public:
    static constexpr int kNeighbours = 10;
    // Longest segment of a kick.
    static constexpr int kKickSegment = 50;

    TourLocalSearch(const std::vector<double>& x, const std::vector<double>& y, std::vector<int> start, uint32_t seed)
        : x_(x), y_(y), n_(static_cast<int>(x.size())), tour_(std::move(start)), seed_(seed) {
        position_.assign(static_cast<size_t>(n_), 0);
        for (int p = 0; p < n_; ++p) position_[static_cast<size_t>(tour_[static_cast<size_t>(p)])] = p;
        findNeighbours();
        queued_.assign(static_cast<size_t>(n_), 0);
        length_ = 0;
        for (int p = 0; p < n_; ++p) length_ += d(at(p), at(p + 1));
    }

    // Improves the tour until no 2-opt or or-opt move of the neighbour lists
    // shortens it.
    void localOptimum() {
        for (int c = 0; c < n_; ++c) push(tour_[static_cast<size_t>(c)]);
        descend();
    }

    // Kicks and descends until this thread has used cpuSeconds in all.
    void iterate(double cpuSeconds) {
        if (n_ < 8) return;
        while (threadCpuSeconds() < cpuSeconds) {
            for (int k = 0; k < 100; ++k) kick();
        }
    }

    double length() const { return length_; }
    const std::vector<int>& tour() const { return tour_; }
    uint64_t kicks() const { return kicks_; }
    uint64_t improvements() const { return improvements_; }

    // The length summed again from the tour, for checks.
    double lengthFromScratch() const {
        double total = 0;
        for (int p = 0; p < n_; ++p) total += d(at(p), at(p + 1));
        return total;
    }

private:
    static constexpr double kEpsilon = 1e-9;

    double d(int a, int b) const {
        const double dx = x_[static_cast<size_t>(a)] - x_[static_cast<size_t>(b)];
        const double dy = y_[static_cast<size_t>(a)] - y_[static_cast<size_t>(b)];
        return std::sqrt(dx * dx + dy * dy);
    }
    int wrap(int p) const { return ((p % n_) + n_) % n_; }
    int at(int p) const { return tour_[static_cast<size_t>(wrap(p))]; }
    int pos(int c) const { return position_[static_cast<size_t>(c)]; }
    int next(int c) const { return at(pos(c) + 1); }
    int prev(int c) const { return at(pos(c) - 1); }
    uint32_t draw(uint32_t below) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<uint32_t>((static_cast<uint64_t>(seed_) * below) >> 32);
    }

    // The kNeighbours nearest cities of every city, from a grid of cells of
    // about two cities.
    void findNeighbours() {
        double minX = x_[0], maxX = x_[0], minY = y_[0], maxY = y_[0];
        for (int c = 0; c < n_; ++c) {
            minX = std::min(minX, x_[static_cast<size_t>(c)]);
            maxX = std::max(maxX, x_[static_cast<size_t>(c)]);
            minY = std::min(minY, y_[static_cast<size_t>(c)]);
            maxY = std::max(maxY, y_[static_cast<size_t>(c)]);
        }
        const int side = std::max(1, static_cast<int>(std::sqrt(n_ / 2.0)));
        const double w = std::max(maxX - minX, maxY - minY) / side + 1e-9;
        auto cellOf = [&](int c, int& cx, int& cy) {
            cx = std::min(side - 1, static_cast<int>((x_[static_cast<size_t>(c)] - minX) / w));
            cy = std::min(side - 1, static_cast<int>((y_[static_cast<size_t>(c)] - minY) / w));
        };
        std::vector<std::vector<int>> cells(static_cast<size_t>(side) * side);
        for (int c = 0; c < n_; ++c) {
            int cx, cy;
            cellOf(c, cx, cy);
            cells[static_cast<size_t>(cy) * side + cx].push_back(c);
        }
        const int k = std::min(kNeighbours, n_ - 1);
        near_.assign(static_cast<size_t>(n_), {});
        std::vector<std::pair<double, int>> found;
        for (int c = 0; c < n_; ++c) {
            int cx, cy;
            cellOf(c, cx, cy);
            // Rings of cells until k cities are found, then enough rings more
            // that no nearer city lies outside.
            found.clear();
            int r = 0;
            auto ring = [&](int radius) {
                for (int gy = cy - radius; gy <= cy + radius; ++gy)
                    for (int gx = cx - radius; gx <= cx + radius; ++gx) {
                        if (gx < 0 || gy < 0 || gx >= side || gy >= side) continue;
                        if (std::max(std::abs(gx - cx), std::abs(gy - cy)) != radius) continue;
                        for (int o : cells[static_cast<size_t>(gy) * side + gx])
                            if (o != c) found.push_back({d(c, o), o});
                    }
            };
            for (; static_cast<int>(found.size()) < k && r <= side; ++r) ring(r);
            const int last = std::min(side, static_cast<int>(std::ceil(r * std::sqrt(2.0))) + 1);
            for (; r <= last; ++r) ring(r);
            std::partial_sort(found.begin(), found.begin() + k, found.end());
            for (int j = 0; j < k; ++j) near_[static_cast<size_t>(c)].push_back(found[static_cast<size_t>(j)].second);
        }
    }

    void push(int c) {
        if (queued_[static_cast<size_t>(c)]) return;
        queued_[static_cast<size_t>(c)] = 1;
        queue_.push_back(c);
    }

    // Positions i .. i + len - 1 (cyclic) reversed, logged for an undo.
    void reverseRange(int i, int len) {
        for (int k = 0; k < len / 2; ++k) {
            const int a = wrap(i + k);
            const int b = wrap(i + len - 1 - k);
            std::swap(tour_[static_cast<size_t>(a)], tour_[static_cast<size_t>(b)]);
            position_[static_cast<size_t>(tour_[static_cast<size_t>(a)])] = a;
            position_[static_cast<size_t>(tour_[static_cast<size_t>(b)])] = b;
        }
        if (logging_) log_.push_back({i, len});
    }

    // Reverses the path from city u forward to city v, or the path from
    // next(v) to prev(u) when shorter: the same tour either way.
    void reversePath(int u, int v) {
        const int len = wrap(pos(v) - pos(u)) + 1;
        if (2 * len <= n_) reverseRange(pos(u), len);
        else reverseRange(pos(v) + 1, n_ - len);
    }

    bool twoOpt(int a) {
        for (int forward = 0; forward < 2; ++forward) {
            const int b = forward ? next(a) : prev(a);
            const double dab = d(a, b);
            for (int c : near_[static_cast<size_t>(a)]) {
                const double g1 = dab - d(a, c);
                if (g1 <= kEpsilon) break;
                const int e = forward ? next(c) : prev(c);
                if (c == b || e == a) continue;
                const double gain = g1 + d(c, e) - d(b, e);
                if (gain <= kEpsilon) continue;
                // Links a-b and c-e become a-c and b-e.
                if (forward) reversePath(b, c);
                else reversePath(a, e);
                length_ -= gain;
                push(a), push(b), push(c), push(e);
                return true;
            }
        }
        return false;
    }

    // Or-opt: a segment of 1 to 3 cities with a at one end moves between two
    // neighbouring cities elsewhere, either way round.
    bool orOpt(int a) {
        for (int len = 1; len <= 3; ++len) {
            if (n_ < len + 3) return false;
            for (int side = 0; side < 2; ++side) {
                const int i = side == 0 ? pos(a) : wrap(pos(a) - len + 1);
                if (side == 1 && len == 1) break;
                const int s1 = at(i), s2 = at(i + len - 1), p = at(i - 1), nn = at(i + len);
                const double removal = d(p, s1) + d(s2, nn) - d(p, nn);
                if (removal <= kEpsilon) continue;
                auto inSegment = [&](int c) { return wrap(pos(c) - i) < len; };
                for (int end = 0; end < 2; ++end) {
                    const int e = end == 0 ? s1 : s2;
                    for (int c : near_[static_cast<size_t>(e)]) {
                        if (d(e, c) >= removal) break;
                        if (inSegment(c)) continue;
                        for (int after = 0; after < 2; ++after) {
                            // The link c1-c2, c2 = next(c1).
                            const int c1 = after ? c : prev(c);
                            const int c2 = after ? next(c) : c;
                            if (inSegment(c1) || inSegment(c2)) continue;
                            const double dc = d(c1, c2);
                            const double straight = d(c1, s1) + d(s2, c2) - dc;
                            const double mirrored = d(c1, s2) + d(s1, c2) - dc;
                            const double gain = removal - std::min(straight, mirrored);
                            if (gain <= kEpsilon) continue;
                            moveSegment(i, len, pos(c1), straight <= mirrored);
                            length_ -= gain;
                            push(p), push(nn), push(c1), push(c2), push(s1), push(s2);
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    // The segment at positions i .. i + len - 1 goes between the cities at
    // positions j and j + 1, as it was (straight) or reversed.
    void moveSegment(int i, int len, int j, bool straight) {
        const int m = wrap(j - (i + len)) + 1;  // cities from the segment's end to c1
        const int b = n_ - len - m;             // cities from c2 to the segment's start
        if (m <= b) {
            // [S M] becomes [M S].
            reverseRange(i, len + m);
            reverseRange(i, m);
            if (straight) reverseRange(i + m, len);
        } else {
            // [B S] becomes [S B].
            reverseRange(j + 1, b + len);
            reverseRange(j + 1 + len, b);
            if (straight) reverseRange(j + 1, len);
        }
    }

    void descend() {
        while (!queue_.empty()) {
            const int c = queue_.back();
            queue_.pop_back();
            queued_[static_cast<size_t>(c)] = 0;
            if (twoOpt(c) || orOpt(c)) push(c);
        }
    }

    void kick() {
        ++kicks_;
        const int most = std::max(1, std::min(kKickSegment, (n_ - 2) / 2));
        const int i = static_cast<int>(draw(static_cast<uint32_t>(n_)));
        const int l1 = 1 + static_cast<int>(draw(static_cast<uint32_t>(most)));
        const int l2 = 1 + static_cast<int>(draw(static_cast<uint32_t>(most)));
        const int x = at(i - 1), bs = at(i), be = at(i + l1 - 1), cs = at(i + l1), ce = at(i + l1 + l2 - 1),
                  y = at(i + l1 + l2);
        const double before = length_;
        log_.clear();
        logging_ = true;
        // [B C] becomes [C B].
        reverseRange(i, l1 + l2);
        reverseRange(i, l2);
        reverseRange(i + l2, l1);
        length_ += d(x, cs) + d(ce, bs) + d(be, y) - d(x, bs) - d(be, cs) - d(ce, y);
        push(x), push(bs), push(be), push(cs), push(ce), push(y);
        descend();
        logging_ = false;
        if (length_ < before - 1e-7) {
            ++improvements_;
            return;
        }
        for (size_t k = log_.size(); k-- > 0;) reverseRange(log_[k].first, log_[k].second);
        length_ = before;
    }

    const std::vector<double>& x_;
    const std::vector<double>& y_;
    int n_;
    std::vector<int> tour_;
    std::vector<int> position_;
    std::vector<std::vector<int>> near_;
    std::vector<uint8_t> queued_;
    std::vector<int> queue_;
    std::vector<std::pair<int, int>> log_;
    bool logging_ = false;
    double length_ = 0;
    uint32_t seed_;
    uint64_t kicks_ = 0;
    uint64_t improvements_ = 0;
};

}  // namespace bench
