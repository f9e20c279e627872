// The structure passes of the preprocessor: each builds its state for one
// run, works on the bound store and the substitution tables, and is gone.
#include "preprocess/ConstantFinder.h"
#include "preprocess/DirectionPattern.h"
#include "preprocess/KnapsackPatternFinder.h"
#include "preprocess/ListInference.h"
#include "preprocess/PivotPattern.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/StockPatternFinder.h"
#include "preprocess/TwinFinder.h"
#include "preprocess/UnaryFinder.h"

namespace tarvek {

void Preprocessor::inferLists() { ListInference(*this).run(); }

uint32_t Preprocessor::findConstants() { return ConstantFinder(*this).run(); }

uint32_t Preprocessor::findUnaries() { return UnaryFinder(*this).run(); }

void Preprocessor::findDirectionPatterns() { DirectionPatternFinder(*this).run(); }

void Preprocessor::findStockPatterns() { StockPatternFinder(*this).run(); }

void Preprocessor::findKnapsackPatterns() { KnapsackPatternFinder(*this).run(); }

void Preprocessor::findPivotPatterns() { PivotPatternFinder(*this).run(); }

uint32_t Preprocessor::findTwins() { return TwinFinder(*this).run(); }

}  // namespace tarvek
