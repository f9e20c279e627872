#pragma once

// Four models written the way a user writes them through the flat interface,
// each generated from a seed, with a reference computed independently of the
// search: an assignment (booleans, an exactly-one sum per row and column, a
// linear cost) against the Hungarian method; a bin packing with one boolean
// per item and bin and the bins used counted through "or", against first fit,
// first-fit-decreasing and the continuous bound; a graph colouring with one
// boolean per vertex and colour on a graph with a planted colouring, against
// a clique bound; and a capacitated facility location with two objectives
// (fewest sites, then total distance; every site serves a limited number of
// customers), against the two-stage optimum of the LP/MIP solver. Shared by the solve tests and the benchmark program.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "Hungarian.h"
#include "api/qzapi.h"

namespace tarvek::testing {

// A fixed linear congruential generator: the same models on every machine.
struct ModelRandom {
    uint32_t state;
    explicit ModelRandom(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Uniform in [lo, hi].
    long long between(long long lo, long long hi) {
        return lo + static_cast<long long>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    double unit() { return static_cast<double>(next()) / 16777216.0; }
};

inline int flatExpression(BSolver* s, QzOperator op, const std::vector<int>& operands) {
    const int e = qz_create_expression(s, op);
    for (int o : operands) qz_expr_add_operand(s, e, o);
    return e;
}

inline int flatConstant(BSolver* s, long long v) { return qz_create_int_constant(s, v); }

// ---- Assignment ----

struct AssignmentInstance {
    std::vector<std::vector<long long>> cost;

    static AssignmentInstance generate(uint32_t seed, int n = 40) {
        AssignmentInstance a;
        ModelRandom r(seed);
        a.cost.assign(static_cast<size_t>(n), std::vector<long long>(static_cast<size_t>(n)));
        for (auto& row : a.cost)
            for (long long& c : row) c = r.between(1, 100);
        return a;
    }
    int size() const { return static_cast<int>(cost.size()); }

    // The cheapest assignment, by the Hungarian method.
    long long optimum() const { return hungarianAssignment(cost); }

    // x[i][j] in an open solver; returns the objective's expression.
    int build(BSolver* s, std::vector<std::vector<int>>& x) const {
        const int n = size();
        x.assign(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n)));
        for (auto& row : x)
            for (int& e : row) e = qz_create_expression(s, QZ_OP_BOOL);
        for (int i = 0; i < n; ++i)
            qz_add_constraint(s, flatExpression(s, QZ_OP_EQ, {flatExpression(s, QZ_OP_SUM, x[i]), flatConstant(s, 1)}));
        for (int j = 0; j < n; ++j) {
            std::vector<int> column;
            for (int i = 0; i < n; ++i) column.push_back(x[i][j]);
            qz_add_constraint(s, flatExpression(s, QZ_OP_EQ, {flatExpression(s, QZ_OP_SUM, column), flatConstant(s, 1)}));
        }
        std::vector<int> terms;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) terms.push_back(flatExpression(s, QZ_OP_PROD, {flatConstant(s, cost[i][j]), x[i][j]}));
        const int objective = flatExpression(s, QZ_OP_SUM, terms);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        return objective;
    }
};

// ---- Bin packing ----

struct BinPackingBooleans {
    std::vector<long long> weights;
    long long capacity = 150;
    int bins = 0;  // bins offered to the model

    // Item sizes uniform in [20, 100], capacity 150 (Falkenauer's uniform class).
    static BinPackingBooleans generate(uint32_t seed, int items = 120) {
        BinPackingBooleans p;
        ModelRandom r(seed);
        for (int i = 0; i < items; ++i) p.weights.push_back(r.between(20, 100));
        p.bins = (p.firstFit(p.weights) * 5 + 3) / 4;
        return p;
    }
    int items() const { return static_cast<int>(weights.size()); }

