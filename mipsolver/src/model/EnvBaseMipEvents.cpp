/*
 * Turns the events of a mixed integer solve into log text and keeps the running time items
 * current. LogMipEvent switches on the event code: phase events start or stop clocks, and log
 * events add one row to either the root table or the tree table. Both row writers share
 * writeBoundsFields, which remembers the last logged incumbent from row to row. The start event
 * resets the row counters, so it has to come before the log events of a solve. Precision, notation
 * and alignment persist in the stream while a width lasts for one output, so the writers set what
 * they need before each value.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "EventArgs.h"
#include "model/StatusKey.h"

namespace mipsolver {

namespace {

// Pairs a label with two information items, so that one table serves both the root summary and the
// branch and cut block.
struct CutClass {
    // Padded to one length, so that the counts line up under each other and under the heading
    // lines.
    const char* label;
    // An item index to be read through EventArgs::Int, not the count itself.
    int32_t root;
    int32_t node;
};

// The order here is the print order. Both users skip a class whose count is zero or less.
const CutClass kCutClasses[] = {
    {" -User cuts                      : ", VnlInfoIntMipRootCutUser, VnlInfoIntMipNodeCutUser},
    {" -Implied bound cuts             : ", VnlInfoIntMipRootCutImpliedBound, VnlInfoIntMipNodeCutImpliedBound},
    {" -Implied slack bound cuts       : ", VnlInfoIntMipRootCutImpliedSlackBound,
     VnlInfoIntMipNodeCutImpliedSlackBound},
    {" -Coefficient cuts               : ", VnlInfoIntMipRootCutTightCoeff, VnlInfoIntMipNodeCutTightCoeff},
    {" -Gomory fractional cuts         : ", VnlInfoIntMipRootCutGomoryFractional,
     VnlInfoIntMipNodeCutGomoryFractional},
    {" -MIR cuts                       : ", VnlInfoIntMipRootCutMir, VnlInfoIntMipNodeCutMir},
    {" -Two MIR cuts                   : ", VnlInfoIntMipRootCutTwoMir, VnlInfoIntMipNodeCutTwoMir},
    {" -Knapsack cover cuts            : ", VnlInfoIntMipRootCutKnapsackCoverCuts,
     VnlInfoIntMipNodeCutKnapsackCoverCuts},
    {" -Gomory cuts                    : ", VnlInfoIntMipRootCutGomory, VnlInfoIntMipNodeCutGomory},
    {" -Flow cover cuts                : ", VnlInfoIntMipRootCutFlowCover, VnlInfoIntMipNodeCutFlowCover},
    {" -Clique cuts                    : ", VnlInfoIntMipRootCutClique, VnlInfoIntMipNodeCutClique},
    {" -Zero half cuts                 : ", VnlInfoIntMipRootCutZeroHalf, VnlInfoIntMipNodeCutZeroHalf},
    {" -Dantzig cuts                   : ", VnlInfoIntMipRootCutDantzig, VnlInfoIntMipNodeCutDantzig},
};

// Rows between two repetitions of a table's header.
constexpr int64_t kHeaderEvery = 60;

// The title centred in the width: the left half of the spare room first.
void writeCentered(std::ostream& s, const char* title, int32_t width) {
    // Bytes stand for columns here, which holds for the plain ASCII titles passed in.
    const auto length = static_cast<int32_t>(std::strlen(title));
    // "Done" in width 7 has 3 spare columns: 3 / 2 gives 1 on the left and 2 remain for the right.
    // A title wider than the field gets no padding and is written whole.
    const int32_t left = std::max(0, (width - length) / 2);
    // Drops a width left pending by the caller; it would otherwise pad the string of blanks a
    // second time.
    s.width(0);
    s << std::string(static_cast<size_t>(left), ' ') << title;
    if (left + length < width) s << std::string(static_cast<size_t>(width - left - length), ' ');
}

// One header line from (title, width) pairs and the separators between them.
struct HeaderField {
    const char* title;
    // Excludes the separator, so a group title on an upper line must also span the separators
    // between its columns.
    int32_t width;
    const char* separator;  // after the field, null for the last
};

void writeHeaderLine(std::ostream& s, std::initializer_list<HeaderField> fields) {
    for (const HeaderField& f : fields) {
        writeCentered(s, f.title, f.width);
        if (f.separator) s << f.separator;
    }
}

// A bound in 12 characters: scientific, 6 decimals, 5 when negative.
void writeBound(std::ostream& s, double v) {
    s.setf(std::ios::scientific, std::ios::floatfield);
    // Both forms fill the field with a two-digit exponent: 1.234567e+03 and -1.23457e+03 are 12
    // characters each, the sign costing one decimal.
    s.precision(v < 0.0 ? 5 : 6);
    s << std::right;
    s.width(12);
    s << v;
}

// Fixed notation with 2 decimals below lo, 1 below hi, else none.
void writeShrinking(std::ostream& s, double v, double lo, double hi) {
    s.setf(std::ios::fixed, std::ios::floatfield);
    // With limits 10 and 100, 3.14159 prints as 3.14, 42.37 as 42.4 and 250 as 250, which keeps
    // the text short as the value grows.
    s.precision(v < lo ? 2 : v < hi ? 1 : 0);
    // A width set by the caller is still pending here and applies to this number, so callers set
    // it directly before the call.
    s << v;
}

// Maps the origin code of an incumbent to the letter shown behind its value. The table holds 17
// letters for codes 0 to 16; O is not among them and stands for codes outside that range, and for
// code 4 in root rows.
char sourceLetter(int64_t code, bool root) {
    static const char kLetters[] = "BSRAUTDFPWYIENGLQ";
    if (code < 0 || code > 16 || (root && code == 4)) return 'O';
    return kLetters[code];
}

}  // namespace

// Ends the current line and opens the next one with its prefix, so callers write their text
// without a trailing newline. Two calls in a row give an empty line.
void EnvBase::newEventLine(std::ostream& stream) {
    stream << '\n' << std::flush;
    WritePrefix(stream, VnlStrLog, false, nullptr, 0);
}

// The quiet flag suppresses text alone; clocks, time items and row counters are updated either
// way.
void EnvBase::LogMipEvent(const EventArgs& e) {
    std::ostream& s = e.stream;
    switch (e.where) {
        case VnlWhereOptMipStart:
            e.Text("Starting Mixed Integer Optimizer");
            phaseStart(e, ClockMip, SlotMip, VnlInfoDbMipTime);
            // A count of zero makes the next log event print the table's title and header again,
            // so each solve starts with fresh tables.
            rootLogRowCount = 0;
            treeLogRowCount = 0;
            break;
        case VnlWhereOptMipEnd:
            e.Text("Completed Mixed Integer Optimizer");
            phaseEnd(e, ClockMip, SlotMip, VnlInfoDbMipTime);
            // The total is the time of this phase plus the start offset of the whole optimizer,
            // the same sum the log events use. It reads the MIP time item after phaseEnd has been
            // handed it.
            e.Db(VnlInfoDbOptTime) = e.Db(VnlInfoDbMipTime) + phaseStartTimes[SlotOptimizer];
            break;
        case VnlWhereOptMipStatus: {
            if (e.quiet) break;
            const int64_t status = e.Int(VnlInfoIntMipSolSta);
            // These two statuses have an integer solution, so their sentences end with its
            // objective value; the others are complete without a number.
            const bool withObjective = status == VnlSolStatOpt || status == VnlSolStatIntFeas;
            if (status == VnlSolStatOpt)
                s << "Solution is proven integer feasible and optimal with objective ";
            else if (status == VnlSolStatIntFeas)
                s << "Solution is integer feasible with objective ";
            else if (status == VnlSolStatIntInf)
                s << "Problem has been proven integer infeasible";
            else if (status == VnlSolStatIntUnBndInf)
                s << "Problem is either integer infeasible or unbounded";
            else
                s << "Solution is not feasible";
            if (withObjective) {
                // Seven decimals in scientific notation: 12.5 is written as 1.2500000e+01.
                s.setf(std::ios::scientific, std::ios::floatfield);
                s.precision(7);
                s.width(0);
                s << e.Db(VnlInfoDbMipBoundInt);
            }
            break;
        }
        case VnlWhereOptMipBranchCutStart:
            e.Text("Starting Branch and Cut Optimizer");
            phaseStart(e, ClockBranchCut, SlotBranchCut, VnlInfoDbMipBranchCutTime);
            break;
        case VnlWhereOptMipBranchCutEnd:
            if (!e.quiet) mipBranchCutBlock(e);
            phaseEnd(e, ClockBranchCut, SlotBranchCut, VnlInfoDbMipBranchCutTime);
            break;
        case VnlWhereOptMipRootSolveStart:
            if (e.quiet) break;
            s << "Starting solving the root relaxation";
            newEventLine(s);
            newEventLine(s);
            s << "Root problem has " << e.Int(VnlInfoIntOptSizeCons) << " constraints "
              << e.Int(VnlInfoIntOptSizeVars) << " variables and " << e.Int(VnlInfoIntOptSizeAnz) << " non zeroes.";
            break;
        case VnlWhereOptMipRootSolveEnd:
            if (!e.quiet) mipRootSummary(e);
            break;
        case VnlWhereOptMipLog:
        case VnlWhereOptMipBetterIntSolFound: {
            // Refreshed before the quiet test, so the time items advance in silent runs too, and
            // before the row is written, because its last column reads the MIP time item.
            const double mipTime = phaseClocks[ClockMip].Elapsed() + phaseStartTimes[SlotMip];
            e.Db(VnlInfoDbMipTime) = mipTime;
            e.Db(VnlInfoDbOptTime) = mipTime + phaseStartTimes[SlotOptimizer];
            // The root table applies while the current node and the number of solved nodes are
            // both 0. Once a node is solved, a return to node 0 still counts as tree.
            const bool tree = e.Int(VnlInfoIntMipCurrentNode) != 0 || e.Int(VnlInfoIntMipNodesSolved) != 0;
            // A reference, so the increment below advances the counter of the table chosen here
            // and each table keeps its own header rhythm.
            int64_t& counter = tree ? treeLogRowCount : rootLogRowCount;
            if (!e.quiet) {
                if (counter == 0) {
                    if (tree) {
                        s << "Branch and bound log : ";
                        newEventLine(s);
                        newEventLine(s);
                    } else {
                        newEventLine(s);
                        s << "Root node log : ";
                        newEventLine(s);
                    }
                }
                // True at counts 0, 60, 120 and so on, so the first row gets its header directly
                // after the title.
                if (counter % kHeaderEvery == 0) {
                    if (tree)
                        WriteTreeLogHeader(e);
                    else
                        WriteRootLogHeader(e);
                }
                if (tree)
                    WriteTreeLogRow(e);
                else
                    WriteRootLogRow(e);
            }
            ++counter;
            break;
        }
        default:
            break;
    }
}

void EnvBase::mipBranchCutBlock(const EventArgs& e) {
    std::ostream& s = e.stream;
    const int64_t nodeCuts = e.Int(VnlInfoIntMipNodeNumCuts);
    // Without cuts below the root the whole breakdown is left out and just the closing sentence is
    // written.
    if (nodeCuts > 0) {
        newEventLine(s);
        s << "Cuts added non-root              : " << nodeCuts;
        for (const CutClass& c : kCutClasses) {
            const int64_t n = e.Int(c.node);
            if (n <= 0) continue;
            newEventLine(s);
            s << c.label << n;
        }
        newEventLine(s);
        newEventLine(s);
    }
    s << "Completed Branch and Cut Optimizer";
}

void EnvBase::mipRootSummary(const EventArgs& e) {
    std::ostream& s = e.stream;
    s << std::right;
    // Set once for the doubles below; the integer counts are not affected by notation or
    // precision.
    s.setf(std::ios::scientific, std::ios::floatfield);
    s.precision(7);
    s.width(0);
    const auto bound = [&](double v) {
        // Infinite values, values at either DBL_MAX limit and NaN all fail this test and are shown
        // as NA.
        if (v > -DBL_MAX && v < DBL_MAX)
            s << v;
        else
            s << "NA";
    };
    newEventLine(s);
    s << "Root Initial bound               : ";
    bound(e.Db(VnlInfoDbMipRootInitialBound));
    newEventLine(s);
    s << " -Initial number of integer inf. : " << e.Int(VnlInfoIntMipRootInitialNumInf);
    newEventLine(s);
    s << " -Initial sum of integer inf.    : " << e.Db(VnlInfoDbMipRootInitialSumInf);
    newEventLine(s);
    s << "Root final bound                 : ";
    bound(e.Db(VnlInfoDbMipRootFinalBound));
    newEventLine(s);
    s << "Root cuts added                  : " << e.Int(VnlInfoIntMipRootNumCuts);
    for (const CutClass& c : kCutClasses) {
        const int64_t n = e.Int(c.root);
        if (n <= 0) continue;
        newEventLine(s);
        s << c.label << n;
    }
    newEventLine(s);
    s << " -Final number of integer inf.   : " << e.Int(VnlInfoIntMipRootFinalNumInf);
    newEventLine(s);
    s << " -Final sum of integer inf.      : " << e.Db(VnlInfoDbMipRootFinalSumInf);
    newEventLine(s);
    newEventLine(s);
    s << "Completed solving the root relaxation";
    newEventLine(s);
}

void EnvBase::WriteTreeLogHeader(const EventArgs& e) {
    std::ostream& s = e.stream;
    // Each group spans its columns and their separators: 7+1+7+1+5 = 21, 12+1+13+1+4 = 31 and
    // 6+1+6 = 13. Changing a column width means changing its group here and the matching width in
    // WriteTreeLogRow.
    writeHeaderLine(s, {{"NODES", 21, "|"}, {"BOUNDS", 31, "|"}, {"SOL", 4, "|"}, {"SPEED", 13, nullptr}});
    newEventLine(s);
    writeHeaderLine(s, {{"Done", 7, " "},
                        {"Left", 7, " "},
                        {"Depth", 5, "|"},
                        {"Relaxation", 12, " "},
                        {"Integer", 13, " "},
                        {"RGap", 4, "|"},
                        {"Num", 4, "|"},
                        {"ItPrN", 6, " "},
                        {"Time", 6, nullptr}});
    newEventLine(s);
}

void EnvBase::WriteRootLogHeader(const EventArgs& e) {
    std::ostream& s = e.stream;
    newEventLine(s);
    // Uses the same widths as the tree table, which lets writeBoundsFields fill the middle columns
    // of both.
    writeHeaderLine(s, {{"CUTS", 21, "|"}, {"BOUNDS", 31, "|"}, {"SOL", 4, "|"}, {"SPEED", 13, nullptr}});
    newEventLine(s);
    writeHeaderLine(s, {{"+", 7, " "},
                        {"-", 7, " "},
                        {"LP", 5, "|"},
                        {"Relaxation", 12, " "},
                        {"Integer", 13, " "},
                        {"RGap", 4, "|"},
                        {"Num", 4, "|"},
                        {"Iter", 6, " "},
                        {"Time", 6, nullptr}});
    newEventLine(s);
}

// Writes the columns from Relaxation to Num, shared by both tables. The root flag affects nothing
// but the source letter.
void EnvBase::writeBoundsFields(const EventArgs& e, bool root) {
    std::ostream& s = e.stream;
    const double relaxation = e.Db(VnlInfoDbMipBoundLP);
    if (relaxation > -DBL_MAX) {
        writeBound(s, relaxation);
    } else {
        s << std::right;
        s.width(12);
        s << "NA";
    }
    s << ' ';
    // Without an integer solution the three remaining columns get dashes, and the remembered
    // incumbent stays as it was.
    if (e.Int(VnlInfoIntMipIntFeas) == 0) {
        writeCentered(s, "-", 13);
        s << ' ';
        writeCentered(s, "-", 4);
        s << ' ';
        writeCentered(s, "-", 4);
        return;
    }
    const double incumbent = e.Db(VnlInfoDbMipBoundInt);
    writeBound(s, incumbent);
    // An exact comparison with the previous row that had an incumbent. After a logged 120, the
    // values 120, 115, 115 are marked with the source letter, a star and the letter again; NaN
    // counts as a change.
    const bool changed = incumbent != lastLoggedIncumbent || std::isnan(incumbent) || std::isnan(lastLoggedIncumbent);
    // The mark takes the 13th character of the Integer column, behind the 12 of the bound.
    s << (changed ? '*' : sourceLetter(e.Int(VnlInfoIntMipIntBestFound), root));
    lastLoggedIncumbent = incumbent;
    s << ' ';
    const double gap = e.Db(VnlInfoDbMipGapRel);
    s << std::right;
    s.width(4);
    // An infinite or NaN gap fails the test and prints NA; either branch uses up the width set
    // above.
    if (gap < DBL_MAX)
        writeShrinking(s, gap, 10.0, 100.0);
    else
        s << "NA";
    s << ' ';
    s.width(4);
    s << e.Int(VnlInfoIntMipNumSol);
}

void EnvBase::WriteTreeLogRow(const EventArgs& e) {
    std::ostream& s = e.stream;
    // A row ends left-aligned and that setting stays in the stream, so the next row must switch
    // back before its first number.
    s << std::right;
    s.width(7);
    s << e.Int(VnlInfoIntMipNodesSolved) << ' ';
    s.width(7);
    s << e.Int(VnlInfoIntMipNodesLeaf) << ' ';
    s.width(5);
    s << e.Int(VnlInfoIntMipTreeCurMaxDepth) << ' ';
    writeBoundsFields(e, false);
    s << ' ';
    const int64_t solvedLp = e.Int(VnlInfoIntMipNodesSolvedLP);
    // Guards the division: the column is the average number of iterations per solved LP. 460
    // iterations over 40 LPs give 11.5.
    if (solvedLp > 0) {
        s << std::left;
        s.width(6);
        writeShrinking(s, static_cast<double>(e.Int(VnlInfoIntMipSimIter)) / static_cast<double>(solvedLp), 10.0,
                       100.0);
    } else {
        writeCentered(s, "-", 6);
    }
    s << ' ' << std::left;
    s.width(6);
    // The limits keep the time within 6 characters for longer: 999.25 has two decimals, 1234.5
    // one, and from 10000 on none are shown.
    writeShrinking(s, e.Db(VnlInfoDbMipTime), 1000.0, 10000.0);
}

void EnvBase::WriteRootLogRow(const EventArgs& e) {
    std::ostream& s = e.stream;
    s << std::right;
    s.width(7);
    s << e.Int(VnlInfoIntMipCutsAddedRound) << ' ';
    s.width(7);
    s << e.Int(VnlInfoIntMipCutsRemovedRound) << ' ';
    s.width(5);
    s << e.Int(VnlInfoIntMipRootNumCuts) << ' ';
    writeBoundsFields(e, true);
    s << ' ' << std::left;
    s.width(6);
    // The iteration count itself, where the tree row shows an average.
    s << e.Int(VnlInfoIntMipSimIter) << ' ';
    s.width(6);
    writeShrinking(s, e.Db(VnlInfoDbMipTime), 1000.0, 10000.0);
}

}  // namespace mipsolver
