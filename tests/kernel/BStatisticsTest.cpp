/*
 * Checks the figures and texts that the statistics derive from a list of phases. The fixture owns
 * the list and builds the statistics over it while it is still empty; phases added later show up
 * in the next read, so the totals are not fixed at construction. Getters take a phase index, or -1
 * for the sum over the list. The report and the one-line summary print the same counters with
 * different rounding.
 */
#include "kernel/BStatistics.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

class BStatisticsTest : public ::testing::Test {
protected:
    // The phase number is the list size before the push, so it equals the index used to read the
    // phase. The returned reference survives later additions because the list holds pointers, but
    // not a clear of the list.
    BPhase& addPhase(int32_t seconds, int64_t iterations, int64_t moves, int64_t accepted, int64_t improving,
                     int64_t infeasible) {
        phases_.push_back(std::make_unique<BPhase>(nullptr, static_cast<int32_t>(phases_.size()), 0));
        BPhase& phase = *phases_.back();
        phase.runningTime = seconds;
        phase.nbIterations = iterations;
        phase.nbMoves = moves;
        phase.nbAcceptedMoves = accepted;
        phase.nbImprovingMoves = improving;
        phase.nbInfeasibleMoves = infeasible;
        return phase;
    }

    PhaseList phases_;
    // Built from phases_, so it has to stay declared after it: members are initialised in
    // declaration order.
    BStatistics stats_{phases_};
};

TEST_F(BStatisticsTest, NoPhaseReadsZero) {
    EXPECT_EQ(stats_.getRunningTime(-1), 0);
    EXPECT_EQ(stats_.getNbIterations(-1), 0);
    EXPECT_EQ(stats_.getNbMoves(-1), 0);
    EXPECT_EQ(stats_.getNbAcceptedMoves(-1), 0);
    EXPECT_EQ(stats_.getNbImprovingMoves(-1), 0);
    EXPECT_EQ(stats_.getNbRejectedMoves(-1), 0);
    EXPECT_EQ(stats_.getNbInfeasibleMoves(-1), 0);
    // With no moves the divisor would be zero; the percentages read 0.0 instead of NaN.
    EXPECT_EQ(stats_.getPercentAcceptedMoves(-1), 0.0);
    EXPECT_EQ(stats_.getPercentImprovingMoves(-1), 0.0);
    EXPECT_EQ(stats_.getPercentRejectedMoves(-1), 0.0);
    EXPECT_EQ(stats_.getPercentInfeasibleMoves(-1), 0.0);
    EXPECT_EQ(stats_.getInfo(-1), "mov =       0, inf  <  0.1%, acc  <  0.1%, imp =      0");
    EXPECT_EQ(stats_.toString(-1),
              "running time = 0 sec, nb iterations = 0, nb moves = 0\n"
              "accepted = 0 (0%), improving = 0 (0%)\n"
              "rejected = 0 (0%), infeasible = 0 (0%)\n");
}

TEST_F(BStatisticsTest, OnePhaseAndTheSumOfAll) {
    addPhase(1, 1000, 3000, 1000, 300, 150);
    EXPECT_EQ(stats_.toString(0),
              "running time = 1 sec, nb iterations = 1000, nb moves = 3000\n"
              "accepted = 1000 (33.3333%), improving = 300 (10%)\n"
              "rejected = 2000 (66.6667%), infeasible = 150 (5%)\n");
    EXPECT_EQ(stats_.getInfo(0), "mov =    3000, inf =   5.0%, acc =  33.4%, imp =    300");

    // Infeasible moves show how the sums are used: 150 of 3000 is 5% and 850 of 1000 is 85%, a
    // mean of 45%, while the sums give 1000 of 4000, or 25%.
    addPhase(2, 500, 1000, 0, 0, 850);
    EXPECT_EQ(stats_.getRunningTime(1), 2);
    EXPECT_EQ(stats_.getNbRejectedMoves(1), 1000);
    EXPECT_EQ(stats_.getRunningTime(-1), 3);
    EXPECT_EQ(stats_.getNbIterations(-1), 1500);
    EXPECT_EQ(stats_.getNbMoves(-1), 4000);
    EXPECT_EQ(stats_.getNbAcceptedMoves(-1), 1000);
    EXPECT_EQ(stats_.getNbImprovingMoves(-1), 300);
    EXPECT_EQ(stats_.getNbRejectedMoves(-1), 3000);
    EXPECT_EQ(stats_.getNbInfeasibleMoves(-1), 1000);
    // Percentages of -1 come from the sums, not from the phases' percentages.
    EXPECT_DOUBLE_EQ(stats_.getPercentAcceptedMoves(-1), 25.0);
    EXPECT_DOUBLE_EQ(stats_.getPercentImprovingMoves(-1), 7.5);
    EXPECT_DOUBLE_EQ(stats_.getPercentRejectedMoves(-1), 75.0);
    EXPECT_DOUBLE_EQ(stats_.getPercentInfeasibleMoves(-1), 25.0);
    EXPECT_EQ(stats_.getPercentAcceptedMoves(1), 0.0);
}

TEST_F(BStatisticsTest, SummaryRoundsPercentagesUp) {
    struct Case {
        int64_t moves, accepted, improving, infeasible;
        const char* info;
    };
    // Percentages are rounded up to one decimal: 101 of 100000 is 0.101% and prints as 0.2%. At
    // 0.1% or less, zero included, the "less than" form is used, as for 1 of 1000. Move counts are
    // padded to 7 columns and improving moves to 6; longer numbers widen the line and are not cut.
    const std::vector<Case> cases = {
        {1000, 1, 0, 0, "mov =    1000, inf  <  0.1%, acc  <  0.1%, imp =      0"},
        {1000, 2, 0, 0, "mov =    1000, inf  <  0.1%, acc =   0.2%, imp =      0"},
        {1000, 1000, 1000, 1000, "mov =    1000, inf = 100.0%, acc = 100.0%, imp =   1000"},
        {100000, 101, 0, 1, "mov =  100000, inf  <  0.1%, acc =   0.2%, imp =      0"},
        {123456789, 0, 1234567, 0, "mov = 123456789, inf  <  0.1%, acc  <  0.1%, imp = 1234567"},
    };
    for (const Case& c : cases) {
        // Clearing leaves the new phase alone at index 0, so the sum over the list must print the
        // same line.
        phases_.clear();
        addPhase(0, 0, c.moves, c.accepted, c.improving, c.infeasible);
        EXPECT_EQ(stats_.getInfo(0), c.info);
        EXPECT_EQ(stats_.getInfo(-1), c.info);
    }
}

TEST_F(BStatisticsTest, ReportFormatsLargeAndSmallPercentages) {
    // 2999999 of 3000000 is 99.99997%, which six significant digits show as 100.
    addPhase(7, 10, 3000000, 1, 2999999, 0);
    EXPECT_EQ(stats_.toString(0),
              "running time = 7 sec, nb iterations = 10, nb moves = 3000000\n"
              "accepted = 1 (3.33333e-05%), improving = 2999999 (100%)\n"
              "rejected = 2999999 (100%), infeasible = 0 (0%)\n");
}

}  // namespace
}  // namespace tarvek