    int firstFit(const std::vector<long long>& order) const {
        std::vector<long long> load;
        for (long long w : order) {
            auto it = std::find_if(load.begin(), load.end(), [&](long long l) { return l + w <= capacity; });
            if (it == load.end()) load.push_back(w);
            else *it += w;
        }
        return static_cast<int>(load.size());
    }
    int firstFitDecreasing() const {
        std::vector<long long> sorted = weights;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        return firstFit(sorted);
    }
    // The continuous bound: the total size over the capacity, rounded up.
    int continuousBound() const {
        const long long total = std::accumulate(weights.begin(), weights.end(), 0LL);
        return static_cast<int>((total + capacity - 1) / capacity);
    }

    // x[i][b] in an open solver; returns the objective (bins used).
    int build(BSolver* s, std::vector<std::vector<int>>& x) const {
        x.assign(static_cast<size_t>(items()), std::vector<int>(static_cast<size_t>(bins)));
        for (auto& row : x)
            for (int& e : row) e = qz_create_expression(s, QZ_OP_BOOL);
        for (int i = 0; i < items(); ++i)
            qz_add_constraint(s, flatExpression(s, QZ_OP_EQ, {flatExpression(s, QZ_OP_SUM, x[i]), flatConstant(s, 1)}));
        std::vector<int> used;
        for (int b = 0; b < bins; ++b) {
            std::vector<int> terms, members;
            for (int i = 0; i < items(); ++i) {
                terms.push_back(flatExpression(s, QZ_OP_PROD, {flatConstant(s, weights[i]), x[i][b]}));
                members.push_back(x[i][b]);
            }
            qz_add_constraint(s, flatExpression(s, QZ_OP_LEQ, {flatExpression(s, QZ_OP_SUM, terms), flatConstant(s, capacity)}));
            used.push_back(flatExpression(s, QZ_OP_OR, members));
        }
        const int objective = flatExpression(s, QZ_OP_SUM, used);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        return objective;
    }
};

// ---- Graph colouring ----

struct PlantedColouring {
    int vertices = 0;
    int planted = 0;  // colours of the planted colouring
    int colours = 0;  // colours offered to the model
    std::vector<std::pair<int, int>> edges;

    // The vertices fall into `planted` classes; an edge joins two vertices of
    // different classes with the given probability, and one vertex of every
    // class forms a clique, so the chromatic number is exactly `planted`.
    static PlantedColouring generate(uint32_t seed, int vertices = 450, int planted = 5, double density = 0.07,
                                     int colours = 20) {
        PlantedColouring g;
        g.vertices = vertices;
        g.planted = planted;
        g.colours = colours;
        ModelRandom r(seed);
        std::vector<int> cls(static_cast<size_t>(vertices));
        for (int v = 0; v < vertices; ++v) cls[v] = static_cast<int>(r.next() % static_cast<uint32_t>(planted));
        for (int k = 0; k < planted; ++k) cls[k] = k;
        for (int u = 0; u < vertices; ++u)
            for (int v = u + 1; v < vertices; ++v) {
                if (cls[u] == cls[v]) continue;
                if ((u < planted && v < planted) || r.unit() < density) g.edges.emplace_back(u, v);
            }
        return g;
    }

