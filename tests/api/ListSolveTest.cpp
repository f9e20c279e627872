// Solves over list decisions: tours of 100 and 1,000 cities against 2-opt local
// optima the test computes itself, a tour started from an empty list, a
// broken partition repaired, and the list moves a thread's pool holds for
// one free list, two lists under a partition and a disjoint family.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/NodeValue.h"
#include "moves/Move.h"
#include "moves/ListMoveStructure.h"
#include "moves/MoveList.h"
#include "moves/NearestNeighbors.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MovePool.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

class ListSolveTest : public ApiTest {};

// The iteration limit of the 1,000-city tour.
constexpr long long kThousandCityIterations = 500000;

struct Model {
    BSolver* s = qz_create_solver();
    Model() { qz_set_verbosity(s, 0); }
    ~Model() { qz_delete_solver(s); }

    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int list(long long n) { return make(QZ_OP_LIST, {ic(n)}); }
    void constraint(int e) { qz_add_constraint(s, e); }
    // Two lists over 6 elements under a partition, maximising the first's
    // count; closed.
    std::pair<int, int> partitionedPair() {
        const int a = list(6);
        const int b = list(6);
        constraint(make(QZ_OP_PARTITION, {a, b}));
        qz_add_objective(s, make(QZ_OP_COUNT, {a}), QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        return {a, b};
    }
    std::vector<long long> content(int list) {
        std::vector<long long> out;
        for (long long k = 0; k < qz_collection_count(s, list); ++k)
            out.push_back(qz_collection_get(s, list, static_cast<int>(k)));
        return out;
    }
    // The display names of thread 0's moves, in pool order.
    std::vector<std::string> pool() {
        std::vector<std::string> names;
        for (const auto& move : s->threadEnv(0).heuristic->movePool->moves()) names.push_back(move->name());
        return names;
    }
    void solve(long long iterations, int seed = 0) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), iterations);
        qz_solve(s);
    }
};

// --- Tours ---

struct Cities {
    std::vector<double> x, y;
    explicit Cities(int n, uint32_t seed) {
        uint32_t state = seed;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / 16777216.0 * 1000.0;
        };
        for (int i = 0; i < n; ++i) {
            x.push_back(next());
            y.push_back(next());
        }
    }
    int size() const { return static_cast<int>(x.size()); }
    double distance(long long a, long long b) const { return std::hypot(x[a] - x[b], y[a] - y[b]); }
    double length(const std::vector<long long>& tour) const {
        double total = 0;
        for (size_t i = 0; i < tour.size(); ++i) total += distance(tour[i], tour[(i + 1) % tour.size()]);
        return total;
    }
    // A 2-opt local optimum reached from the identity tour by first
    // improvements: no reversal of a section shortens it any more.
    std::vector<long long> twoOpt() const {
        const int n = size();
        std::vector<long long> tour(n);
        std::iota(tour.begin(), tour.end(), 0);
        for (bool improved = true; improved;) {
            improved = false;
            for (int i = 0; i < n - 1; ++i) {
                for (int j = i + 2; j < n; ++j) {
                    const long long a = tour[i], b = tour[i + 1], c = tour[j], d = tour[(j + 1) % n];
                    if (a == d) continue;
                    if (distance(a, c) + distance(b, d) < distance(a, b) + distance(c, d) - 1e-9) {
                        std::reverse(tour.begin() + i + 1, tour.begin() + j + 1);
                        improved = true;
                    }
                }
            }
        }
        return tour;
    }
};

