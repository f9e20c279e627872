/*
 * Finds the highest of a set of scores without reading them all after each change. Positions are
 * grouped in blocks, and each block caches its best score and the position of it. Blocks listed in
 * dirty_ are re-read by settle, which then takes the best over the block caches. topValid_ tells
 * whether topId_ and topKey_ can be used as they stand; an empty set counts as valid, with topId_
 * at -1.
 */
#include "simplex/ScoreMaximum.h"

#include <algorithm>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/scoremaximum";

}  // namespace

void ScoreMaximum::Allocate(int32_t m) {
    Guarded([&] {
        Release();
        MemPools& pools = *env_->GetMemory();
        // Shorter pool arrays would be written past their end.
        MIP_CHECK(m >= 0 && pools.GetDimension(category_) >= static_cast<uint64_t>(m));
        m_ = m;
        // Rounded up, so the last block may be short. blocks_ does not exceed m, so the pool
        // length checked above is enough for the block arrays too.
        blocks_ = (m + kBlock - 1) / kBlock;
        try {
            scores_ = pools.Get<double>(category_, kFile, 1);
            blockValue_ = pools.Get<double>(category_, kFile, 2);
            blockArg_ = pools.Get<int32_t>(category_, kFile, 3);
            dirty_ = pools.Get<int32_t>(category_, kFile, 4);
        } catch (...) {
            Release();
            throw;
        }
        Clear();
    });
}

void ScoreMaximum::Release() {
    MemPools& pools = *env_->GetMemory();
    if (scores_) pools.Put<double>(scores_, category_, kFile, 5);
    if (blockValue_) pools.Put<double>(blockValue_, category_, kFile, 6);
    if (blockArg_) pools.Put<int32_t>(blockArg_, category_, kFile, 7);
    if (dirty_) pools.Put<int32_t>(dirty_, category_, kFile, 8);
    scores_ = blockValue_ = nullptr;
    blockArg_ = dirty_ = nullptr;
    m_ = blocks_ = count_ = dirtyCount_ = 0;
    topId_ = -1;
    topValid_ = true;
    fallen_ = -1;
}

void ScoreMaximum::Clear() {
    if (!scores_) return;
    std::fill(scores_, scores_ + m_, kAbsent);
    std::fill(blockValue_, blockValue_ + blocks_, kAbsent);
    std::fill(blockArg_, blockArg_ + blocks_, -1);
    count_ = 0;
    dirtyCount_ = 0;
    topId_ = -1;
    topKey_ = 0.0;
    topValid_ = true;
    fallen_ = -1;
}

void ScoreMaximum::Renumber(const int32_t* map) {
    Guarded([&] {
        if (m_ == 0) return;
        SmartPtr<double> moved(*env_, category_, kFile, 9);
        std::fill(&moved[0], &moved[0] + m_, kAbsent);
        for (int32_t i = 0; i < m_; ++i)
            if (scores_[i] != kAbsent) moved[map[i]] = scores_[i];
        std::copy(&moved[0], &moved[0] + m_, scores_);
        // Every block may have changed: re-read them all at the next settle;
        // the maximum moves with its position.
        dirtyCount_ = 0;
        for (int32_t c = 0; c < blocks_; ++c) {
            blockArg_[c] = kDirty;
            dirty_[dirtyCount_++] = c;
        }
        // The scores themselves stay, so topKey_ needs no change. The blocks remain listed as
        // dirty while topValid_ is set; settle gets to them once it is not.
        if (topValid_) {
            if (topId_ >= 0) topId_ = map[topId_];
        } else if (fallen_ >= 0) {
            fallen_ = map[fallen_];
        }
    });
}

void ScoreMaximum::recompute(int32_t c) {
    // Relies on kBlock being 1 << kShift; otherwise blocks would overlap or leave gaps.
    const int32_t begin = c << kShift;
    const int32_t end = std::min(m_, begin + kBlock);
    double best = kAbsent;
    int32_t arg = -1;
    // Strictly larger only, so that the lowest of equal scores stays; the
    // first present score is taken whatever it is (a score that is not a
    // number included).
    for (int32_t i = begin; i < end; ++i) {
        const double v = scores_[i];
        // A NaN that comes first stays, since v > best is then false for the rest of the block; a
        // later NaN is passed over.
        if (v != kAbsent && (arg < 0 || v > best)) {
            best = v;
            arg = i;
        }
    }
    blockValue_[c] = best;
    blockArg_[c] = arg;
}

void ScoreMaximum::scanBlocks() {
    topId_ = -1;
    topKey_ = 0.0;
    for (int32_t c = 0; c < blocks_; ++c) {
        const int32_t a = blockArg_[c];
        // Strictly larger again, so equal block maxima leave the lowest position on top.
        if (a >= 0 && (topId_ < 0 || blockValue_[c] > topKey_)) {
            topId_ = a;
            topKey_ = blockValue_[c];
        }
    }
}

void ScoreMaximum::settle() {
    if (topValid_) return;
    for (int32_t k = 0; k < dirtyCount_; ++k) recompute(dirty_[k]);
    dirtyCount_ = 0;
    scanBlocks();
    // In a tie fallen_ wins over the lowest position: if positions 2 and 7 share the highest score
    // and fallen_ is 7, the scan finds 2 and this line makes it 7.
    if (fallen_ >= 0 && topId_ >= 0 && scores_[fallen_] == topKey_) topId_ = fallen_;
    fallen_ = -1;
    topValid_ = true;
}

}  // namespace mipsolver