    // The largest clique found greedily from every vertex (neighbours taken
    // by decreasing degree) or planted: a lower bound on the colours.
    int cliqueBound() const {
        std::vector<std::vector<char>> adjacent(static_cast<size_t>(vertices), std::vector<char>(static_cast<size_t>(vertices), 0));
        std::vector<int> degree(static_cast<size_t>(vertices), 0);
        for (auto [u, v] : edges) {
            adjacent[u][v] = adjacent[v][u] = 1;
            ++degree[u];
            ++degree[v];
        }
        std::vector<int> order(static_cast<size_t>(vertices));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return degree[a] > degree[b] || (degree[a] == degree[b] && a < b); });
        int best = edges.empty() ? 1 : 2;
        // The planted vertices, checked to be a clique, seed the bound.
        bool plantedClique = true;
        for (int u = 0; u < planted && u < vertices; ++u)
            for (int v = u + 1; v < planted && v < vertices; ++v) plantedClique = plantedClique && adjacent[u][v];
        if (plantedClique) best = std::max(best, std::min(planted, vertices));
        for (int start = 0; start < vertices; ++start) {
            std::vector<int> clique = {start};
            for (int v : order) {
                if (!adjacent[start][v]) continue;
                if (std::all_of(clique.begin(), clique.end(), [&](int c) { return adjacent[c][v] != 0; })) clique.push_back(v);
            }
            best = std::max(best, static_cast<int>(clique.size()));
        }
        return best;
    }

    // The colours of a greedy colouring in vertex order.
    int greedyColours() const {
        std::vector<std::vector<int>> neighbours(static_cast<size_t>(vertices));
        for (auto [u, v] : edges) {
            neighbours[u].push_back(v);
            neighbours[v].push_back(u);
        }
        std::vector<int> colour(static_cast<size_t>(vertices), -1);
        int used = 0;
        for (int v = 0; v < vertices; ++v) {
            std::vector<char> taken(static_cast<size_t>(vertices) + 1, 0);
            for (int w : neighbours[v])
                if (colour[w] >= 0) taken[colour[w]] = 1;
            int c = 0;
            while (taken[c]) ++c;
            colour[v] = c;
            used = std::max(used, c + 1);
        }
        return used;
    }

    // x[v][c] in an open solver: every vertex one colour, the ends of an edge
    // never the same colour, the colours used (an "or" per colour, or with
    // `countedSums` a sum per colour tested > 0) minimised.
    int build(BSolver* s, std::vector<std::vector<int>>& x, bool countedSums = false) const {
        x.assign(static_cast<size_t>(vertices), std::vector<int>(static_cast<size_t>(colours)));
        for (auto& row : x)
            for (int& e : row) e = qz_create_expression(s, QZ_OP_BOOL);
        for (int v = 0; v < vertices; ++v)
            qz_add_constraint(s, flatExpression(s, QZ_OP_EQ, {flatExpression(s, QZ_OP_SUM, x[v]), flatConstant(s, 1)}));
        for (auto [u, v] : edges)
            for (int c = 0; c < colours; ++c)
                qz_add_constraint(s, flatExpression(s, QZ_OP_LEQ, {flatExpression(s, QZ_OP_SUM, {x[u][c], x[v][c]}), flatConstant(s, 1)}));
        std::vector<int> used;
        for (int c = 0; c < colours; ++c) {
            std::vector<int> members;
            for (int v = 0; v < vertices; ++v) members.push_back(x[v][c]);
            if (countedSums)
                used.push_back(flatExpression(s, QZ_OP_GT, {flatExpression(s, QZ_OP_SUM, members), flatConstant(s, 0)}));
            else
                used.push_back(flatExpression(s, QZ_OP_OR, members));
        }
        const int objective = flatExpression(s, QZ_OP_SUM, used);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        return objective;
    }
};

// ---- Facility location with two objectives ----

struct LexicographicSites {
    std::vector<long long> demand;     // per customer
    std::vector<long long> capacity;   // per site
    std::vector<std::vector<long long>> distance;  // [customer][site]

    static LexicographicSites generate(uint32_t seed, int sites = 15, int customers = 50, long long capacityLow = 4,
                                       long long capacityHigh = 12) {
        LexicographicSites f;
        ModelRandom r(seed);
        std::vector<std::pair<double, double>> sitePlace, customerPlace;
        for (int k = 0; k < sites; ++k) {
            sitePlace.emplace_back(100 * r.unit(), 100 * r.unit());
            f.capacity.push_back(r.between(capacityLow, capacityHigh));
        }
        for (int c = 0; c < customers; ++c) {
            customerPlace.emplace_back(100 * r.unit(), 100 * r.unit());
            f.demand.push_back(1);
        }
        for (int c = 0; c < customers; ++c) {
            f.distance.emplace_back();
            for (int k = 0; k < sites; ++k) {
                const double dx = customerPlace[c].first - sitePlace[k].first;
                const double dy = customerPlace[c].second - sitePlace[k].second;
                f.distance.back().push_back(std::lround(std::sqrt(dx * dx + dy * dy)));
            }
        }
        return f;
    }
    int sites() const { return static_cast<int>(capacity.size()); }
    int customers() const { return static_cast<int>(demand.size()); }

    struct Expressions {
        std::vector<int> open;
        std::vector<std::vector<int>> serve;  // [customer][site]
        int sitesUsed = -1;
        int totalDistance = -1;
    };