// One list over the cities with COUNT == n; minimise the sum over i in
// [0, n - 1) of D[L[i]][L[i + 1]] (a function over a range) plus the
// closing link D[L[n - 1]][L[0]].
struct Tour : Model {
    const Cities& cities;
    int tour;
    int links;
    explicit Tour(const Cities& c) : cities(c) {
        const int n = c.size();
        std::vector<int> rows;
        int distances = make(QZ_OP_ARRAY);
        for (int a = 0; a < n; ++a) {
            const int row = make(QZ_OP_ARRAY);
            for (int b = 0; b < n; ++b) qz_expr_add_operand(s, row, qz_create_double_constant(s, c.distance(a, b)));
            qz_expr_add_operand(s, distances, row);
        }
        tour = list(n);
        constraint(make(QZ_OP_EQ, {make(QZ_OP_COUNT, {tour}), ic(n)}));
        const int i = make(QZ_OP_ARGUMENT);
        const int link =
            make(QZ_OP_FUNCTION, {i, make(QZ_OP_AT, {distances, make(QZ_OP_AT, {tour, i}),
                                                     make(QZ_OP_AT, {tour, make(QZ_OP_SUM, {i, ic(1)})})})});
        links = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(n - 1)}), link});
        const int closing =
            make(QZ_OP_AT, {distances, make(QZ_OP_AT, {tour, ic(n - 1)}), make(QZ_OP_AT, {tour, ic(0)})});
        qz_add_objective(s, make(QZ_OP_SUM, {links, closing}), QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }
    bool isPermutation() {
        std::vector<long long> t = content(tour);
        std::sort(t.begin(), t.end());
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k] != static_cast<long long>(k)) return false;
        return static_cast<int>(t.size()) == cities.size();
    }
};

TEST_F(ListSolveTest, TourEndsWithinThreePercentOfATwoOptOptimum) {
    const Cities cities(100, 2024);
    Tour t(cities);
    for (long long v = 0; v < 100; ++v) qz_collection_add(t.s, t.tour, v);
    t.solve(100000);
    expectNoReport();
    ASSERT_TRUE(t.isPermutation());
    const double found = cities.length(t.content(t.tour));
    const double reference = cities.length(cities.twoOpt());
    EXPECT_LE(found, 1.03 * reference) << "2-opt optimum " << reference;
    EXPECT_NEAR(qz_expr_get_double_value(t.s, qz_get_objective(t.s, 0)), found, 1e-6 * found);
}

// Every list move of the pool on a tour of 60 cities (four groups of links
// in the sum's combination tree), made and propagated, then kept or undone
// at random: the sum of the links equals its evaluation from scratch bit for
// bit after each attempt, and its kept terms and folds pass their self-check
// after each outcome. Reversals, rotations and their mirrored combinations
// reach the sum as blocks of the committed tour.
TEST_F(ListSolveTest, EveryListMoveKeepsTheSumOfTheLinksEqualToItsEvaluationFromScratch) {
    constexpr int kCities = 60;
    const Cities cities(kCities, 7);
    Tour t(cities);
    for (long long v = 0; v < kCities; ++v) qz_collection_add(t.s, t.tour, v);
    t.solve(3000);
    expectNoReport();
    ThreadEnv& env = t.s->threadEnv(0);
    Dag& dag = *env.dag;
    const int64_t node = t.s->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(t.links)];
    ASSERT_GE(node, 0);
    const auto n = static_cast<uint32_t>(node);
    auto& sum = static_cast<NodeValue<double>&>(dag.node(n));
    uint32_t state = 5;
    int attempts = 0;
    for (const auto& move : env.heuristic->movePool->moves()) {
        if (move->name().find("List") == std::string::npos) continue;
        for (int k = 0; k < 300; ++k) {
            const bool made = move->perform();
            if (made) {
                move->propagateAll();
                ++attempts;
                ASSERT_EQ(dag.tValue(n), doubleToWord(truncate(sum.computeTValue(dag, n))))
                    << move->name() << ", attempt " << k;
            }
            state = state * 1664525u + 1013904223u;
            const bool keep = made && (state >> 16) % 3 == 0;
            move->recordOutcome(keep ? MoveOutcome::Accepted : MoveOutcome::Rejected);
            ASSERT_TRUE(sum.isCorrectlyCommitted(dag, n)) << move->name() << ", attempt " << k;
        }
    }
    EXPECT_GT(attempts, 3000);
    EXPECT_TRUE(t.isPermutation());
}

TEST_F(ListSolveTest, TourStartedFromAnEmptyListEndsWithAPermutation) {
    const Cities cities(100, 7);
    Tour t(cities);
    t.solve(2000);
    expectNoReport();
    EXPECT_TRUE(t.isPermutation());
}

