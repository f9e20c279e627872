/*
 * Defines the solver's parameters and result figures as macro lists and the tables that hold them
 * at run time. Each list is expanded further down into an enumeration, and a row's index is at
 * once the enumerator's value and the position in the table's vector, so the numbers must stay
 * put. A parameter table starts empty and is filled by SetDefaults, an information table by Init;
 * either has to run before an entry is addressed, because the accessors index the vector directly.
 * After that a parameter is read with Value and changed through Entry, while a result is stored
 * through MarkSet, which also records that the item has been set.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mipsolver {

// Enumeration types, by the id that the parameter tables give as the domain of
// a value and as the kind of a table.
enum VnlEnumType : int32_t {
    // Zero is a real domain here, which is why the parameter rows mark a plain integer with -1 and
    // not with 0.
    VnlEnumOnOff = 0,
    VnlEnumBoundKey = 1,
    VnlEnumVarType = 2,
    VnlEnumStatusKey = 3,
    VnlEnumReturn = 4,
    VnlEnumWarning = 5,
    // This id and the next one are the kinds stored in PrmIntTable and PrmDbTable; no parameter
    // row uses them as a domain.
    VnlEnumParamInt = 6,
    VnlEnumParamDb = 7,
    VnlEnumAttributeInt = 8,
    VnlEnumAttributeDb = 9,
    VnlEnumSolStatus = 10,
    VnlEnumProType = 11,
    VnlEnumOptimizer = 12,
    VnlEnumObjSense = 13,
    VnlEnumSimProb = 14,
    VnlEnumSimPrice = 15,
    VnlEnumPresolve = 16,
    VnlEnumPresolveCompress = 17,
    VnlEnumInfoInt = 18,
    VnlEnumInfoDb = 19,
    VnlEnumStream = 20,
    VnlEnumWhere = 21,
    // A domain id does not limit a value by itself; the range in the row does. The cut parameters
    // with this domain all accept 0 to 4 and start at 4.
    VnlEnumMipCuts = 22,
    VnlEnumMipNode = 23,
    VnlEnumMipBranch = 24,
    VnlEnumMipNodeChild = 25,
    VnlEnumHeuristic = 26,
    VnlEnumProblemFormat = 27,
    VnlEnumCompressionType = 28,
    VnlEnumEncodingType = 29,
    VnlEnumCloudStatus = 30,
    // The one parameter with this domain, CloudModelMethod, ranges from 1 to 2, so 0 is not a
    // legal value for it; CloudAgentSelect likewise starts at 1.
    VnlEnumCloudModelMethod = 31,
    VnlEnumCloudAgentSelectMethod = 32,
    VnlEnumBndOptLevel = 33,
};

// The underlying type is fixed to int32_t, so an enumerator can be stored in an entry's value
// without a cast, while the way back from int32_t needs one.
enum VnlOnOff : int32_t { VnlOff = 0, VnlOn = 1 };
// Parameter ObjSense has the range 0 to 1, so VnlObjSenseIgnore lies outside what that parameter
// accepts.
enum VnlObjSense : int32_t { VnlObjSenseMin = 0, VnlObjSenseMax = 1, VnlObjSenseIgnore = 2 };
// The three values match the range 0 to 2 of parameter SimProb, whose default 0 is VnlSimProbFree.
enum VnlSimProb : int32_t { VnlSimProbFree = 0, VnlSimProbPrim = 1, VnlSimProbDual = 2 };
// Presolve levels and compression choices.
enum VnlPresolve : int32_t {
    // Zero means off here, whereas in VnlPresolveCompress zero is the free choice and off is 2.
    // Compare with the enumerators and not with 0. The default of both presolve parameters is 1,
    // VnlPreFree.
    VnlPreOff = 0,
    VnlPreFree = 1,
    VnlPreEasy = 2,
    VnlPrePrim = 3,
    VnlPreDual = 4,
    // Equals the maximum in the rows of Presolve and PresolveHotstart; a further level would need
    // both maxima raised.
    VnlPreFull = 5,
};
// On and off are both nonzero, so a value of this type cannot be tested as a truth value:
// VnlPreCompressOff is 2 and would count as true.
enum VnlPresolveCompress : int32_t { VnlPreCompressFree = 0, VnlPreCompressOn = 1, VnlPreCompressOff = 2 };
enum VnlProType : int32_t { VnlProTypeLp = 0, VnlProTypeMip = 1 };
// Numbered like VnlSimProb but a domain of its own: this one belongs to parameter 0 (Optimizer),
// the other to parameter 15 (SimProb).
enum VnlOptimizer : int32_t { VnlOptFree = 0, VnlOptPrim = 1, VnlOptDual = 2 };

// The integer parameters: X(index, name, domain, default, minimum, maximum).
// Index 114 is a reserved slot without a name.
#define MIP_PRM_INT_TABLE(X)                                                      \
    X(0, Optimizer, VnlEnumOptimizer, 0, 0, 2)                                     \
    X(1, Presolve, VnlEnumPresolve, 1, 0, 5)                                       \
    X(2, PresolveHotstart, VnlEnumPresolve, 1, 0, 5)                               \
    X(3, PresolveCompress, VnlEnumPresolveCompress, 0, 0, 2)                       \
    X(4, PresolveCompressHotstart, VnlEnumPresolveCompress, 0, 0, 2)               \
    X(5, SimPrimPrice, VnlEnumSimPrice, 0, 0, 4)                                   \
    X(6, SimDualPrice, VnlEnumSimPrice, 0, 0, 4)                                   \
    X(7, SimPrimPriceHotstart, VnlEnumSimPrice, 0, 0, 4)                           \
    X(8, SimDualPriceHotstart, VnlEnumSimPrice, 0, 0, 4)                           \
    X(9, LogLevel, -1, 5, 0, 10)                                                   \
    X(10, SimLogLevel, -1, 5, 0, 10)                                               \
    X(11, SimQuadPrecision, VnlEnumOnOff, 0, 0, 1)                                 \
    X(12, SimPerturbLevel, -1, 50, 0, 100)                                         \
    X(13, SimShifting, VnlEnumOnOff, 1, 0, 1)                                      \
    X(14, SimWarmStart, VnlEnumOnOff, 1, 0, 1)                                     \
    X(15, SimProb, VnlEnumSimProb, 0, 0, 2)                                        \
    X(16, PrimCrash, VnlEnumOnOff, 1, 0, 1)                                        \
    X(17, DualCrash, VnlEnumOnOff, 1, 0, 1)                                        \
    X(18, SimScale, VnlEnumOnOff, 1, 0, 1)                                         \
    X(19, SimScaleHotstart, VnlEnumOnOff, 1, 0, 1)                                 \
    X(20, ObjSense, VnlEnumObjSense, 0, 0, 1)                                      \
    X(21, Unused, VnlEnumOnOff, 1, 0, 1)                                           \
    X(22, MpsWriteNames, VnlEnumOnOff, 0, 0, 1)                                    \
    X(23, Debug, VnlEnumOnOff, 0, 0, 1)                                            \
    X(24, Internal1, VnlEnumOnOff, 1, 0, 1)                                        \
    X(25, Internal2, VnlEnumOnOff, 1, 0, 1)                                        \
    X(26, Internal3, VnlEnumOnOff, 1, 0, 1)                                        \
    X(27, LogPrefix, VnlEnumOnOff, 0, 0, 1)                                        \
    X(28, LogNoModuleMessage, VnlEnumOnOff, 0, 0, 1)                               \
    X(29, SimMaxIter, -1, 2147483647, 0, 2147483647)                               \
    X(30, UpdateSolQuality, VnlEnumOnOff, 1, 0, 1)                                 \
    X(31, SimObjCutNoSol, VnlEnumOnOff, 0, 0, 1)                                   \
    X(32, LpWriteNames, VnlEnumOnOff, 0, 0, 1)                                     \
    X(33, LpWriteNumOnLine, -1, 5, 1, 20)                                          \
    X(34, LpWritePrecision, -1, 16, 2, 20)                                         \
    X(35, LpWriteFreeCons, VnlEnumOnOff, 0, 0, 1)                                  \
    X(36, MpsWriteFreeCons, VnlEnumOnOff, 0, 0, 1)                                 \
    X(37, LpReadFreeCons, VnlEnumOnOff, 0, 0, 1)                                   \
    X(38, MpsReadFreeCons, VnlEnumOnOff, 0, 0, 1)                                  \
    X(39, LpWriteVarOrder, VnlEnumOnOff, 1, 0, 1)                                  \
    X(40, NumThreads, -1, 1, 0, 1)                                                 \
    X(41, MipMaxNodes, -1, 2147483647, 0, 2147483647)                              \
    X(42, MipMaxSol, -1, 10, 1, 2147483647)                                        \
    X(43, MipCuts, VnlEnumMipCuts, 4, 0, 4)                                        \
    X(44, MipMIRCuts, VnlEnumMipCuts, 4, 0, 4)                                     \
    X(45, MipGomoryCuts, VnlEnumMipCuts, 4, 0, 4)                                  \
    X(46, MipFlowCoverCuts, VnlEnumMipCuts, 4, 0, 4)                               \
    X(47, MipCliqueCuts, VnlEnumMipCuts, 4, 0, 4)                                  \
    X(48, MipImpliedBoundCuts, VnlEnumMipCuts, 4, 0, 4)                            \
    X(49, MipZeroHalfCuts, VnlEnumMipCuts, 4, 0, 4)                                \
    X(50, MipNodeSelect, VnlEnumMipNode, 0, 0, 5)                                  \
    X(51, MipBranchSelect, VnlEnumMipBranch, 0, 0, 5)                              \
    X(52, MipNodeChildSelect, VnlEnumMipNodeChild, 0, 0, 3)                        \
    X(53, MipSolveAsLP, VnlEnumOnOff, 0, 0, 1)                                     \
    X(54, MipLocalNodePresolve, -1, 10, 0, 10)                                     \
    X(55, MipLocalNodeHeuristic, VnlEnumHeuristic, 1, 0, 3)                        \
    X(56, MipLocalNodeHeuristicPump, VnlEnumHeuristic, 1, 0, 3)                    \
    X(57, MipLocalNodeCuts, -1, 10, 0, 10)                                         \
    X(58, MipReducedCostStrengthRoot, VnlEnumOnOff, 1, 0, 1)                       \
    X(59, MipReducedCostStrengthNode, VnlEnumOnOff, 1, 0, 1)                       \
    X(60, SimUseQuadInf, VnlEnumOnOff, 0, 0, 1)                                    \
    X(61, MipLogLevel, -1, 5, 0, 10)                                               \
    X(62, MipNodeSelectLogLevel, -1, 0, 0, 10)                                     \
    X(63, MipBranchSelectLogLevel, -1, 0, 0, 10)                                   \
    X(64, MipIntSolLogLevel, -1, 0, 0, 10)                                         \
    X(65, SimSolveUnscaled, VnlEnumOnOff, 1, 0, 1)                                 \
    X(66, MipFeasFocus, VnlEnumOnOff, 0, 0, 1)                                     \
    X(67, MipSubMippingLevel, -1, 1, 0, 10)                                        \
    X(68, MipSolStopNum, -1, 2147483647, 1, 2147483647)                            \
    X(69, MipDoTiming, VnlEnumOnOff, 0, 0, 1)                                      \
    X(70, MipStallLimit, -1, 2147483647, 1, 2147483647)                            \
    X(71, MipPresolveRootProbing, VnlEnumOnOff, 1, 0, 1)                           \
    X(72, MipLocalNodeProbing, VnlEnumOnOff, 1, 0, 1)                              \
    X(73, MipRootHeuristicRens, VnlEnumHeuristic, 1, 0, 3)                         \
    X(74, MipLocalNodeHeuristicRens, VnlEnumHeuristic, 1, 0, 3)                    \
    X(75, MipRootHeuristicRins, VnlEnumHeuristic, 1, 0, 3)                         \
    X(76, MipLocalNodeHeuristicRins, VnlEnumHeuristic, 1, 0, 3)                    \
    X(77, MipRootHeuristicSins, VnlEnumHeuristic, 1, 0, 3)                         \
    X(78, MipLocalNodeHeuristicSins, VnlEnumHeuristic, 1, 0, 3)                    \
    X(79, MipRootHeuristicDiving, VnlEnumHeuristic, 1, 0, 3)                       \
    X(80, MipLocalNodeHeuristicDiving, VnlEnumHeuristic, 1, 0, 3)                  \
    X(81, MipAdvancedPseudoCost, VnlEnumOnOff, 1, 0, 1)                            \
    X(82, MipMaxSimIter, -1, 2147483647, 0, 2147483647)                            \
    X(83, RandomSeed, -1, 1234, 1, 2147483647)                                     \
    X(84, MipStrongInit, VnlEnumOnOff, 1, 0, 1)                                    \
    X(85, MipGomoryFractionalCuts, VnlEnumMipCuts, 4, 0, 4)                        \
    X(86, MipKnapsackCoverCuts, VnlEnumMipCuts, 4, 0, 4)                           \
    X(87, MipCutsUseLexDual, VnlEnumOnOff, 1, 0, 1)                                \
    X(88, MipCutsInLpPrRound, -1, 500, 1, 2147483647)                              \
    X(89, MipRootHeuristicSwop, VnlEnumHeuristic, 1, 0, 3)                         \
    X(90, MipNodeHeuristicSwop, VnlEnumHeuristic, 1, 0, 3)                         \
    X(91, MipRootHeuristicEasy, VnlEnumHeuristic, 1, 0, 3)                         \
    X(92, MipNodeHeuristicEasy, VnlEnumHeuristic, 1, 0, 3)                         \
    X(93, MipTwoMIRCuts, VnlEnumMipCuts, 4, 0, 4)                                  \
    X(94, MipMaxRestarts, -1, 1, 0, 10)                                            \
    X(95, MipUseReformulation, VnlEnumOnOff, 1, 0, 1)                              \
    X(96, SolWriteNames, VnlEnumOnOff, 0, 0, 1)                                    \
    X(97, CloudModelMethod, VnlEnumCloudModelMethod, 2, 1, 2)                      \
    X(98, CloudUseHTTPGzip, VnlEnumOnOff, 0, 0, 1)                                 \
    X(99, CloudUseHTTPS, VnlEnumOnOff, 0, 0, 1)                                    \
    X(100, CloudAgentSelect, VnlEnumCloudAgentSelectMethod, 3, 1, 3)               \
    X(101, CloudAgentSelectNum, -1, 1, 1, 10)                                      \
    X(102, MipDeterministic, VnlEnumOnOff, 1, 0, 1)                                \
    X(103, MipParallelRootSolve, VnlEnumOnOff, 1, 0, 1)                            \
    X(104, MipMaxVariability, VnlEnumOnOff, 0, 0, 1)                               \
    X(105, MipHotstart, VnlEnumOnOff, 1, 0, 1)                                     \
    X(106, MipHotstartRins, VnlEnumOnOff, 1, 0, 1)                                 \
    X(107, BndOptLevel, VnlEnumBndOptLevel, 1, 0, 3)                               \
    X(108, BndOptMip, VnlEnumOnOff, 1, 0, 1)                                       \
    X(109, BndOptMaxNz, -1, 2147483647, 0, 2147483647)                             \
    X(110, BndOptMaxIter, -1, 2147483647, 0, 2147483647)                           \
    X(111, BndOptMaxNodes, -1, 2147483647, 0, 2147483647)                          \
    X(112, SimUseNetwork, VnlEnumOnOff, 1, 0, 1)                                   \
    X(113, SimUseNetworkHotstart, VnlEnumOnOff, 0, 0, 1)                           \
    X(115, MipRootHeuristicGreedy, VnlEnumHeuristic, 1, 0, 3)                      \
    X(116, MipLocalNodeHeuristicLocalGreedy, VnlEnumHeuristic, 1, 0, 3)            \
    X(117, MipRootHeuristicLocalSearch, VnlEnumHeuristic, 1, 0, 3)                 \
    X(118, MipLocalNodeHeuristicLocalSearch, VnlEnumHeuristic, 1, 0, 3)            \
    X(119, MipCoeffCuts, VnlEnumMipCuts, 4, 0, 4)                                  \
    X(120, WriteNameMaxLength, -1, 255, 0, 2147483647)                             \
    X(121, MipRootNodeHeuristicPump, VnlEnumHeuristic, 1, 0, 3)                    \
    X(122, MipDantzigCuts, VnlEnumMipCuts, 4, 0, 4)                                \
    X(123, MipBranchOnCliques, VnlEnumOnOff, 0, 0, 1)                              \
    X(124, NumRootThreads, -1, 0, 0, 2147483647)                                   \
    X(125, MipMaxDualSol, -1, 50, 0, 2147483647)                                   \
    X(126, MipConflictAnalysis, VnlEnumOnOff, 1, 0, 1)                             \
    X(127, MipRootNodeHeuristic, VnlEnumHeuristic, 1, 0, 3)

// The double parameters: X(index, name, default, minimum, maximum); DMAX is
// the largest finite double. Index 12 is a reserved slot without a name.
#define MIP_PRM_DB_TABLE(X, DMAX)                        \
    X(0, SimTolPrim, 1e-6, 1e-10, 0.0001)                 \
    X(1, SimTolDual, 1e-6, 1e-10, 0.0001)                 \
    X(2, SimTolPivot, 1e-9, 1e-12, 1e-5)                  \
    X(3, SimTolMarko, 0.008, 0.0001, 0.9)                 \
    X(4, SimTimeLimit, DMAX, 0, DMAX)                     \
    X(5, SimObjUpCut, DMAX, -DMAX, DMAX)                  \
    X(6, SimObjLoCut, -DMAX, -DMAX, DMAX)                 \
    X(7, WrnLargeA, 100000000, 0, DMAX)                   \
    X(8, WrnSmallA, 100000000, 0, DMAX)                   \
    X(9, WrnLargeC, 100000000, 0, DMAX)                   \
    X(10, WrnLargeLo, 100000000, 0, DMAX)                 \
    X(11, WrnLargeUp, 100000000, 0, DMAX)                 \
    X(13, OptTimeLimit, DMAX, 0, DMAX)                    \
    X(14, OptSolveZero, 1e-12, 0, 1e-8)                   \
    X(15, MipTolRelGap, 0.0001, 1e-16, DMAX)              \
    X(16, MipTolAbsGap, 1e-10, 0, DMAX)                   \
    X(17, MipTolInt, 1e-6, 1e-9, 0.01)                    \
    X(18, MipTimeLimit, DMAX, 0, DMAX)                    \
    X(19, MipObjUpCut, DMAX, -DMAX, DMAX)                 \
    X(20, MipObjLoCut, -DMAX, -DMAX, DMAX)                \
    X(21, MipCutOff, DMAX, -DMAX, DMAX)                   \
    X(22, MipCutMaxAdd, 0.5, 0, 10)                       \
    X(23, MipBigM, 1000000, 0, 100000000)

// Takes the first two columns of a row and drops the rest through the variadic part: X(9,
// LogLevel, -1, 5, 0, 10) becomes VnlPrmIntLogLevel = 9.
#define MIP_PRM_INT_ENUM(index, name, ...) VnlPrmInt##name = index,
// Since every enumerator gets its index explicitly, the gap at 114 shifts nothing:
// MipRootHeuristicGreedy is still 115. The compiler accepts two enumerators with the same value,
// so a repeated index in the list would go unnoticed; keep the indices unique by hand.
enum VnlPrmInt : int32_t { MIP_PRM_INT_TABLE(MIP_PRM_INT_ENUM) };
#undef MIP_PRM_INT_ENUM
// The double rows have no domain column, yet the variadic part absorbs whatever follows the name,
// so X(13, OptTimeLimit, ...) becomes VnlPrmDbOptTimeLimit = 13.
#define MIP_PRM_DB_ENUM(index, name, ...) VnlPrmDb##name = index,
// The 0 passed for DMAX is a mere filler: defaults and limits are discarded in this expansion, so
// no enumerator depends on it.
enum VnlPrmDb : int32_t { MIP_PRM_DB_TABLE(MIP_PRM_DB_ENUM, 0) };
#undef MIP_PRM_DB_ENUM

// Slots of the tables, the reserved ones included; valid indices are below
// kPrmIntCount (integer) and kPrmDbSlots (double).
inline constexpr int32_t kPrmIntCount = 128;
// One more than kPrmIntCount. An index check has to use kPrmIntCount, since a check against this
// constant would let 128 through, which no row defines. The 128 valid indices are the 127 named
// parameters plus the reserved 114.
inline constexpr int32_t kPrmIntSlots = 129;
// Serves as the number of slots and as the index bound alike: the last row is 23, and the reserved
// 12 is counted, which leaves 23 named parameters.
inline constexpr int32_t kPrmDbSlots = 24;

// The name of integer parameter k ("VnlPrmIntDebug"), null for a reserved or
// invalid slot; the same for the double parameters.
const char* VnlPrmIntName(int32_t k);
// Index 13 gives "VnlPrmDbOptTimeLimit" and index 12 gives null, so a loop over all slots must
// test the result before using it as a string.
const char* VnlPrmDbName(int32_t k);

// One integer parameter: the enumeration of its value (-1 for a plain integer),
// then default, value and range.
struct PrmIntEntry {
    // A VnlEnumType id or -1. Field gives no access to it, and copying values between tables
    // leaves it alone.
    int32_t domain;
    // Not a constant: ValuesToDefaults overwrites it with the current value, and SetDefaults
    // brings the figure of the table row back.
    int32_t defaultValue;
    // The setting in force, which PrmIntTable::Value returns. It is a plain public field, so a
    // write through Entry or Field is not compared with the range; the writer has to do that
    // first.
    int32_t value;
    // The limits are themselves legal values, as the rows show: SimMaxIter has its maximum as
    // default. RandomSeed starts at 1, so a seed of 0 is out of range.
    int32_t minimum;
    // Often 2147483647, the largest int32_t, which several parameters also have as default. Adding
    // 1 to such a value in 32 bits overflows, so compare counters with it directly.
    int32_t maximum;

    // Kind 0 default, 1 value, 2 minimum, 3 maximum; any other kind the default.
    int32_t& Field(int32_t kind);
};

// The double counterpart of PrmIntEntry with the same order of fields. The rows of
// MIP_PRM_DB_TABLE carry no domain, so the first field does not come from them.
struct PrmDbEntry {
    int32_t domain;
    // For time limits and cutoffs this is DMAX or -DMAX, a finite number that stands in for "no
    // limit"; a test for infinity does not recognise it.
    double defaultValue;
    double value;
    // The lower limit is -DMAX where negative values are allowed, as for MipCutOff, and 0 for the
    // time limits, which therefore accept 0 but nothing negative.
    double minimum;
    // As DMAX is finite, an infinite value compares greater than it and falls outside the range. A
    // NaN compares false with both limits, so a check of the form value < minimum || value >
    // maximum does not catch it.
    double maximum;

    // Uses the same kind numbers as the integer entry. The result is a reference, so one call
    // serves reading and writing; with an unknown kind such as 7 a write lands in the default,
    // hence a writer must pass 0 to 3.
    double& Field(int32_t kind);
};

// The integer parameters in force, by VnlPrmInt index. No operation checks its
// index: the model operations that take one from outside check it.
class PrmIntTable {
public:
    // A negative k turns into a huge size_t and the vector does not check it, so k must be within
    // the filled table before the call. The reference stays valid until entries is resized or
    // replaced.
    PrmIntEntry& Entry(int32_t k) { return entries[static_cast<size_t>(k)]; }
    // The const form is what Value uses, and it lets a table passed by const reference, as in
    // CopyValuesFrom, be read.
    const PrmIntEntry& Entry(int32_t k) const { return entries[static_cast<size_t>(k)]; }
    // Enumerated settings come back as raw integers, to be compared with the enumerators of their
    // domain, for example Value(VnlPrmIntPresolve) == VnlPreOff.
    int32_t Value(int32_t k) const { return Entry(k).value; }
    // Every entry with its default, range and domain; values equal defaults.
    void SetDefaults();
    // Default, value and range of every entry of a table of the same size; the
    // domains stay.
    void CopyValuesFrom(const PrmIntTable& other);
    // Every default becomes the entry's value.
    void ValuesToDefaults();

    // Identifies the table as a whole as the integer one; it is unrelated to the kind argument of
    // Field, which picks a field of one entry.
    int32_t kind = VnlEnumParamInt;
    // Position equals parameter index, so the reserved slot 114 must keep its place. Empty until
    // SetDefaults has run.
    std::vector<PrmIntEntry> entries;
};

// Works like PrmIntTable but has its own index space: 13 is SimShifting there and OptTimeLimit
// here. Both enumerations convert silently to int32_t, so passing a VnlPrmInt index to this table
// compiles and addresses an unrelated parameter.
class PrmDbTable {
public:
    // Slot 12 lies within the table and can be addressed, although no enumerator leads to it.
    PrmDbEntry& Entry(int32_t k) { return entries[static_cast<size_t>(k)]; }
    const PrmDbEntry& Entry(int32_t k) const { return entries[static_cast<size_t>(k)]; }
    // An unlimited setting reads as DMAX. Adding a small amount to it, such as 10 seconds, rounds
    // back to DMAX, so a deadline computed from it stays unlimited.
    double Value(int32_t k) const { return Entry(k).value; }
    // Discards whatever was set, including defaults changed by ValuesToDefaults: MipTolRelGap
    // returns to 0.0001 as default and as value.
    void SetDefaults();
    // Both tables must already be filled, because a newly constructed one has no entries and so
    // not the required equal size.
    void CopyValuesFrom(const PrmDbTable& other);
    // The former default is lost: with MipTolRelGap set to 0.01, the default becomes 0.01 too, and
    // just SetDefaults brings 0.0001 back. The limits are not part of this.
    void ValuesToDefaults();

    int32_t kind = VnlEnumParamDb;
    // Position equals parameter index here as well; the unnamed slot 12 keeps OptTimeLimit at 13
    // and the rows after it in place.
    std::vector<PrmDbEntry> entries;
};

// The integer information items: X(index, name). Index 111 has no name.
#define MIP_INFO_INT_TABLE(X)                                                                              \
    X(0, SimPrimIter) X(1, SimDualIter) X(2, SimPrimFeas) X(3, SimDualFeas) X(4, BasSolSta) X(5, SimIter)  \
    X(6, IsDualized) X(7, IsPerturbed) X(8, IsScaled) X(9, WasDualized) X(10, WasPerturbed)               \
    X(11, WasScaled) X(12, PrimNumInf) X(13, DualNumInf) X(14, PrimNumBndFail) X(15, MipNodes)            \
    X(16, MipNodesLeaf) X(17, MipNodesSolved) X(18, MipNodesSolvedLP) X(19, MipNodesOpt)                   \
    X(20, MipNodesInf) X(21, MipNodesCutOff) X(22, MipNodesNumerical) X(23, MipTreeMaxDepth)               \
    X(24, MipTreeCurMaxDepth) X(25, MipSimIter) X(26, MipNumSol) X(27, MipNumSolInPool)                    \
    X(28, MipIntFeas) X(29, IntNumInf) X(30, MipIntBestFound) X(31, MipIntFoundHeuristic)                  \
    X(32, MipIntFoundBranch) X(33, MipIntFoundStrongBranch) X(34, MipSolSta) X(35, MipRootSimIter)         \
    X(36, MipRootSimPumpIter) X(37, MipSimPumpIter) X(38, MipRootInitialNumInf)                            \
    X(39, MipRootFinalNumInf) X(40, MipRootNumCuts) X(41, MipNumCuts) X(42, OptSizeCons)                   \
    X(43, OptSizeVars) X(44, OptSizeAnz) X(45, MipNumStrongFixes) X(46, MipNumStrongNewBnd)                \
    X(47, MipNumStrongTightBnd) X(48, MipNumDomFixes) X(49, MipNumDomNewBnd) X(50, MipNumDomTightBnd)      \
    X(51, MipNumRCFixes) X(52, MipNumRCNewBnd) X(53, MipNumRCTightBnd) X(54, MipNumRootStrongFixes)        \
    X(55, MipNumRootStrongNewBnd) X(56, MipNumRootStrongTightBnd) X(57, MipNumRootDomFixes)                \
    X(58, MipNumRootDomNewBnd) X(59, MipNumRootDomTightBnd) X(60, MipNumRootRCFixes)                       \
    X(61, MipNumRootRCNewBnd) X(62, MipNumRootRCTightBnd) X(63, MipNumStrongBranch)                        \
    X(64, MipCurrentNode) X(65, MipHeurSimIter) X(66, MipHeurDivingSimIter) X(67, MipHeurSubMipping)       \
    X(68, MipHeurSubMippingSimIter) X(69, MipHeurSubMippingNodes) X(70, SizeCons) X(71, SizeVars)         \
    X(72, SizeAnz) X(73, SizeInt) X(74, SizeBin) X(75, OptSizeInt) X(76, OptSizeBin) X(77, SimLexIter)    \
    X(78, MipRootCutImpliedBound) X(79, MipRootCutKnapsackCoverCuts) X(80, MipRootCutGomoryFractional)    \
    X(81, MipRootCutMir) X(82, MipRootCutGomory) X(83, MipRootCutFlowCover) X(84, MipRootCutClique)       \
    X(85, MipRootCutZeroHalf) X(86, MipCutsAddedRound) X(87, MipCutsRemovedRound)                          \
    X(88, MipRootCutImpliedSlackBound) X(89, MipRootCutTwoMir) X(90, MipRestarts) X(91, MipReformulated)  \
    X(92, MipSubMipCurrentLevel) X(93, MipCurrentWorker) X(94, MipRootCutUser) X(95, MipRootCutTightCoeff) \
    X(96, MipNodeCutImpliedBound) X(97, MipNodeCutKnapsackCoverCuts) X(98, MipNodeCutGomoryFractional)    \
    X(99, MipNodeCutMir) X(100, MipNodeCutGomory) X(101, MipNodeCutFlowCover) X(102, MipNodeCutClique)    \
    X(103, MipNodeCutZeroHalf) X(104, MipNodeCutImpliedSlackBound) X(105, MipNodeCutTwoMir)               \
    X(106, MipNodeCutUser) X(107, MipNodeCutTightCoeff) X(108, MipNodeNumCuts) X(109, MipNodeCutDantzig)  \
    X(110, MipRootCutDantzig)

// The double information items, numbered from 0 to 46 without a gap. An item added at the end
// takes index 47 and needs kInfoDbCount raised along with it.
#define MIP_INFO_DB_TABLE(X)                                                                                 \
    X(0, OptTime) X(1, SimTime) X(2, SimPrimTime) X(3, SimDualTime) X(4, NetTime) X(5, NetPrimTime)          \
    X(6, PreTime) X(7, PostTime) X(8, PrimObj) X(9, DualObj) X(10, DualBndInf) X(11, PrimBndInf)             \
    X(12, DualEqInf) X(13, PrimEqInf) X(14, PrimMaxSbas) X(15, DualMaxSbas) X(16, MipTime)                   \
    X(17, MipSubMippingTime) X(18, MipHeuristicTime) X(19, MipCutsTime) X(20, MipSelectNodeTime)             \
    X(21, MipBranchTime) X(22, MipBoundInt) X(23, MipBoundLP) X(24, MipBranchCutTime)                        \
    X(25, MipTreeMoveTime) X(26, IntSumInf) X(27, MipGapAbs) X(28, MipGapRel) X(29, MipRootInitialBound)     \
    X(30, MipRootFinalBound) X(31, MipRootInitialSumInf) X(32, MipRootFinalSumInf)                           \
    X(33, MipSelectBasisTime) X(34, MipNodePresolveTime) X(35, MipNodeProbingTime)                           \
    X(36, MipNodeCompressTime) X(37, MipHeuristicSubMipTime) X(38, MipLpTime) X(39, MipLpLexTime)            \
    X(40, MipCutsOptTime) X(41, MipUpdateWorkerTime) X(42, MipHeuristicDivingTime)                           \
    X(43, MipHeuristicSinsTime) X(44, MipConflictTime) X(45, MipStrongBranchTime) X(46, MipDualCollectTime)

// Information rows hold just an index and a name, so no variadic part is needed: X(5, SimIter)
// becomes VnlInfoIntSimIter = 5.
#define MIP_INFO_INT_ENUM(index, name) VnlInfoInt##name = index,
// The last enumerator is 110, so code that walks all slots of the table also meets 111, for which
// there is no enumerator.
enum VnlInfoInt : int32_t { MIP_INFO_INT_TABLE(MIP_INFO_INT_ENUM) };
#undef MIP_INFO_INT_ENUM
// These enumerations are unscoped and put their enumerators straight into the namespace; the
// prefix keeps equal names from different lists apart. X(8, PrimObj) becomes VnlInfoDbPrimObj = 8.
#define MIP_INFO_DB_ENUM(index, name) VnlInfoDb##name = index,
enum VnlInfoDb : int32_t { MIP_INFO_DB_TABLE(MIP_INFO_DB_ENUM) };
#undef MIP_INFO_DB_ENUM

// One above the highest slot, 111, and therefore two above the last named item, 110.
inline constexpr int32_t kInfoIntCount = 112;
// One above the last item, MipDualCollectTime at 46; there is no unnamed slot in this table.
inline constexpr int32_t kInfoDbCount = 47;

// One information item: whether it was set (stored or read) and its value.
template <class T>
struct InfoEntry {
    // Kept apart from the value because 0 is a legitimate result: a solve that stored 0 nodes
    // differs from one that stored nothing.
    bool isSet = false;
    // The integer items use int64_t, so iteration and node counts can grow past the 2147483647
    // that the int32_t parameters stop at.
    T value = 0;

    // Gives access without touching isSet. To store a result and have it count as set, go through
    // MarkSet(i).Value().
    T& Value() { return value; }
};

// The result figures of a solve, by VnlInfoInt or VnlInfoDb index, with the
// names of their kind ("VnlInfoDbPrimObj"; null for the unnamed integer slot
// 111). No operation checks its index.
template <class T>
class InfoTable {
public:
    // The names and 112 (integer) or 47 (double) unset items of value 0.
    void Init();
    // Every item unset with value 0.
    void Clear() {
        // Resets the elements in place and does not empty the vector, so the size and the names
        // survive and the table can be reused for the next run without another Init.
        for (InfoEntry<T>& e : entries) e = InfoEntry<T>{};
    }
    // Marks the item set and returns it for the caller to read or write.
    InfoEntry<T>& MarkSet(int32_t i) {
        // The index is not checked, so Init must have run and i must be below Size(). The
        // reference returned is valid as long as the vector keeps its storage.
        InfoEntry<T>& e = entries[static_cast<size_t>(i)];
        // The flag goes up even if the caller merely reads: looking at an untouched item this way
        // yields 0, and IsSet reports true from then on.
        e.isSet = true;
        // Typical use is MarkSet(VnlInfoDbPrimObj).Value() = 12.5, which stores the figure and
        // marks it in one step.
        return e;
    }
    // Leaves the flag as it is, so ask this before MarkSet to learn whether a figure had been
    // stored. After MarkAllSet it is true for every item and no longer tells.
    bool IsSet(int32_t i) const { return entries[static_cast<size_t>(i)].isSet; }
    void MarkAllSet() {
        // Values stay as they are, so an item nobody stored then counts as set with 0. In the
        // integer table this includes the unnamed slot 111.
        for (InfoEntry<T>& e : entries) e.isSet = true;
    }
    // 0 before Init. In the integer table the size includes the unnamed slot, so a loop up to it
    // must expect one null name.
    int32_t Size() const { return static_cast<int32_t>(entries.size()); }
    // Null has two causes: Init has not run yet, or the slot has no name. The null test covers the
    // first case alone; i itself must be a valid slot.
    const char* Name(int32_t i) const { return names ? names[i] : nullptr; }

    // A borrowed array of names, one per slot, which this class never frees. A copy of the table
    // shares the same array, so it has to outlive every copy.
    const char* const* names = nullptr;
    // Indexed by VnlInfoInt or VnlInfoDb. Copying the table copies the items, so the copies then
    // change independently of each other.
    std::vector<InfoEntry<T>> entries;
};

// The template itself only declares Init; number and names of the items depend on T. The
// specialisation must be declared before its first use, and since a full specialisation is not
// implicitly inline, its body belongs in a single source file.
template <>
void InfoTable<int64_t>::Init();
// Sets up the double items. An InfoTable of a third type would need an Init of its own in the same
// way.
template <>
void InfoTable<double>::Init();

using InfoIntTable = InfoTable<int64_t>;
using InfoDbTable = InfoTable<double>;

}  // namespace mipsolver
