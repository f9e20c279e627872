#pragma once

#include <cstdint>

#include "cuts/cutpool/CutPool.h"

namespace mipsolver {

class DomainProp;
class Env;
class MipSolution;
class PrmDbTable;
class RowColData;

// What the cut store and the cut delivery use of the branch-and-cut tree
// worker that owns them. The worker numbers positions rows first, then
// columns: column j has position GetNumRows() + j.
class CutWorker {
public:
    virtual ~CutWorker() = default;

    virtual Env& GetEnv() = 0;
    virtual int32_t GetNumRows() const = 0;
    virtual int32_t GetNumCols() const = 0;
    // The worker's copy of the double parameters (tolerances).
    virtual const PrmDbTable& GetDbParams() const = 0;

    // Column bounds and types: valid in the whole tree, at the current node,
    // and of the node LP (node-LP column indexing).
    virtual const RowColData& GetGlobalColBounds() const = 0;
    virtual const RowColData& GetLocalColBounds() const = 0;
    virtual const RowColData& GetLpColBounds() const = 0;
    // Node-LP column to problem column.
    virtual const int32_t* GetLpToColMap() const = 0;
    // The node LP solution in problem indexing.
    virtual const MipSolution& GetNodeSolution() const = 0;
    // The worker's propagator, whose row lengths size the density score; null
    // when the worker has none.
    virtual const DomainProp* GetDomainProp() const = 0;
    virtual bool IsAtRoot() const = 0;

    // Raise the node's lower (lower the node's upper) bound of a position to
    // value when tighter, the global bound first with alsoGlobal; value comes
    // back as applied. Reports whether anything changed.
    virtual bool TightenLocalLower(int32_t position, double& value, bool alsoGlobal, bool unread, bool notify,
                                   bool record) = 0;
    virtual bool TightenLocalUpper(int32_t position, double& value, bool alsoGlobal, bool unread, bool notify,
                                   bool record) = 0;
    // Tighten the bound valid in the whole tree; reports whether it changed.
    virtual bool TightenGlobalLower(int32_t position, double& value, bool record) = 0;
    virtual bool TightenGlobalUpper(int32_t position, double& value, bool record) = 0;

    // Stores a cut over problem columns in the global (kind 0) or local
    // (kind 2) pool; 1 when the pool took it, else 0.
    virtual int32_t AddCut(int32_t kind, CutMethod method, uint64_t& id, uint8_t key, double lower, double upper,
                           int32_t length, const int32_t* indices, const double* values, int32_t flag) = 0;
    virtual CutPool& GetCutPool() = 0;
    virtual CutPool& GetSecondCutPool() = 0;
    // Whether a cut is in the node LP; whether the worker keeps it out of it.
    virtual bool IsCutInLp(uint64_t id) const = 0;
    virtual bool IsCutHeldBack(uint64_t id) const = 0;
};

}  // namespace mipsolver