// The tour over coordinates (the body computes the Euclidean distance), for
// larger instances: the form above, or the cyclic form that sums
// D[L[i]][L[(i + 1) % n]] over [0, n).
struct EuclideanTour : Model {
    const Cities& cities;
    int tour;
    EuclideanTour(const Cities& c, bool cyclic) : cities(c) {
        const int n = c.size();
        auto array = [&](const std::vector<double>& values) {
            const int a = make(QZ_OP_ARRAY);
            for (double v : values) qz_expr_add_operand(s, a, qz_create_double_constant(s, v));
            return a;
        };
        const int xs = array(c.x);
        const int ys = array(c.y);
        tour = list(n);
        constraint(make(QZ_OP_EQ, {make(QZ_OP_COUNT, {tour}), ic(n)}));
        auto link = [&](int p, int q) {
            const int a = make(QZ_OP_AT, {tour, p});
            const int b = make(QZ_OP_AT, {tour, q});
            const int dx = make(QZ_OP_SUB, {make(QZ_OP_AT, {xs, a}), make(QZ_OP_AT, {xs, b})});
            const int dy = make(QZ_OP_SUB, {make(QZ_OP_AT, {ys, a}), make(QZ_OP_AT, {ys, b})});
            return make(QZ_OP_SQRT, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dx, dx}), make(QZ_OP_PROD, {dy, dy})})});
        };
        const int i = make(QZ_OP_ARGUMENT);
        if (cyclic) {
            const int f = make(QZ_OP_FUNCTION, {i, link(i, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), ic(n)}))});
            qz_add_objective(s, make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(n)}), f}), QZ_OBJECTIVE_MINIMIZE);
        } else {
            const int f = make(QZ_OP_FUNCTION, {i, link(i, make(QZ_OP_SUM, {i, ic(1)}))});
            const int links = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(n - 1)}), f});
            qz_add_objective(s, make(QZ_OP_SUM, {links, link(ic(n - 1), ic(0))}), QZ_OBJECTIVE_MINIMIZE);
        }
        qz_close(s);
    }
};

// A 2-opt local optimum with neighbour lists: from the identity tour, a
// reversal is tried only where it links a city to one of its 8 nearest
// (either way round the tour), until none shortens the tour.
std::vector<long long> twoOptWithNeighbours(const Cities& c) {
    const int n = c.size();
    constexpr int kNeighbours = 8;
    std::vector<std::vector<int>> near(static_cast<size_t>(n));
    for (int a = 0; a < n; ++a) {
        std::vector<int> others;
        for (int b = 0; b < n; ++b)
            if (b != a) others.push_back(b);
        std::partial_sort(others.begin(), others.begin() + kNeighbours, others.end(),
                          [&](int u, int v) { return c.distance(a, u) < c.distance(a, v); });
        near[static_cast<size_t>(a)].assign(others.begin(), others.begin() + kNeighbours);
    }
    std::vector<long long> tour(static_cast<size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    std::vector<int> position(static_cast<size_t>(n));
    auto at = [&](int p) { return tour[static_cast<size_t>((p % n + n) % n)]; };
    // Reverses tour positions i+1 .. j (i < j).
    auto reverse = [&](int i, int j) {
        std::reverse(tour.begin() + i + 1, tour.begin() + j + 1);
        for (int p = i + 1; p <= j; ++p) position[static_cast<size_t>(tour[static_cast<size_t>(p)])] = p;
    };
    for (int p = 0; p < n; ++p) position[static_cast<size_t>(p)] = p;
    for (bool improved = true; improved;) {
        improved = false;
        for (int i = 0; i < n; ++i) {
            for (int direction : {1, -1}) {
                // Links a-b (b after a, or before it) and c-d the same way
                // round become a-c and b-d.
                const long long a = at(i);
                const long long b = at(i + direction);
                for (int cc : near[static_cast<size_t>(a)]) {
                    const int j = position[static_cast<size_t>(cc)];
                    const long long d = at(j + direction);
                    if (cc == b || d == a) continue;
                    const double gain = c.distance(a, b) + c.distance(cc, d) - c.distance(a, cc) - c.distance(b, d);
                    if (gain <= 1e-9) continue;
                    // The section between the two links, reversed.
                    int from = direction == 1 ? i : j;
                    int to = direction == 1 ? j : i;
                    if (direction == -1) {
                        from = (from + n - 1) % n;
                        to = (to + n - 1) % n;
                    }
                    if (from > to) std::swap(from, to);
                    reverse(from, to);
                    improved = true;
                    break;
                }
            }
        }
    }
    return tour;
}

// The open form and the cyclic one reach the same quality: the cyclic sum is
// as incremental as the open one.
class ThousandCityTourTest : public ListSolveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThousandCityTourTest, EndsWithinThreePercentOfATwoOptWithNeighbourListsOptimum) {
    const Cities cities(1000, 77);
    EuclideanTour t(cities, GetParam());
    for (long long v = 0; v < 1000; ++v) qz_collection_add(t.s, t.tour, v);
    t.solve(kThousandCityIterations);
    expectNoReport();
    const std::vector<long long> found = t.content(t.tour);
    std::vector<long long> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 1000u);
    for (size_t k = 0; k < sorted.size(); ++k) ASSERT_EQ(sorted[k], static_cast<long long>(k));
    const double length = cities.length(found);
    const double reference = cities.length(twoOptWithNeighbours(cities));
    EXPECT_LE(length, 1.03 * reference) << "2-opt with neighbour lists " << reference;
    EXPECT_NEAR(qz_expr_get_double_value(t.s, qz_get_objective(t.s, 0)), length, 1e-6 * length);
}

