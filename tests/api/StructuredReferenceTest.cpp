// The references of the structured benchmark models, each checked against an
// enumeration on instances small enough to enumerate: the Hungarian method
// against every permutation, first-fit-decreasing and the continuous bound
// against the fewest bins found by trying every assignment of items to bins,
// the clique bound and the planted colouring against the chromatic number
// found by trying every colouring, and the two-stage optimum of the LP/MIP
// solver against every assignment of customers to sites.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "ApiTestSupport.h"
#include "../support/StructuredModels.h"

namespace tarvek {
namespace {

using testing::AssignmentInstance;
using testing::BinPackingBooleans;
using testing::LexicographicSites;
using testing::PlantedColouring;

class StructuredReferenceTest : public ApiTest {};

TEST_F(StructuredReferenceTest, HungarianMethodMatchesEveryPermutation) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const auto a = AssignmentInstance::generate(seed, 7);
        std::vector<int> p(7);
        std::iota(p.begin(), p.end(), 0);
        long long best = std::numeric_limits<long long>::max();
        do {
            long long total = 0;
            for (int i = 0; i < 7; ++i) total += a.cost[i][p[i]];
            best = std::min(best, total);
        } while (std::next_permutation(p.begin(), p.end()));
        EXPECT_EQ(a.optimum(), best) << "seed " << seed;
    }
}

// The fewest bins of capacity `capacity` holding every item, by depth-first
// search over the bin of each item (items by decreasing size, a new bin
// opened only as the next one).
int fewestBins(std::vector<long long> weights, long long capacity) {
    std::sort(weights.begin(), weights.end(), std::greater<>());
    int best = static_cast<int>(weights.size());
    std::vector<long long> load;
    std::function<void(size_t)> place = [&](size_t i) {
        if (static_cast<int>(load.size()) >= best) return;
        if (i == weights.size()) {
            best = static_cast<int>(load.size());
            return;
        }
        for (size_t b = 0; b < load.size(); ++b) {
            if (load[b] + weights[i] > capacity) continue;
            load[b] += weights[i];
            place(i + 1);
            load[b] -= weights[i];
        }
        load.push_back(weights[i]);
        place(i + 1);
        load.pop_back();
    };
    place(0);
    return best;
}

TEST_F(StructuredReferenceTest, BinPackingBoundsEncloseTheFewestBins) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const auto p = BinPackingBooleans::generate(seed, 12);
        const int optimum = fewestBins(p.weights, p.capacity);
        EXPECT_LE(p.continuousBound(), optimum) << "seed " << seed;
        EXPECT_GE(p.firstFitDecreasing(), optimum) << "seed " << seed;
        EXPECT_GE(p.firstFit(p.weights), optimum) << "seed " << seed;
        // The model offers enough bins for first fit's packing.
        EXPECT_GE(p.bins, p.firstFit(p.weights)) << "seed " << seed;
    }
}

// Whether the graph has a proper colouring with k colours (backtracking).
bool colourable(const PlantedColouring& g, int k) {
    std::vector<std::vector<int>> neighbours(static_cast<size_t>(g.vertices));
    for (auto [u, v] : g.edges) {
        neighbours[u].push_back(v);
        neighbours[v].push_back(u);
    }
    std::vector<int> colour(static_cast<size_t>(g.vertices), -1);
    std::function<bool(int, int)> assign = [&](int v, int used) {
        if (v == g.vertices) return true;
        for (int c = 0; c < std::min(k, used + 1); ++c) {
            bool free = true;
            for (int w : neighbours[v]) free = free && colour[w] != c;
            if (!free) continue;
            colour[v] = c;
            if (assign(v + 1, std::max(used, c + 1))) return true;
            colour[v] = -1;
        }
        return false;
    };
    return assign(0, 0);
}

TEST_F(StructuredReferenceTest, CliqueBoundAndPlantedColouringGiveTheChromaticNumber) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const auto g = PlantedColouring::generate(seed, 24, 4, 0.4, 8);
        EXPECT_EQ(g.cliqueBound(), 4) << "seed " << seed;
        EXPECT_TRUE(colourable(g, 4)) << "seed " << seed;
        EXPECT_FALSE(colourable(g, 3)) << "seed " << seed;
        EXPECT_GE(g.greedyColours(), 4) << "seed " << seed;
    }
}

TEST_F(StructuredReferenceTest, TwoStageOptimumMatchesEveryAssignment) {
    int needingTwoSites = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const auto f = LexicographicSites::generate(seed, 4, 10);
        // Every assignment of the 10 customers to the 4 sites: fewest sites
        // opened, then the shortest total distance.
        long long bestSites = std::numeric_limits<long long>::max(), bestDistance = 0;
        std::vector<int> site(10, 0);
        for (int code = 0; code < (1 << 20); ++code) {
            for (int c = 0, x = code; c < 10; ++c, x /= 4) site[c] = x % 4;
            std::vector<long long> load(4, 0);
            long long distance = 0;
            for (int c = 0; c < 10; ++c) {
                load[site[c]] += f.demand[c];
                distance += f.distance[c][site[c]];
            }
            bool fits = true;
            long long open = 0;
            for (int k = 0; k < 4; ++k) {
                fits = fits && load[k] <= f.capacity[k];
                open += load[k] > 0;
            }
            if (!fits) continue;
            if (open < bestSites || (open == bestSites && distance < bestDistance)) {
                bestSites = open;
                bestDistance = distance;
            }
        }
        const auto reference = f.twoStageOptimum();
        expectNoReport();
        EXPECT_TRUE(reference.proved) << "seed " << seed;
        EXPECT_EQ(reference.sites, bestSites) << "seed " << seed;
        EXPECT_EQ(reference.distance, bestDistance) << "seed " << seed;
        needingTwoSites += bestSites >= 2;
    }
    // The first stage is not always a single site.
    EXPECT_GE(needingTwoSites, 1);
}

}  // namespace
}  // namespace tarvek
