// Random walks of the exchange, increase-in-sum, mortgage, clique and
// propagation moves over generated linear models (equalities and
// inequalities over weighted sums of floats and booleans, coefficients of
// both signs, comparisons between decisions and through products), checking
// after every attempt what each move promises and that the state and the
// working objects are left clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "moves/FloatSumRepair.h"
#include "moves/MoveFloatClique.h"
#include "moves/MoveFloatExchange.h"
#include "moves/MoveFloatPropagation.h"
#include "moves/PropagationMoveEngine.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A random linear model, committed at a point that satisfies it: floats with
// bounds around 0, booleans, sums compared with constants (the sums' bounds
// set as bound inference would), comparisons between two floats and through
// a one-operand product, a linear objective.
struct LinearModel {
    SearchState s;
    // Node numbers of the eight constrained floats. Their position matches the first eight entries
    // of the constructor's reference point, and the three booleans follow them there.
    std::vector<uint32_t> floats;
    std::vector<uint32_t> bools;
    // Holds all nine constraints of the model: six over sums, two between pairs of floats and one
    // through a product.
    std::vector<uint32_t> comparisons;
    std::vector<uint32_t> sums;
    // Floats that only the objective reads (upper levels), when asked for.
    std::vector<uint32_t> upper;
    // Members are destroyed in reverse order of declaration, so the moves go before the repair and
    // engine whose raw pointers they were given, and the search state goes last.
    std::unique_ptr<FloatSumRepair> repair;
    std::unique_ptr<PropagationMoveEngine> engine;
    std::vector<std::unique_ptr<Move>> moves;