// From a random tour the links the walk evaluates are random: learnt from
// them alone, the neighbour tables of 10,000 cities held 2.5% of true 5
// nearest neighbours after 300,000 iterations. Warmed up by probing the
// distance at their first use, they hold most of them from the first
// iteration on, checked here against the neighbours computed by brute force.
TEST_F(ListSolveTest, TheNeighbourTablesHoldNearNeighboursFromTheFirstDraw) {
    const int n = 2000;
    const Cities cities(n, 91);
    EuclideanTour t(cities, true);
    for (long long v = 0; v < n; ++v) qz_collection_add(t.s, t.tour, v);
    t.solve(10);
    expectNoReport();
    ListMoveStructure& structure = *t.s->threadEnv(0).listMoveStructure;
    ASSERT_EQ(structure.doubleNeighbours.size(), 1u);
    const NearestNeighbors<double>& learner = *structure.doubleNeighbours[0];
    ASSERT_TRUE(learner.warmedUp());
    uint64_t entries = 0;
    uint64_t amongTen = 0;
    for (int a = 0; a < n; ++a) {
        std::vector<std::pair<double, int>> byDistance;
        for (int b = 0; b < n; ++b)
            if (b != a) byDistance.push_back({cities.distance(a, b), b});
        std::partial_sort(byDistance.begin(), byDistance.begin() + 10, byDistance.end());
        for (bool successors : {true, false}) {
            for (const auto& e : successors ? learner.successorsOf(a) : learner.predecessorsOf(a)) {
                ++entries;
                for (int k = 0; k < 10; ++k) amongTen += byDistance[k].second == static_cast<int>(e.element) ? 1 : 0;
                // The stored cost is the distance the model computes.
                EXPECT_NEAR(e.cost, cities.distance(a, e.element), 1e-6 * e.cost);
            }
        }
    }
    EXPECT_EQ(entries, 2u * n * learner.limit());
    EXPECT_GE(static_cast<double>(amongTen), 0.6 * static_cast<double>(entries)) << "of " << entries;
}

