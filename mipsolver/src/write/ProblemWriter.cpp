#include "write/ProblemWriter.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>

#include "WriterText.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/Timer.h"
#include "write/GzipStreamBuf.h"

namespace mipsolver {
namespace {

enum class Format { Lp, Mps, None };

Format formatOf(const std::string& extension) {
    if (extension == ".lp") return Format::Lp;
    if (extension == ".mps") return Format::Mps;
    return Format::None;
}

void logLine(EnvBase& log, int32_t level, const std::string& text) {
    std::ostream& line = log.Log(level, 0);
    line << text << '\n';
    line.flush();
}

void write(Format format, MipModel& model, EnvBase& log, std::ostream& out) {
    if (format == Format::Lp)
        WriteLpFile(model, log, out, 0);
    else
        WriteMpsFile(model, log, out, 0);
}

}  // namespace

void WriteProblemFile(MipModel& model, EnvBase& log, const char16_t* name) {
    Guarded([&] {
        const Timer timer;
        const std::string path = ToUtf8(name);
        std::string extension = std::filesystem::path(path).extension().string();
        const bool compressed = extension == ".gz";
        if (compressed) extension = std::filesystem::path(path.substr(0, path.size() - 3)).extension().string();
        const Format format = formatOf(extension);
        if (format == Format::None) {
            logLine(log, VnlStrError, "Unsupported problem file extension : " + extension + (compressed ? ".gz" : ""));
            ThrowExc(VnlRetExtFile);
        }
        const int32_t failCode = format == Format::Lp ? VnlRetWriteLpFile : VnlRetWriteMpsFile;
        const auto failed = [&] {
            logLine(log, VnlStrError, "MIPSolver could not write the file : " + path);
            ThrowExc(failCode);
        };
        if (compressed) {
            std::unique_ptr<OutputGzipStream> out;
            try {
                out = std::make_unique<OutputGzipStream>(path.c_str());
            } catch (const Exc&) {
                logLine(log, VnlStrError, "MIPSolver could not open the file : " + path);
                throw;
            }
            write(format, model, log, *out);
            if (!out->Close()) failed();
        } else {
            std::ofstream out;
            OpenOutputFile(log, path.c_str(), out, 0);
            logLine(log, VnlStrInfo, "Write problem file : " + path);
            write(format, model, log, out);
            out.close();
            if (!out) failed();
        }
        std::ostream& line = log.Log(VnlStrInfo, 0);
        line << "Write time : " << std::fixed << std::setprecision(3) << timer.Elapsed() << '\n';
        line.flush();
    });
}

}  // namespace mipsolver
