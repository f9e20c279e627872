/*
 * Checks the default contents of the integer and double parameter tables, how values move between
 * current and default fields, and how the information tables track which items are set. Each test
 * builds its own tables and fills them with SetDefaults or Init before it reads an entry, so no
 * state passes between tests.
 */
#include "model/PrmTables.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace mipsolver {
namespace {

TEST(PrmTablesTest, IntegerDefaultsRangesAndReservedSlot) {
    PrmIntTable table;
    table.SetDefaults();
    ASSERT_EQ(table.entries.size(), 129u);
    struct Case {
        int32_t k, domain, value, minimum, maximum;
    };
    // Domain -1 marks a plain numeric range, another domain an enumeration. Slot 114 has no name
    // (checked below) but keeps its place with value and range 0, so the indices after it do not
    // shift; 128 is the last of the 129 entries.
    for (const Case& c : {Case{VnlPrmIntDebug, VnlEnumOnOff, 0, 0, 1}, Case{83, -1, 1234, 1, 2147483647},
                          Case{114, -1, 0, 0, 0}, Case{128, -1, 0, 0, 0}, Case{VnlPrmIntMipMaxSol, -1, 10, 1, INT32_MAX},
                          Case{VnlPrmIntLpWritePrecision, -1, 16, 2, 20}, Case{VnlPrmIntSimUseNetwork, VnlEnumOnOff, 1, 0, 1},
                          Case{VnlPrmIntMipRootNodeHeuristic, VnlEnumHeuristic, 1, 0, 3}}) {
        const PrmIntEntry& e = table.Entry(c.k);
        EXPECT_EQ(e.domain, c.domain) << c.k;
        EXPECT_EQ(e.defaultValue, c.value) << c.k;
        EXPECT_EQ(e.value, c.value) << c.k;
        EXPECT_EQ(e.minimum, c.minimum) << c.k;
        EXPECT_EQ(e.maximum, c.maximum) << c.k;
    }
    EXPECT_EQ(table.kind, VnlEnumParamInt);
    // The two sevens are unrelated: the first picks a parameter, the second a field of its entry,
    // which must read the same as the default value.
    EXPECT_EQ(table.Entry(7).Field(7), table.Entry(7).defaultValue);
    EXPECT_STREQ(VnlPrmIntName(23), "VnlPrmIntDebug");
    EXPECT_STREQ(VnlPrmIntName(115), "VnlPrmIntMipRootHeuristicGreedy");
    EXPECT_EQ(VnlPrmIntName(114), nullptr);
}

TEST(PrmTablesTest, DoubleDefaultsAndReservedSlot) {
    PrmDbTable table;
    table.SetDefaults();
    ASSERT_EQ(table.entries.size(), 24u);
    EXPECT_EQ(table.Entry(VnlPrmDbSimTolMarko).value, 0.008);
    EXPECT_EQ(table.Entry(VnlPrmDbSimTolMarko).minimum, 0.0001);
    EXPECT_EQ(table.Entry(VnlPrmDbSimTolMarko).maximum, 0.9);
    EXPECT_EQ(table.Entry(12).domain, -1);
    EXPECT_EQ(table.Entry(12).defaultValue, 0.0);
    EXPECT_EQ(table.Entry(12).maximum, 0.0);
    EXPECT_EQ(table.Entry(VnlPrmDbSimObjLoCut).value, -DBL_MAX);
    EXPECT_EQ(table.Entry(VnlPrmDbMipBigM).maximum, 1e8);
    EXPECT_STREQ(VnlPrmDbName(13), "VnlPrmDbOptTimeLimit");
    EXPECT_EQ(VnlPrmDbName(12), nullptr);
}

TEST(PrmTablesTest, ValuesToDefaultsThenCopyKeepsDomains) {
    PrmIntTable a, b;
    a.SetDefaults();
    b.SetDefaults();
    a.Entry(VnlPrmIntLogLevel).value = 3;
    a.ValuesToDefaults();
    EXPECT_EQ(a.Entry(VnlPrmIntLogLevel).defaultValue, 3);
    // Changed in a only: CopyValuesFrom must leave b's domain alone, so it cannot copy whole
    // entries.
    a.Entry(VnlPrmIntDebug).domain = 99;
    b.CopyValuesFrom(a);
    EXPECT_EQ(b.Entry(VnlPrmIntLogLevel).defaultValue, 3);
    EXPECT_EQ(b.Entry(VnlPrmIntLogLevel).value, 3);
    EXPECT_EQ(b.Entry(VnlPrmIntDebug).domain, VnlEnumOnOff);
}

TEST(PrmTablesTest, InformationItemsAreSetByReadingOrWriting) {
    InfoDbTable db;
    db.Init();
    InfoIntTable in;
    in.Init();
    ASSERT_EQ(db.Size(), 47);
    ASSERT_EQ(in.Size(), 112);
    EXPECT_STREQ(db.Name(VnlInfoDbPrimObj), "VnlInfoDbPrimObj");
    EXPECT_STREQ(in.Name(110), "VnlInfoIntMipRootCutDantzig");
    EXPECT_EQ(in.Name(111), nullptr);
    EXPECT_FALSE(db.IsSet(8));
    // Calling MarkSet is what sets the item, even when its value is only read.
    EXPECT_EQ(db.MarkSet(8).Value(), 0.0);
    EXPECT_TRUE(db.IsSet(8));
    db.MarkSet(8).Value() = 2.5;
    db.Clear();
    EXPECT_FALSE(db.IsSet(8));
    // Marking the item again after Clear gives 0.0, not the 2.5 written before.
    EXPECT_EQ(db.MarkSet(8).Value(), 0.0);
    in.MarkAllSet();
    EXPECT_TRUE(in.IsSet(111));
}

}  // namespace
}  // namespace mipsolver
