// The list moves of a thread's portfolio: segment relocations and
// exchanges between the lists of a group and segment swaps and insertions
// inside a list (for lengths 2 to 4, then 5 to 8), then the one-element
// moves between lists, the additions, removals and replacements, and the
// moves inside one list. The pool order is the order of the tables.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "moves/ListMoveStructure.h"
#include "moves/MoveInterList.h"
#include "moves/MoveList.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MovePool.h"
#include "search/ThreadEnv.h"
#include "structures/ListStructureInfo.h"

namespace tarvek {

namespace {

// A weight as the pool takes it: a negative one draws the move never, as 0
// does (as an unsigned count it would repeat the move four billion times).
uint32_t weightOf(int32_t value) { return static_cast<uint32_t>(std::max(value, 0)); }

// The letters are the same ones the move names use, so a row such as TH reads as tail to head, and
// RR leaves both places free.
constexpr uint32_t H = kAnchorHead;
constexpr uint32_t T = kAnchorTail;
constexpr uint32_t R = kAnchorAnywhere;

// A segment of a to b elements.
SegmentSpec segment(uint32_t a, uint32_t b, uint32_t anchor, bool reversed = false, uint32_t maxOffset = 0) {
    // The braces fill SegmentSpec by position, so the order here has to follow the order of its
    // fields. Called with 0 and 0 it gives an empty segment, which the moves below use as a bare
    // insertion point.
    return {a, b, anchor, reversed, maxOffset};
}

// Two anchors and two mirror flags: one exchange between lists.
struct ExchangeRow {
    // Suffix of the move name: two anchor letters, then one mark for each segment, where M is
    // mirrored and _ is not. TH_M therefore takes an unmirrored tail and a mirrored head.
    const char* text;
    uint32_t firstAnchor;
    bool firstReversed;
    uint32_t secondAnchor;
    bool secondReversed;
    bool sizeKeeping;  // also built with equal lengths
};

// The HT rows are the ones with sizeKeeping false. At equal lengths they would add nothing,
// because reading such a row from its other side gives a TH row: HTM_ mirrors the head segment and
// leaves the tail one, which is what TH_M does.
constexpr ExchangeRow kExchanges[] = {
    {"TH__", T, false, H, false, true},  {"THM_", T, true, H, false, true},   {"THMM", T, true, H, true, true},
    {"TH_M", T, false, H, true, true},   {"HT__", H, false, T, false, false}, {"HTM_", H, true, T, false, false},
    {"HTMM", H, true, T, true, false},   {"HT_M", H, false, T, true, false},  {"HHS__", H, false, H, false, true},
    {"HHM_", H, true, H, false, true},   {"HHMM", H, true, H, true, true},    {"RR__", R, false, R, false, true},
    {"RRM_", R, true, R, false, true},   {"RRMM", R, true, R, true, true},    {"TTs__", T, false, T, false, true},
    {"TTM_", T, true, T, false, true},   {"TTMM", T, true, T, true, true},
};

}  // namespace

// Both ends of the length range go into the segments, but only b goes into the name, through
// formatMoveName, and that keeps the two passes apart in the table. The weights come from the same
// parameters in both passes, so changing one parameter changes the short and the long segments
// together.
void ThreadEnv::buildInterListMoves(uint32_t a, uint32_t b) {
    const BParam& param = solver->param();
    // The list structures are dereferenced before any test, so they must be built before this
    // method runs, even for a model where none of the blocks below applies.
    const ListStructureInfo& info = *listMoveStructure->listInfo;
    MovePool& pool = *heuristic->movePool;
    ListMoveStructure* lists = listMoveStructure.get();
    const uint32_t rate = targetingRate();
    auto interList = [&](const std::string& text, uint32_t weight, const SegmentSpec& first, const SegmentSpec& second,
                         int32_t mode) {
        pool.add(std::make_unique<MoveInterList>(formatMoveName(b, text), weight, rate, lists, first, second, mode));
    };
    auto swap = [&](const std::string& text, uint32_t weight, const SegmentSpec& first, const SegmentSpec& second,
                    bool sameLength) {
        pool.add(std::make_unique<MoveListSwap>(formatMoveName(b, text), weight, rate, lists, first, second, sameLength));
    };
    if (info.hasInterListStructure()) {
        // The weight is given whole to each relocation and not shared out among them. With a value
        // of 10, the eight rows put 80 into the pool for each pass, and 160 over both.
        const auto w = weightOf(param.getIntAdvancedParam("moveInterListRelocateWeight"));
        struct Relocation {
            const char* text;
            uint32_t from;
            bool reversed;
            uint32_t to;
        };
        // The anchor pairs cover tail to head and the three cases with the same anchor on both
        // sides, each plain and then mirrored.
        constexpr Relocation kRelocations[] = {{"TH", T, false, H}, {"THM", T, true, H}, {"HH", H, false, H},
                                               {"HHM", H, true, H}, {"RR", R, false, R}, {"RRM", R, true, R},
                                               {"TT", T, false, T}, {"TTM", T, true, T}};
        for (const Relocation& r : kRelocations) {
            // The second segment is empty, so nothing comes back from the target list: its anchor
            // only says where the moved elements go in.
            interList(std::string("MoveInterListRelocate") + r.text, w, segment(a, b, r.from, r.reversed),
                      segment(0, 0, r.to), MoveInterList::kShorter);
        }
    }
    if (info.hasInterListStructure()) {
        // One parameter feeds this block and the next. The 17 rows here and the 13 size-keeping
        // ones below make 30 exchanges with the same weight in each pass.
        const auto w = weightOf(param.getIntAdvancedParam("moveInterListSwapWeight"));
        for (const ExchangeRow& r : kExchanges) {
            interList(std::string("MoveInterListSwap") + r.text, w, segment(a, b, r.firstAnchor, r.firstReversed),
                      segment(a, b, r.secondAnchor, r.secondReversed), MoveInterList::kLonger);
        }
    }
    if (info.hasInterListStructure()) {
        const auto w = weightOf(param.getIntAdvancedParam("moveInterListSwapWeight"));
        // This is a second loop, not an extra line in the first, so that in the pool order the
        // equal-length exchanges follow the whole group of the others.
        for (const ExchangeRow& r : kExchanges) {
            if (!r.sizeKeeping) continue;
            // The = in the name is what tells this move from the row of the same suffix built with
            // kLonger.
            interList(std::string("MoveInterListSwap=") + r.text, w, segment(a, b, r.firstAnchor, r.firstReversed),
                      segment(a, b, r.secondAnchor, r.secondReversed), MoveInterList::kEqual);
        }
    }
    // One list is enough from here on, since both segments are taken inside the same list.
    if (info.listCount() >= 1) {
        const auto w = weightOf(param.getIntAdvancedParam("moveListSwapWeight"));
        // An = in the name goes with sameLength true. The C variants anchor the second segment at
        // H with no offset, where the plain ones use R.
        swap("MoveListSwap=__", w, segment(a, b, R), segment(a, b, R), true);
        swap("MoveListSwap=M_", w, segment(a, b, R, true), segment(a, b, R), true);
        swap("MoveListSwap=MM", w, segment(a, b, R, true), segment(a, b, R, true), true);
        swap("MoveListSwap=C__", w, segment(a, b, R), segment(a, b, H), true);
        swap("MoveListSwap=CM_", w, segment(a, b, R, true), segment(a, b, H), true);
        swap("MoveListSwap=C_M", w, segment(a, b, R), segment(a, b, H, true), true);
        // With free lengths the second segment may start at an offset of up to b, so up to 4 in
        // the first pass and up to 8 in the second.
        swap("MoveListSwap__", w, segment(a, b, R), segment(a, b, H, false, b), false);
        swap("MoveListSwapM_", w, segment(a, b, R, true), segment(a, b, H, false, b), false);
        swap("MoveListSwap_M", w, segment(a, b, R), segment(a, b, H, true, b), false);
        swap("MoveListSwapMM", w, segment(a, b, R, true), segment(a, b, H, true, b), false);
    }
    if (info.listCount() >= 1) {
        const auto w = weightOf(param.getIntAdvancedParam("moveListInsertWeight"));
        // An insertion is a swap in which one side is empty. R rows move the first segment to the
        // place of the second, and L rows move the second to the place of the first; the lengths
        // differ, hence sameLength is false.
        swap("MoveListInsertR", w, segment(a, b, R), segment(0, 0, R), false);
        swap("MoveListInsertRM", w, segment(a, b, R, true), segment(0, 0, R), false);
        swap("MoveListInsertL", w, segment(0, 0, R), segment(a, b, R), false);
        swap("MoveListInsertLM", w, segment(0, 0, R), segment(a, b, R, true), false);
    }
}

void ThreadEnv::buildListMoves() {
    // The longer segments come first in the pool: the calls for 2 to 4 and 5 to 8 run before any
    // one-element move is added, and exchanging them with the code below would reorder the
    // statistics table.
    buildInterListMoves(2, 4);
    buildInterListMoves(5, 8);
    const BParam& param = solver->param();
    const ListStructureInfo& info = *listMoveStructure->listInfo;
    MovePool& pool = *heuristic->movePool;
    ListMoveStructure* lists = listMoveStructure.get();
    const uint32_t rate = targetingRate();
    auto weight = [&param](const char* name) { return weightOf(param.getIntAdvancedParam(name)); };
    // These two segments serve most blocks below: one element anywhere, and an empty segment that
    // marks a place.
    const SegmentSpec one = segment(1, 1, R);
    const SegmentSpec none = segment(0, 0, R);
    if (info.hasInterListStructure()) {
        pool.add(std::make_unique<MoveInterList>("MoveInterListRelocate1", weight("moveInterListRelocate1Weight"), rate,
                                                 lists, one, none, MoveInterList::kShorter));
    }
    if (info.hasInterListStructure()) {
        pool.add(std::make_unique<MoveInterList>("moveInterListSwap11", weight("moveInterListSwap11Weight"), rate,
                                                 lists, one, one, MoveInterList::kEqual));
    }
    if (info.hasInterListStructure()) {
        // One element is traded for a run of two, first kept in order and then mirrored. Both
        // variants carry the full weight.
        const uint32_t w = weight("moveInterListSwap12Weight");
        pool.add(std::make_unique<MoveInterList>("MoveInterListSwap12_", w, rate, lists, one, segment(2, 2, R),
                                                 MoveInterList::kLonger));
        pool.add(std::make_unique<MoveInterList>("MoveInterListSwap12M", w, rate, lists, one, segment(2, 2, R, true),
                                                 MoveInterList::kLonger));
    }
    if (!info.addRemoveLists.empty()) {
        // The three insertion places share one parameter, so additions weigh three times its value
        // in total.
        const uint32_t w = weight("moveListAddWeight");
        pool.add(std::make_unique<MoveListAdd>("MoveListAdd", w, rate, lists, MoveListAdd::kRandom));
        pool.add(std::make_unique<MoveListAdd>("MoveListAddH", w, rate, lists, MoveListAdd::kHead));
        pool.add(std::make_unique<MoveListAdd>("MoveListAddT", w, rate, lists, MoveListAdd::kTail));
    }
    if (!info.addRemoveLists.empty()) {
        // Removals hang on the same addRemoveLists test as the additions, so a model gets both
        // kinds or neither.
        const uint32_t w = weight("moveListRemoveWeight");
        pool.add(std::make_unique<MoveListRemove>("MoveListRemove1", w, rate, lists, one));
        pool.add(std::make_unique<MoveListRemove>("MoveListRemove1T", w, rate, lists, segment(1, 1, T)));
        pool.add(std::make_unique<MoveListRemove>("MoveListRemove1H", w, rate, lists, segment(1, 1, H)));
    }
    if (!info.replaceLists.empty()) {
        // The first digit in the name is the length of the segment and the second is the last
        // argument: 21 pairs a run of two with 1, and 12 pairs one element with 2.
        const uint32_t w = weight("moveListReplaceWeight");
        pool.add(std::make_unique<MoveListReplace>("MoveListReplace11", w, rate, lists, one, 1));
        pool.add(std::make_unique<MoveListReplace>("MoveListReplace21", w, rate, lists, segment(2, 2, R), 1));
        pool.add(std::make_unique<MoveListReplace>("MoveListReplace12", w, rate, lists, one, 2));
    }
    if (!info.disjoints.empty()) {
        // This move reads the weight parameter of the plain replacements, so tuning that parameter
        // moves both, although each block has its own structure test.
        pool.add(std::make_unique<MoveListDisjointReplace>("MoveListDisjReplace", weight("moveListReplaceWeight"), rate,
                                                           lists, one, 1));
    }
    // The switch governs this block alone. The longer swaps and insertions inside a list, added by
    // buildInterListMoves, depend on the list count and their weights.
    if (param.getBoolAdvancedParam("intraListMovesEnabled") && info.listCount() >= 1) {
        const uint32_t shuffle = weight("moveListShuffleWeight");
        // The number in the name is the longest run shuffled, and the shortest is half of it: 6 to
        // 12 here, 4 to 8 in the next row.
        pool.add(std::make_unique<MoveListShuffle>("MoveListShuffle12", shuffle, rate, lists, segment(6, 12, R)));
        pool.add(std::make_unique<MoveListShuffle>("MoveListShuffle8", shuffle, rate, lists, segment(4, 8, R)));
        // The length has no upper limit, so one reversal can cover a whole list. The mirror flag
        // is set on the segment itself.
        pool.add(std::make_unique<MoveListReverse>("MoveListReverse", weight("moveListReverseWeight"), rate, lists,
                                                   segment(1, SegmentSpec::kUnlimited, R, true)));
        const uint32_t swap = weight("moveListSwap11Weight");
        // The second element is free in the first row. In the row after it, it is anchored at H
        // with an offset of at most 10, which keeps the two elements close together.
        pool.add(std::make_unique<MoveListSwap>("MoveListSwap11", swap, rate, lists, one, one, true));
        pool.add(std::make_unique<MoveListSwap>("MoveListSwap11_10", swap, rate, lists, one,
                                                segment(1, 1, H, false, 10), true));
        const uint32_t insert = weight("moveListInsert1Weight");
        // As with the longer insertions, the empty side of the swap is the destination: the first
        // element moves in R1 and the second in L1.
        pool.add(std::make_unique<MoveListSwap>("MoveListInsertR1", insert, rate, lists, one, none, false));
        pool.add(std::make_unique<MoveListSwap>("MoveListInsertL1", insert, rate, lists, none, one, false));
    }
}

}  // namespace tarvek