    // Draws a reference point first and derives every constant from it, so each comparison holds
    // there by construction. The values are set only after build, and the moves are created once
    // that point is committed.
    LinearModel(uint32_t seed, bool withUpperLevel) : s(seed) {
        auto& m = s.b;
        // The generator state is advanced by each draw, so a seed yields the same model every time
        // as long as the order of draws is kept.
        uint32_t r = seed * 7919u + 13u;
        auto below = [&](uint32_t n) { return randomBelow(r, n); };
        std::vector<double> point;  // reference value of every float, then boolean
        for (int k = 0; k < 8; ++k) {
            // The lower bound is one of -3 to 0 and the upper one of 1 to 6, so no range is empty
            // or a single point.
            const double lo = -static_cast<double>(below(4)), hi = 1.0 + below(6);
            floats.push_back(m.floatDecision(lo, hi));
            // The fraction runs from 0 to 0.999, which keeps the point inside its bounds: bounds
            // -3 and 6 with a draw of 500 give 1.5.
            point.push_back(lo + (hi - lo) * (below(1000) / 1000.0));
        }
        for (int k = 0; k < 3; ++k) {
            bools.push_back(m.boolDecision());
            point.push_back(below(2));
        }
        // Same order as the reference point, so one index p selects both a decision and its value.
        std::vector<uint32_t> decisions = floats;
        decisions.insert(decisions.end(), bools.begin(), bools.end());
        const double weights[] = {-3, -2, -1, -0.5, 0.5, 1, 2, 3};
        for (int k = 0; k < 6; ++k) {
            // 2 to 5 distinct operands, the first a float.
            std::vector<size_t> picks = {below(8)};
            // At most 5 of the 11 decisions are wanted, so redrawing duplicates below can always
            // finish.
            const uint32_t size = 2 + below(4);
            while (picks.size() < size) {
                const size_t p = below(11);
                if (std::find(picks.begin(), picks.end(), p) == picks.end()) picks.push_back(p);
            }
            std::vector<uint32_t> operands;
            std::vector<int64_t> words;
            double value = 0;
            const bool weighted = below(2) == 1;
            for (size_t p : picks) {
                const double c = weighted ? weights[below(8)] : 1.0;
                operands.push_back(decisions[p]);
                words.push_back(doubleToWord(c));
                value += c * point[p];
            }
            // A plain sum carries no coefficients, only the closing 0.0 word; a weighted one
            // carries a coefficient per operand in operand order, then that word.
            if (!weighted) words.clear();
            words.push_back(doubleToWord(0.0));
            const uint32_t sum = m.node(weighted ? kindDoubleScalarSum : kindDoubleSum, operands, words);
            sums.push_back(sum);
            const uint32_t kind = below(3);
            // Slack is 0, 0.5, 1 or 1.5. With a sum of 4 at the reference point and slack 1.5, the
            // constraint is sum <= 5.5; with slack 0 the inequality starts out tight.
            const double slack = 0.5 * below(4);
            if (kind == 0) {
                comparisons.push_back(m.binary(kindDoubleEq, sum, m.doubleConstant(value)));
                // The bounds must agree with the comparison just built: both ends equal for an
                // equality, one infinite end for an inequality.
                s.bounds.emplace_back(sum, doubleToWord(value), doubleToWord(value));
            } else if (kind == 1) {
                comparisons.push_back(m.binary(kindDoubleLeq, sum, m.doubleConstant(value + slack)));
                s.bounds.emplace_back(sum, doubleToWord(-kInfinity), doubleToWord(value + slack));
            } else {
                comparisons.push_back(m.binary(kindDoubleGeq, sum, m.doubleConstant(value - slack)));
                s.bounds.emplace_back(sum, doubleToWord(value - slack), doubleToWord(kInfinity));
            }
        }
        for (int k = 0; k < 2; ++k) {
            // The offset from a is 1 to 7 modulo 8, so b always differs from a: a = 6 with a draw
            // of 3 gives 10 % 8 = 2.
            const size_t a = below(8), b = (a + 1 + below(7)) % 8;
            // The smaller value goes on the left, so the comparison holds at the reference point
            // whichever float was drawn first.
            const bool ordered = point[a] <= point[b];
            comparisons.push_back(m.binary(kindDoubleLeq, floats[ordered ? a : b], floats[ordered ? b : a]));
        }
        const size_t c = below(8);
        const double factor = below(2) ? 2.0 : -2.0;
        const uint32_t product = m.node(kindDoubleProduct, {floats[c]}, {doubleToWord(factor)});
        // Leaves the float 0.25 of room on one side. At 1.5, factor 2 requires at least 1.25,
        // while factor -2 gives -2x >= -3.5 and so requires at most 1.75.
        comparisons.push_back(m.binary(kindDoubleGeq, product, m.doubleConstant(factor * point[c] - 0.5)));
        for (uint32_t comparison : comparisons) m.constraint(comparison);
        std::vector<uint32_t> terms = floats;
        std::vector<int64_t> costs;
        for (size_t k = 0; k < floats.size(); ++k) costs.push_back(doubleToWord(weights[below(8)]));
        if (withUpperLevel) {
            for (int k = 0; k < 100; ++k) upper.push_back(m.floatDecision(0.0, 1.0));
            terms.insert(terms.end(), upper.begin(), upper.end());
            // Keeps the eight random costs and gives each added float a cost of 1, so that costs
            // and terms stay aligned before the closing word.
            costs.resize(terms.size(), doubleToWord(1.0));
        }
        costs.push_back(doubleToWord(0.0));
        m.objective(m.node(kindDoubleScalarSum, terms, costs));
        s.build(0, withUpperLevel);
        for (size_t k = 0; k < decisions.size(); ++k) {
            const bool isFloat = k < floats.size();
            // Floats are stored as the word encoding of a double, booleans as the plain integer 0
            // or 1.
            s.dag->setDecisionValue(decisions[k], isFloat ? doubleToWord(point[k]) : static_cast<int64_t>(point[k]));
        }
        s.dag->commit();

        repair = std::make_unique<FloatSumRepair>(s.structure.get());
        engine = std::make_unique<PropagationMoveEngine>(s.structure.get());
        // The order matters to the tests: indices 0 and 1 are the moves expected to keep a sum, 2
        // to 5 are the non-strict variants and 6 to 9 the strict ones.
        moves.push_back(std::make_unique<MoveFloatExchange>(30, s.structure.get()));
        moves.push_back(std::make_unique<MoveFloatIncreaseInSum>(30, s.structure.get()));
        for (bool strict : {false, true}) {
            moves.push_back(std::make_unique<MoveFloatMortage>(30, strict, repair.get()));
            moves.push_back(std::make_unique<MoveFloatClique>(30, strict, repair.get()));
            moves.push_back(std::make_unique<MoveFloatPropagation>(30, strict, engine.get()));
            moves.push_back(std::make_unique<MoveFloatPropagation2>(30, strict, engine.get()));
        }
    }

    // How far comparison c is violated (at most 0 when it holds).
    double violation(uint32_t c, bool tentative) const {
        // The result is signed for inequalities: 3 <= 5 gives -2, while 3 >= 5 gives 2. An
        // equality gives the absolute gap, so it is never negative.
        const Dag& dag = *s.dag;
        const uint32_t a = dag.operand(c, 0), b = dag.operand(c, 1);
        const double u = tentative ? dag.doubleTValue(a) : dag.doubleValue(a);
        const double w = tentative ? dag.doubleTValue(b) : dag.doubleValue(b);
        switch (dag.graph().kind[c]) {
            case kindDoubleLeq:
                return u - w;
            case kindDoubleGeq:
                return w - u;
            default:
                return std::fabs(u - w);
        }
    }
    bool allInBounds() const {
        const Dag& dag = *s.dag;
        for (uint32_t d : floats) {
            const double v = dag.doubleTValue(d);
            // Written as a negated conjunction so that a NaN also counts as out of bounds. There
            // is no tolerance.
            if (!(v >= dag.lowerBoundAsDouble(d) && v <= dag.upperBoundAsDouble(d))) return false;
        }
        return true;
    }
    // Whether some constrained float sum over every changed decision keeps its value.
    bool someSumKept() const {
        const Dag& dag = *s.dag;
        const std::vector<uint32_t>& changed = dag.propagation().changedDecisions();
        for (uint32_t sum : sums) {
            const auto operands = dag.graph().operandsOf(sum);
            bool holdsAll = true;
            // With no changed decision this stays true for every sum, and the value test alone
            // decides.
            for (uint32_t d : changed) holdsAll = holdsAll && std::find(operands.begin(), operands.end(), d) != operands.end();
            const double v = dag.doubleValue(sum);
            // The tolerance is relative with a floor: 5e-7 for a sum of 500, 1e-9 for a sum of
            // 0.2.
            if (holdsAll && std::fabs(dag.doubleTValue(sum) - v) <= 1e-9 * std::max(1.0, std::fabs(v))) return true;
        }
        return false;
    }
};

