#include "preprocess/DefiningPattern.h"

#include "kernel/ValueWord.h"

namespace tarvek {

void truncateAll(std::span<double> values) {
    for (double& v : values) v = truncate(v);
}

}  // namespace tarvek
