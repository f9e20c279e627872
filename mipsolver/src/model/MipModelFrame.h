#pragma once

// The call frame of the model's operations, shared by the files of MipModel.

#include "model/ArgumentChecks.h"
#include "model/MipModel.h"

namespace mipsolver {

template <class Work>
void MipModel::frame(Work&& work) {
    const bool topLevel = idle_ == 1;
    if (topLevel) idle_ = 0;
    try {
        work();
    } catch (...) {
        onError(topLevel);
    }
    if (topLevel) idle_ = 1;
}

template <class T, class Source>
void MipModel::copyOut(int32_t count, T* dst, Source&& source) {
    frame([&] {
        if (debug() && count > 0) CheckNotNull(dst);
        for (int32_t k = 0; k < count; ++k) dst[k] = static_cast<T>(source(k));
        checkModelIfDebug();
    });
}

}  // namespace mipsolver
