// Writing the problem to a file.

#include <cstring>

#include "MipModelFrame.h"
#include "model/ArgumentChecks.h"
#include "write/ProblemWriter.h"

namespace mipsolver {

void MipModel::WriteProblem(const char* name) {
    frame([&] {
        if (!name) {
            WriteProblemWide(nullptr);
            return;
        }
        // The name with its terminating zero must fit the name buffer.
        const size_t bytes = std::strlen(name);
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
        const std::u16string file(name);
        // Writing the presolved or dual problem needs the presolve engine.
        if (file.find(u".pre.") != std::u16string::npos || file.find(u".dua.") != std::u16string::npos)
            ThrowExc(VnlRetUnSupport);
        const int32_t status = solution_.GetStatus();
        WriteProblemFile(*this, env_, file.c_str());
        solution_.SetStatus(status);
        checkModelIfDebug();
    });
}

}  // namespace mipsolver
