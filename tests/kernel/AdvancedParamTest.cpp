/*
 * Checks the table of advanced parameters and the behaviour of a single entry: how it shows its
 * value as text and when it counts as modified. findDef searches the registered definitions by
 * name, and entry builds a new parameter from the one found, so what a test sets on it stays in
 * that object. Counts, names and defaults are written out in the tests, so changing one of those
 * in the table means changing it here too.
 */
#include "kernel/AdvancedParam.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tarvek {
namespace {

// Returns the address of the matching element itself, not of a copy, and null for an unknown name.
// It relies on the registered definitions staying in place after the loop.
const AdvancedParamDef* findDef(std::string_view name) {
    for (const AdvancedParamDef& def : registeredAdvancedParams()) {
        if (def.name == name) return &def;
    }
    return nullptr;
}

AdvancedParam entry(std::string_view name) {
    const AdvancedParamDef* def = findDef(name);
    // A mistyped name stops the test with that name in the message instead of a null pointer being
    // dereferenced below.
    if (def == nullptr) throw std::runtime_error("no entry " + std::string(name));
    return AdvancedParam(*def);
}

TEST(AdvancedParamTableTest, HasOneHundredTenUniqueEntriesInFiveGroups) {
    std::set<std::string_view> names;
    std::map<std::string_view, int> perGroup;
    for (const AdvancedParamDef& def : registeredAdvancedParams()) {
        // insert reports false when the name is already in the set, so a duplicate is named here
        // and not merely noticed as a wrong total.
        EXPECT_TRUE(names.insert(def.name).second) << "duplicate " << def.name;
        ++perGroup[def.group];
    }
    EXPECT_EQ(names.size(), 110u);
    const std::map<std::string_view, int> expected = {
        {"heuristic", 4}, {"io", 6}, {"moves", 80}, {"other", 8}, {"preprocessing", 12}};
    // Comparing whole maps also catches a group that is missing or new. The groups add up to the
    // total: 4 + 6 + 80 + 8 + 12 = 110.
    EXPECT_EQ(perGroup, expected);
}

TEST(AdvancedParamTableTest, DefaultsOfEachType) {
    struct Case {
        const char* name;
        AdvancedParamType type;
        const char* text;
    };
    // The text is the name, " = " and the value: true or false for a Boolean, bare text without
    // quotes for a string, and braces with commas for a list. At least one entry of each type used
    // here pins the format along with the default.
    const std::vector<Case> cases = {
        {"amplifierEnabled", AdvancedParamType::Boolean, "amplifierEnabled = true"},
        {"dumpEnabled", AdvancedParamType::Boolean, "dumpEnabled = false"},
        {"roundingMovesEnabled", AdvancedParamType::Boolean, "roundingMovesEnabled = false"},
        {"firstCheckedIteration", AdvancedParamType::Integer, "firstCheckedIteration = 0"},
        {"qzpExpansionLimit", AdvancedParamType::Integer, "qzpExpansionLimit = 100"},
        {"moveListInsert1Weight", AdvancedParamType::Integer, "moveListInsert1Weight = 15"},
        {"syncIterations", AdvancedParamType::Long, "syncIterations = 40000"},
        {"dumpFile", AdvancedParamType::String, "dumpFile = dump.qzm.gz"},
        {"dumpGlobalLpFile", AdvancedParamType::String, "dumpGlobalLpFile = dumpGlobal.lp"},
        {"moveSwapWeights", AdvancedParamType::IntList, "moveSwapWeights = {0, 4, 2, 1, 1}"},
        {"moveFeasPathWeights", AdvancedParamType::IntList, "moveFeasPathWeights = {2, 2, 6, 6, 8, 8, 4, 2, 1}"},
        {"moveToSlackWeights", AdvancedParamType::IntList,
         "moveToSlackWeights = {0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedParam param = entry(c.name);
        EXPECT_EQ(param.name(), c.name);
        EXPECT_EQ(param.type(), c.type);
        EXPECT_EQ(param.toString(), c.text);
        EXPECT_FALSE(param.isModified());
    }
}

TEST(AdvancedParamTest, ModifiedWhenAnySlotDiffersFromItsDefault) {
    AdvancedParam flag = entry("preprocessingEnabled");
    // The slot is compared as a number: 5 shows as "true", just like the default 1, yet it counts
    // as modified because 5 is not 1.
    flag.setScalar(5);
    EXPECT_TRUE(flag.isModified());
    EXPECT_EQ(flag.toString(), "preprocessingEnabled = true");
    flag.setScalar(1);
    EXPECT_FALSE(flag.isModified());

    AdvancedParam file = entry("dumpFile");
    file.setString("other.qzm");
    EXPECT_TRUE(file.isModified());
    // Setting the default again clears the state, so it depends on the current content and not on
    // whether a setter was called.
    file.setString("dump.qzm.gz");
    EXPECT_FALSE(file.isModified());

    // Same common elements, other length: still modified.
    AdvancedParam weights = entry("moveFlipWeights");
    // The default has nine elements. This list is its first eight, so a comparison over the
    // shorter length alone would take them for equal.
    weights.setList({0, 8, 8, 2, 1, 1, 1, 1});
    EXPECT_TRUE(weights.isModified());
    // The reverse case: the nine default elements and one more, a 0, which must not pass for a
    // missing element.
    weights.setList({0, 8, 8, 2, 1, 1, 1, 1, 1, 0});
    EXPECT_TRUE(weights.isModified());
    // Right length, but the last element is 2 instead of 1, so the comparison has to reach the end
    // of the list.
    weights.setList({0, 8, 8, 2, 1, 1, 1, 1, 2});
    EXPECT_TRUE(weights.isModified());
    weights.setList({0, 8, 8, 2, 1, 1, 1, 1, 1});
    EXPECT_FALSE(weights.isModified());
}

TEST(AdvancedParamTest, TextOfUnusualValues) {
    AdvancedParam weights = entry("moveSwapWeights");
    // An empty list keeps its braces, and a list of one element has no comma.
    weights.setList({});
    EXPECT_EQ(weights.toString(), "moveSwapWeights = {}");
    weights.setList({-3});
    EXPECT_EQ(weights.toString(), "moveSwapWeights = {-3}");

    // An integer entry shows the low 32 bits of its slot.
    AdvancedParam level = entry("restartingLevel");
    // 2^32 + 5 has a 1 just above the low 32 bits; dropping it leaves 5. The -2 below shows that
    // those bits are read with their sign.
    level.setScalar((int64_t{1} << 32) + 5);
    EXPECT_EQ(level.toString(), "restartingLevel = 5");
    level.setScalar(-2);
    EXPECT_EQ(level.toString(), "restartingLevel = -2");

    AdvancedParam iterations = entry("syncIterations");
    // A Long entry shows the whole slot: 2^40 is 1099511627776, whose low 32 bits alone would be
    // 0.
    iterations.setScalar(int64_t{1} << 40);
    EXPECT_EQ(iterations.toString(), "syncIterations = 1099511627776");

    AdvancedParam file = entry("dumpFile");
    file.setString("");
    EXPECT_EQ(file.toString(), "dumpFile = ");
}

}  // namespace
}  // namespace tarvek