INSTANTIATE_TEST_SUITE_P(Forms, ThousandCityTourTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cyclic" : "Open"; });

// --- Groups ---

TEST_F(ListSolveTest, ABrokenPartitionIsRepaired) {
    Model m;
    const auto [a, b] = m.partitionedPair();
    for (long long v : {0, 2, 1}) qz_collection_add(m.s, a, v);
    for (long long v : {3, 2}) qz_collection_add(m.s, b, v);
    m.solve(2000, 3);
    expectNoReport();
    std::vector<long long> all = m.content(a);
    const std::vector<long long> second = m.content(b);
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<long long>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
}

// --- Pool tables ---

bool isListMove(const std::string& name) {
    return name.find("MoveList") != std::string::npos || name.find("InterList") != std::string::npos;
}

std::vector<std::string> listMoves(const std::vector<std::string>& pool) {
    std::vector<std::string> out;
    for (const std::string& name : pool)
        if (isListMove(name)) out.push_back(name);
    return out;
}

// The segment swaps and insertions inside one list, for one length range.
std::vector<std::string> segmentMoves(const std::string& b) {
    std::vector<std::string> out;
    for (const char* text : {"MoveListSwap=__", "MoveListSwap=M_", "MoveListSwap=MM", "MoveListSwap=C__",
                             "MoveListSwap=CM_", "MoveListSwap=C_M", "MoveListSwap__", "MoveListSwapM_",
                             "MoveListSwap_M", "MoveListSwapMM", "MoveListInsertR", "MoveListInsertRM",
                             "MoveListInsertL", "MoveListInsertLM"})
        out.push_back(b + "-" + text);
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<std::string> kAddRemove = {"MoveListAdd",     "MoveListAddH",     "MoveListAddT",
                                             "MoveListRemove1", "MoveListRemove1T", "MoveListRemove1H"};
const std::vector<std::string> kReplace = {"MoveListReplace11", "MoveListReplace21", "MoveListReplace12"};
const std::vector<std::string> kIntra = {"MoveListShuffle12", "MoveListShuffle8", "MoveListReverse", "MoveListSwap11",
                                         "MoveListSwap11_10", "MoveListInsertR1", "MoveListInsertL1"};

TEST_F(ListSolveTest, OneFreeListGetsFortyFourListMovesAndThirtySevenWithoutIntraListMoves) {
    for (const bool intra : {true, false}) {
        Model m;
        const int l = m.list(10);
        qz_add_objective(m.s, m.make(QZ_OP_COUNT, {l}), QZ_OBJECTIVE_MAXIMIZE);
        qz_close(m.s);
        qz_set_advanced_param(m.s, "intraListMovesEnabled", intra ? 1 : 0);
        m.solve(10);
        expectNoReport();
        const std::vector<std::string> expected =
            concat({segmentMoves("4"), segmentMoves("8"), kAddRemove, kReplace, intra ? kIntra : std::vector<std::string>{}});
        EXPECT_EQ(m.pool(), expected);
        EXPECT_EQ(listMoves(m.pool()).size(), intra ? 44u : 37u);
    }
}

TEST_F(ListSolveTest, EachSegmentMoveTakesTheSegmentsItsNameSpells) {
    // "=": equal lengths; "C": the second segment right after the first;
    // "M"/"_": the first, then the second segment mirrored or not; the head
    // segment of a non-contiguous swap lies within b of its free room's start;
    // "Insert": a segment moved to an insertion point on its right ("R") or
    // left ("L"), mirrored with "M".
    enum Kind { Seg, Point };
    struct Side {
        Kind kind;
        uint32_t anchor;
        bool mirrored;
        bool offsetB;
    };
    struct Row {
        const char* name;
        Side first, second;
        bool sameLength;
    };
    const Side r{Seg, kAnchorAnywhere, false, false}, rm{Seg, kAnchorAnywhere, true, false};
    const Side h{Seg, kAnchorHead, false, false}, hm{Seg, kAnchorHead, true, false};
    const Side hb{Seg, kAnchorHead, false, true}, hbm{Seg, kAnchorHead, true, true};
    const Side point{Point, kAnchorAnywhere, false, false};
    const Row rows[] = {
        {"MoveListSwap=__", r, r, true},       {"MoveListSwap=M_", rm, r, true},    {"MoveListSwap=MM", rm, rm, true},
        {"MoveListSwap=C__", r, h, true},      {"MoveListSwap=CM_", rm, h, true},   {"MoveListSwap=C_M", r, hm, true},
        {"MoveListSwap__", r, hb, false},      {"MoveListSwapM_", rm, hb, false},   {"MoveListSwap_M", r, hbm, false},
        {"MoveListSwapMM", rm, hbm, false},    {"MoveListInsertR", r, point, false}, {"MoveListInsertRM", rm, point, false},
        {"MoveListInsertL", point, r, false},  {"MoveListInsertLM", point, rm, false},
    };
    Model m;
    const int l = m.list(10);
    qz_add_objective(m.s, m.make(QZ_OP_COUNT, {l}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(m.s);
    m.solve(10);
    expectNoReport();
    for (const auto& [a, b] : {std::pair<uint32_t, uint32_t>{2, 4}, {5, 8}}) {
        for (const Row& row : rows) {
            const std::string name = std::to_string(b) + "-" + row.name;
            const MoveListSwap* move = nullptr;
            for (const auto& candidate : m.s->threadEnv(0).heuristic->movePool->moves()) {
                if (candidate->name() == name) move = dynamic_cast<const MoveListSwap*>(candidate.get());
            }
            ASSERT_NE(move, nullptr) << name;
            EXPECT_EQ(move->sameLength, row.sameLength) << name;
            const Side sides[2] = {row.first, row.second};
            for (int k = 0; k < 2; ++k) {
                const SegmentSpec& spec = move->specs[k];
                const Side& side = sides[k];
                SCOPED_TRACE(name + (k == 0 ? ", first segment" : ", second segment"));
                EXPECT_EQ(spec.minLength, side.kind == Point ? 0u : a);
                EXPECT_EQ(spec.maxLength, side.kind == Point ? 0u : b);
                EXPECT_EQ(spec.anchor, side.anchor);
                EXPECT_EQ(spec.reversed, side.mirrored);
                EXPECT_EQ(spec.maxOffset, side.offsetB ? b : 0u);
            }
        }
    }
}

TEST_F(ListSolveTest, TwoListsUnderAPartitionGetTheInterListMovesAndNoAddRemoveOrReplace) {
    Model m;
    m.partitionedPair();
    m.solve(10);
    expectNoReport();
    const std::vector<std::string> pool = m.pool();
    auto count = [&pool](const std::string& name) { return std::count(pool.begin(), pool.end(), name); };
    EXPECT_EQ(pool.size(), 2 * (8 + 17 + 13 + 14) + 4 + kIntra.size());
    for (const char* name : {"MoveInterListRelocate1", "moveInterListSwap11", "MoveInterListSwap12_",
                             "MoveInterListSwap12M", "4-MoveInterListRelocateTH", "8-MoveInterListSwapHT_M",
                             "8-MoveInterListSwap=TTMM", "4-MoveListSwapMM"})
        EXPECT_EQ(count(name), 1) << name;
    EXPECT_EQ(count("4-MoveInterListSwap=HT__"), 0);
    for (const std::string& name : concat({kAddRemove, kReplace, {"MoveListDisjReplace"}})) EXPECT_EQ(count(name), 0) << name;
    // The segment moves of lengths 2 to 4 come first.
    EXPECT_EQ(pool.front(), "4-MoveInterListRelocateTH");
}

TEST_F(ListSolveTest, ADisjointConstraintAloneEnablesTheDisjointReplacement) {
    Model m;
    const int a = m.list(6);
    const int b = m.list(6);
    m.constraint(m.make(QZ_OP_DISJOINT, {a, b}));
    m.constraint(m.make(QZ_OP_EQ, {m.make(QZ_OP_COUNT, {a}), m.ic(6)}));
    qz_add_objective(m.s, m.make(QZ_OP_COUNT, {b}), QZ_OBJECTIVE_MINIMIZE);
    qz_close(m.s);
    m.solve(10);
    expectNoReport();
    const std::vector<std::string> pool = m.pool();
    EXPECT_EQ(std::count(pool.begin(), pool.end(), "MoveListDisjReplace"), 1);
    EXPECT_EQ(std::count(pool.begin(), pool.end(), "MoveInterListRelocate1"), 1);
}

}  // namespace
}  // namespace tarvek