    // The model in an open solver. With both objectives, fewest sites first
    // and total distance second; with only the distance (a bound on the
    // sites given), the second stage of the two-stage reference. `linking`
    // adds serve <= open for every pair: redundant for the integer model, it
    // tightens the relaxation the LP/MIP solver works on.
    Expressions build(BSolver* s, bool bothObjectives, long long siteLimit = -1, bool linking = false) const {
        Expressions e;
        for (int k = 0; k < sites(); ++k) e.open.push_back(qz_create_expression(s, QZ_OP_BOOL));
        e.serve.assign(static_cast<size_t>(customers()), std::vector<int>(static_cast<size_t>(sites())));
        for (auto& row : e.serve)
            for (int& x : row) x = qz_create_expression(s, QZ_OP_BOOL);
        for (int c = 0; c < customers(); ++c)
            qz_add_constraint(s, flatExpression(s, QZ_OP_EQ, {flatExpression(s, QZ_OP_SUM, e.serve[c]), flatConstant(s, 1)}));
        for (int k = 0; k < sites(); ++k) {
            std::vector<int> load;
            for (int c = 0; c < customers(); ++c)
                load.push_back(flatExpression(s, QZ_OP_PROD, {flatConstant(s, demand[c]), e.serve[c][k]}));
            const int room = flatExpression(s, QZ_OP_PROD, {flatConstant(s, capacity[k]), e.open[k]});
            qz_add_constraint(s, flatExpression(s, QZ_OP_LEQ, {flatExpression(s, QZ_OP_SUM, load), room}));
            if (!linking) continue;
            for (int c = 0; c < customers(); ++c)
                qz_add_constraint(s, flatExpression(s, QZ_OP_LEQ, {e.serve[c][k], e.open[k]}));
        }
        e.sitesUsed = flatExpression(s, QZ_OP_SUM, e.open);
        std::vector<int> terms;
        for (int c = 0; c < customers(); ++c)
            for (int k = 0; k < sites(); ++k)
                terms.push_back(flatExpression(s, QZ_OP_PROD, {flatConstant(s, distance[c][k]), e.serve[c][k]}));
        e.totalDistance = flatExpression(s, QZ_OP_SUM, terms);
        if (bothObjectives) {
            qz_add_objective(s, e.sitesUsed, QZ_OBJECTIVE_MINIMIZE);
            qz_add_objective(s, e.totalDistance, QZ_OBJECTIVE_MINIMIZE);
        } else {
            if (siteLimit >= 0) qz_add_constraint(s, flatExpression(s, QZ_OP_LEQ, {e.sitesUsed, flatConstant(s, siteLimit)}));
            qz_add_objective(s, e.totalDistance, QZ_OBJECTIVE_MINIMIZE);
        }
        return e;
    }

    struct TwoStage {
        long long sites = -1;
        long long distance = -1;
        bool proved = false;
    };

    // The two-stage optimum by the LP/MIP solver ("global", the search only
    // beside it): fewest sites, then the shortest total distance with no more
    // sites. Each stage runs until the LP/MIP task proves its optimum.
    TwoStage twoStageOptimum() const {
        TwoStage t;
        t.proved = true;
        for (int stage = 0; stage < 2; ++stage) {
            BSolver* s = qz_create_solver();
            qz_set_verbosity(s, 0);
            qz_set_advanced_param(s, "global", 1);
            Expressions e;
            if (stage == 0) {
                e = build(s, false, -1, true);
                qz_remove_objective(s, 0);
                qz_add_objective(s, e.sitesUsed, QZ_OBJECTIVE_MINIMIZE);
            } else {
                e = build(s, false, t.sites, true);
            }
            qz_close(s);
            qz_set_nb_threads(s, 1);
            qz_add_phase(s);
            qz_solve(s);
            t.proved = t.proved && qz_get_solution_status(s) == QZ_STATUS_OPTIMAL;
            if (stage == 0) t.sites = qz_expr_get_int_value(s, e.sitesUsed);
            else t.distance = qz_expr_get_int_value(s, e.totalDistance);
            qz_delete_solver(s);
        }
        return t;
    }
};

}  // namespace tarvek::testing