TEST(FloatSumMovesWalkTest, EveryAttemptKeepsItsPromiseAndLeavesTheEnginesEmpty) {
    // One counter per move, matching the ten moves each model creates. The 6000 attempts give each
    // about 600 tries.
    std::vector<uint32_t> built(10, 0);
    std::vector<std::string> names;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        LinearModel model(seed, false);
        uint32_t walkSeed = seed;
        for (uint32_t step = 0; step < 500; ++step) {
            const uint32_t k = randomBelow(walkSeed, static_cast<uint32_t>(model.moves.size()));
            Move& move = *model.moves[k];
            const std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " +
                                      move.name() + " " + std::to_string(k);
            std::vector<double> before;
            // Taken from the current values before the move runs, because the walk may stand at a
            // point where some comparisons are already violated.
            for (uint32_t c : model.comparisons) before.push_back(model.violation(c, false));
            MoveOutcome outcome = MoveOutcome::Infeasible;
            if (move.perform()) {
                ++built[k];
                ASSERT_TRUE(model.allInBounds()) << label;
                if (move.propagateAll()) {
                    // The outcome is drawn rather than computed from the objective or the
                    // violations, so recording is exercised whatever the quality of the move.
                    outcome = static_cast<MoveOutcome>(randomBelow(walkSeed, 4));
                    if (k < 2) {
                        EXPECT_TRUE(model.someSumKept()) << label;
                    }
                    if (move.name().starts_with("MoveFloatPropagation")) {
                        // No comparison that held is broken.
                        for (size_t c = 0; c < model.comparisons.size(); ++c) {
                            // Held means within 1e-7 before, while up to 1e-6 is accepted after,
                            // so rounding is not taken for a break: 5e-8 growing to 8e-7 passes,
                            // growing to 2e-6 fails.
                            if (before[c] > 1e-7) continue;
                            EXPECT_LE(model.violation(model.comparisons[c], true), 1e-6) << label << " comparison " << c;
                        }
                    }
                }
            }
            // Recorded on every path, including a failed perform or propagation, which count as
            // Infeasible. The emptiness and consistency checks below rely on this having run.
            move.recordOutcome(outcome);
            ASSERT_TRUE(model.repair->empty()) << label;
            ASSERT_TRUE(model.engine->empty()) << label;
            ASSERT_TRUE(model.s.consistent(label));
        }
        // Every model creates its moves in the same order, so the names from the first one serve
        // all seeds.
        if (names.empty())
            for (const auto& move : model.moves) names.push_back(move->name());
    }
    // Every move built changes on these models (strict propagation, which
    // must repair every comparison it moves, least often).
    for (size_t k = 0; k < built.size(); ++k) EXPECT_GT(built[k], 5u) << names[k] << " " << k;
}

// Restricted to level 0, no move changes a float that only the objective
// (level 1) reads, and the walk stays consistent.
TEST(FloatSumMovesWalkTest, DecisionsAboveTheRestrictedLevelNeverChange) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        LinearModel model(seed, true);
        Dag& dag = *model.s.dag;
        // Confirms the premise of the test: without a float at level 1, the limit of 0 would
        // exclude nothing here.
        ASSERT_EQ(dag.level(model.upper[0]), 1u);
        dag.propagation().setRestricted(true);
        dag.propagation().setLevelLimit(0);
        std::vector<int64_t> values;
        // Kept as raw words, so the comparison after the walk is exact, with no tolerance.
        for (uint32_t d : model.upper) values.push_back(dag.value(d));
        const std::vector<uint32_t> built = model.s.walk(model.moves, seed, 400, "restricted", 0);
        for (size_t k = 0; k < model.upper.size(); ++k) EXPECT_EQ(dag.value(model.upper[k]), values[k]);
        uint32_t total = 0;
        for (uint32_t b : built) total += b;
        // Guards against passing trivially, since the values would also stay unchanged if hardly
        // any move were built. The total is over all moves, not per move.
        EXPECT_GT(total, 50u);
        EXPECT_TRUE(model.repair->empty() && model.engine->empty());
    }
}

}  // namespace
}  // namespace tarvek
