/*
 * Writes a model to disk as LP or MPS text, chosen by the path's extension, with gzip compression
 * when a ".gz" follows. The path is converted and its format settled before a file is opened, so
 * an unsupported name touches nothing on disk. The text then goes through a stream over a
 * FileReplacement, and Commit comes last, after the stream has been finished and checked. Failures
 * to open or write are logged before they are thrown, all inside Guarded.
 */
#include "write/ProblemWriter.h"

#include <cstring>
#include <filesystem>
#include <iomanip>

#include "WriterText.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/Timer.h"
#include "write/FileReplacement.h"
#include "write/GzipStreamBuf.h"

namespace mipsolver {
namespace {

enum class Format { Lp, Mps, None };

// The match is exact and case-sensitive, dot included: ".lp" gives Lp, while ".LP" or an empty
// extension gives None.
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
        // For "m.lp.gz" the last three characters are dropped and "m.lp" yields ".lp"; "m.gz"
        // leaves "m", whose empty extension is refused below.
        if (compressed) extension = std::filesystem::path(path.substr(0, path.size() - 3)).extension().string();
        const Format format = formatOf(extension);
        if (format == Format::None) {
            logLine(log, VnlStrError, "Unsupported problem file extension : " + extension + (compressed ? ".gz" : ""));
            ThrowExc(VnlRetExtFile);
        }
        const int32_t failCode = format == Format::Lp ? VnlRetWriteLpFile : VnlRetWriteMpsFile;
        // Written beside the file and renamed over it once whole: a write
        // that fails or is cut short leaves an existing file as it was.
        FileReplacement file(path);
        if (!file.IsOpen()) {
            logLine(log, VnlStrError, "MIPSolver could not open the file : " + path + ": " + std::strerror(file.Error()));
            // The compressed path keeps the code of a gzip stream that cannot be opened.
            ThrowFileExc(compressed ? VnlRetPosBug : VnlRetOpenFile, file.Error());
        }
        // A systemError of 0 means no system cause is known, so the message then ends after the
        // path.
        const auto failed = [&](int systemError) {
            logLine(log, VnlStrError,
                    "MIPSolver could not write the file : " + path + (systemError != 0 ? ": " : "") +
                        (systemError != 0 ? std::strerror(systemError) : ""));
            ThrowFileExc(failCode, systemError);
        };
        if (compressed) {
            OutputGzipStream out(file.Descriptor(), path.c_str());
            try {
                write(format, model, log, out);
            } catch (const Exc&) {
                // The stream's failure is the cause of the writer's.
                if (out.Error() != 0) failed(out.Error());
                throw;
            }
            // The end of a gzip stream is written only on closing, so its result must be known
            // before Commit.
            if (!out.Close()) failed(out.Error());
        } else {
            FileReplacementBuf buffer(file);
            std::ostream out(&buffer);
            logLine(log, VnlStrInfo, "Write problem file : " + path);
            try {
                write(format, model, log, out);
            } catch (const Exc&) {
                // The writer's own exception carries no system cause; when the file has one, it is
                // reported instead. Otherwise the exception passes on unchanged.
                if (file.Error() != 0) failed(file.Error());
                throw;
            }
            out.flush();
            if (!out) failed(file.Error());
        }
        if (!file.Commit()) failed(file.Error());
        std::ostream& line = log.Log(VnlStrInfo, 0);
        line << "Write time : " << std::fixed << std::setprecision(3) << timer.Elapsed() << '\n';
        line.flush();
    });
}

}  // namespace mipsolver
