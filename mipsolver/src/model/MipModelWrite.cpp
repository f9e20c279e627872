// Writing the problem to a file.

#include <cstring>

#include "MipModelFrame.h"
#include "model/ArgumentChecks.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "solution/MipSolutionPool.h"
#include "transform/LpTransform.h"
#include "write/ProblemWriter.h"

namespace mipsolver {

// Takes the UTF-8 name over to UTF-16 and leaves the work to WriteProblemWide. A null name is
// passed on as null, so that it meets the CheckNotNull there.
void MipModel::WriteProblem(const char* name) {
    frame([&] {
        if (!name) {
            WriteProblemWide(nullptr);
            return;
        }
        // The name with its terminating zero must fit the name buffer.
        const size_t bytes = std::strlen(name);
        // A name of kNameBufferSize - 1 bytes still fits with its zero; a longer one gets a buffer
        // of its own. One unit per byte is enough, since UTF-8 never decodes to more UTF-16 units
        // than it has bytes (four bytes give at most two units).
        if (bytes >= static_cast<size_t>(kNameBufferSize)) {
            std::vector<char16_t> wide(bytes + 1);
            int32_t units = 0;
            Utf8ToUtf16Checked(name, static_cast<int32_t>(bytes), wide.data(), &units);
            WriteProblemWide(wide.data());
            return;
        }
        int32_t units = 0;
        Utf8ToUtf16Checked(name, static_cast<int32_t>(bytes), nameBuffer_.get(), &units);
        WriteProblemWide(nameBuffer_.get());
    });
}

void MipModel::WriteProblemWide(const char16_t* name) {
    frame([&] {
        CheckNotNull(name);
        // The name is copied before anything else happens, since it may lie in the shared
        // nameBuffer_.
        std::u16string file(name);
        // ".pre." asks for the presolved problem, ".dua." for the dual of the
        // presolved LP; the marker leaves the name.
        enum class Mode { Plain, Presolved, Dual } mode = Mode::Plain;
        // The first ".pre." wins over any ".dua.". With "net.pre.lp" the match is at 3, four units
        // go from position 4, and "net.lp" is left. The marker has to go because writeReduced
        // calls this method again on the reduced copy with the same name, and a marker still in it
        // would be acted on once more.
        if (const size_t at = file.find(u".pre."); at != std::u16string::npos) {
            file.erase(at + 1, 4);  // ".pre." becomes "."
            mode = Mode::Presolved;
        } else if (const size_t at2 = file.find(u".dua."); at2 != std::u16string::npos) {
            file.erase(at2 + 1, 4);
            mode = Mode::Dual;
        }
        // Presolve and postsolve work on solution_ itself, so its status and whether it held
        // values are noted first. A solution that was undefined before the write is reset after
        // it, and the status is put back last.
        const int32_t status = solution_.GetStatus();
        const bool hadValues = solution_.IsDefined() != 0;
        if (mode == Mode::Plain) {
            WriteProblemFile(*this, env_, file.c_str());
        } else {
            writeReduced(file, mode == Mode::Dual);
            if (!hadValues) solution_.Reset();
        }
        solution_.SetStatus(status);
        checkModelIfDebug();
    });
}

// Presolves the model's own rows, columns and matrix in place, writes a copy of the result and
// then postsolves. The postsolve must run even when nothing is written, because the model holds
// the reduced problem's data until then.
void MipModel::writeReduced(const std::u16string& file, bool dualMode) {
    Matrix& matrix = GetRowMatrix();
    matrix.MakeColumnMajor();
    env_.GetMemory()->Resize(numRows_, numColumns_, numRows_ + numColumns_);
    const bool maximize = prmInt_.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    // The presolve engine minimises: a maximisation is negated for the
    // duration and back, also when an error leaves.
    const auto negate = [&] {
        // Each step is a change of sign, so a second call undoes the first; the calls must
        // therefore stay paired.
        rows_.NegateCosts();
        columns_.NegateCosts();
        solution_.NegateDuals();
        for (MipSolutionPool* pool : {&solutionPool_, &auxPool1_, &auxPool2_}) pool->NegateAll();
        objConstant_ = -objConstant_;
    };
    // Writes a copy of the given problem, in the model's own sense.
    const auto writeCopy = [&](int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                               double constant, const Matrix& m) {
        infoInt_.Clear();
        infoDb_.Clear();
        MipModel copy(rootEnv_, env_, rows, cols, rowData, colData, constant, m, prmInt_, prmDb_);
        // The reduced data is in the minimising sense while prmInt_ still says maximise. A cost of
        // 3 to be maximised is -3 during presolve and must be 3 again in the file.
        if (maximize) {
            copy.rows_.NegateCosts();
            copy.columns_.NegateCosts();
            copy.objConstant_ = -copy.objConstant_;
        }
        copy.WriteProblemWide(file.c_str());
    };
    if (maximize) negate();
    try {
        int32_t type = 0;
        GetProblemType(&type);
        // The pools take part only for a MIP; an LP passes null for all three.
        InternPresolve presolve(&env_, numRows_, numColumns_, &prmInt_, &prmDb_, &rows_, &columns_, objConstant_,
                                &matrix_, &auxMatrix_, &simplexRunHistory_, &lu_, &solution_,
                                type == VnlProTypeMip ? &solutionPool_ : nullptr,
                                type == VnlProTypeMip ? &auxPool1_ : nullptr,
                                type == VnlProTypeMip ? &auxPool2_ : nullptr, &infoInt_, &infoDb_, nullptr, callback_,
                                nullptr, callbackUser_);
        try {
            if (type == VnlProTypeMip)
                presolve.PresolveMip();
            else
                presolve.Presolve();
        } catch (const Exc& error) {
            // A stopped presolve is undone before the error goes on, except after running out of
            // memory or an internal error.
            if (error.code != VnlRetSpace && error.code != VnlRetPosBug) presolve.Postsolve();
            throw;
        }
        if (type == VnlProTypeMip) {
            // A MIP has no dual to write.
            if (!dualMode)
                writeCopy(presolve.GetPresolvedNumRows(), presolve.GetPresolvedNumCols(),
                          *presolve.GetPresolvedRowData(), *presolve.GetPresolvedColData(),
                          presolve.GetPresolvedObjective(), *presolve.GetPresolvedMatrix());
            // Runs in dual mode too: ".dua." on a MIP presolves and postsolves but produces no
            // file.
            presolve.PostsolveAndUpdateLogics();
        } else {
            {
                LpTransform transform(&env_, presolve.GetPresolvedNumRows(), presolve.GetPresolvedNumCols(), &prmInt_,
                                      &prmDb_, presolve.GetPresolvedRowData(), presolve.GetPresolvedColData(),
                                      presolve.GetPresolvedObjective(), presolve.GetPresolvedMatrix(),
                                      presolve.GetPresolvedMatrixTranspose(), &simplexRunHistory_, &lu_,
                                      presolve.GetSolution(), &infoInt_, &infoDb_);
                // DecideDual comes first so that it is called in both modes. It may choose the
                // dual by itself, so ".pre." can also write a dualised LP.
                const bool dual = transform.DecideDual() || dualMode;
                if (dual) transform.BuildDual();
                writeCopy(transform.GetNumRows(), transform.GetNumCols(), *transform.GetRowData(),
                          *transform.GetColData(), transform.GetObjConstant(), *transform.GetMatrix());
                // Undone in reverse order: the dual here, then the presolve once the transform,
                // which points into its data, is gone.
                if (dual) transform.UndoDual();
            }
            presolve.Postsolve();
            // The factor was lent to the reduced problem, so it is reset to the full row count.
            lu_.Reset(numRows_);
        }
    } catch (...) {
        if (maximize) negate();
        throw;
    }
    if (maximize) negate();
}

}  // namespace mipsolver
