/*
 * Maps a path's extension to an entry of the format table and runs that entry's callback on a
 * stream opened here. select makes the choice for both directions, looking past a final "gz" to
 * the extension before it. read checks the format before it opens the input. write calls
 * checkWritable first, lets runWriter fill a replacement file and commits it last, so an exception
 * on the way leaves before Commit.
 */
#include "io/FileFormatRegistry.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "io/DotExporter.h"
#include "io/GzipStream.h"
#include "io/LpReader.h"
#include "io/ModelReader.h"
#include "io/ModelWriter.h"
#include "io/MpsReader.h"
#include "io/QzpExporter.h"
#include "io/SolutionWriter.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"
#include "write/FileReplacement.h"

namespace tarvek {

namespace {

// Compares without regard to case. The casts are needed because toupper is undefined for negative
// char values, which bytes above 127 can be.
bool sameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Cuts the extension (after the last "." anywhere in the path) off the path.
std::string cutExtension(std::string& path) {
    // Without a dot the path stays as it is and the extension is empty. "a.qzm.gz" gives "gz" and
    // leaves "a.qzm", so a second call gives "qzm".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = path.substr(dot + 1);
    path.resize(dot);
    return extension;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ": " and the system's text for the errno, nothing for 0.
std::string systemReason(int error) { return error != 0 ? ": " + std::string(std::strerror(error)) : std::string(); }

// Returns the error instead of throwing it, so that the throw stands at the caller. With an errno
// of 0 the message ends after the path.
KernelError writeError(const std::string& path, int systemError) {
    return KernelError(QZ_ERROR_FILE, "Error while writing file [" + path + "]" + systemReason(systemError));
}

// Runs the writer and flushes its stream. The writers stop at the stream's
// first failure, by an error of their own or by the stream's state: either
// way the stream's failure (streamError, an errno) is the cause reported.
template <typename StreamError>
void runWriter(const FileFormat& format, BSolver* solver, std::ostream& out, const std::string& path,
               StreamError&& streamError) {
    try {
        format.writer(solver, out);
        out.flush();
    } catch (const KernelError&) {
        // A KernelError with no stream failure behind it, such as a model the format refuses, is
        // passed on unchanged.
        if (streamError() != 0) throw writeError(path, streamError());
        throw;
    }
    // Catches writers that return normally after the stream has failed, and failures that first
    // show in the flush.
    if (!out || streamError() != 0) throw writeError(path, streamError());
}

}  // namespace

// A null reader or writer means the format lacks that direction. select takes the first match and
// writtenExtensions follows the table, so the order of the rows can be seen from outside. Rows
// that leave out the last value have no check.
FileFormatRegistry::FileFormatRegistry()
    : formats_{
          {"Tarvek Text Model", "qzm", &readTextModel, &writeTextModel, 0},
          {"Tarvek Binary Model", "qzb", &readBinaryModel, &writeBinaryModel, 0},
          {"Tarvek Solution file", "sol", nullptr, &writeSolutionFile, 0},
          {"Tarvek Program", "qzp", nullptr, &exportQzp, 0, &checkQzpExportOf},
          {"Linear Program", "lp", &readLpFile, nullptr, FileFormat::kRefusedInput},
          {"Linear Program", "mps", &readMpsFile, nullptr, FileFormat::kRefusedInput},
          {"DOT (Graphviz)", "dot", nullptr, &exportDot, FileFormat::kAdvancedOnly},
      } {}

const FileFormat* FileFormatRegistry::select(const std::string& path, bool forReading, bool& compressed) const {
    std::string rest = path;
    std::string extension = cutExtension(rest);
    // compressed is set even when no format is found. For "model.QZM.GZ" it becomes true and the
    // extension compared is "QZM".
    compressed = sameLetters(extension, "gz");
    if (compressed) extension = cutExtension(rest);
    for (const FileFormat& format : formats_) {
        // Only kAdvancedOnly hides a format here. One marked kRefusedInput is still found, which
        // lets read answer with its own message instead of "not recognized".
        if ((format.flags & FileFormat::kAdvancedOnly) != 0 && !advancedAllowed_) continue;
        const bool hasCallback = forReading ? format.reader != nullptr : format.writer != nullptr;
        // Points into formats_, so the result lives no longer than the registry.
        if (hasCallback && sameLetters(format.extension, extension)) return &format;
    }
    return nullptr;
}

bool FileFormatRegistry::writes(const std::string& path) const {
    bool compressed = false;
    return select(path, false, compressed) != nullptr;
}

std::vector<std::string> FileFormatRegistry::writtenExtensions() const {
    std::vector<std::string> extensions;
    for (const FileFormat& format : formats_) {
        if ((format.flags & FileFormat::kAdvancedOnly) != 0 && !advancedAllowed_) continue;
        // Extensions are stored without the dot, which is added here.
        if (format.writer != nullptr) extensions.push_back("." + format.extension);
    }
    return extensions;
}

void FileFormatRegistry::read(BSolver* solver, const std::string& path) const {
    bool compressed = false;
    const FileFormat* format = select(path, true, compressed);
    if (format == nullptr) throw KernelError(QZ_ERROR_FILE, "The input file format is not recognized for [" + path + "]");
    if ((format->flags & FileFormat::kRefusedInput) != 0 && !advancedAllowed_) {
        // The fixed text, then the switch that reads the file after all.
        throw KernelError(QZ_ERROR_FILE, upperCase(format->extension) + " files are not supported anymore: " +
                                             "please use Tarvek formalism for a better experience. " +
                                             "(advanced parameter 'useAdvancedFormats' reads the file)");
    }
    // The temporary stream lives until the end of this statement, hence through the whole call of
    // the reader. openInput looks for "gz" itself, so compressed is not needed.
    format->reader(solver, *openInput(path));
}

std::unique_ptr<std::istream> FileFormatRegistry::openInput(const std::string& path) {
    std::string rest = path;
    if (sameLetters(cutExtension(rest), "gz")) return std::make_unique<InputGzipStream>(path);
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    auto in = std::make_unique<std::ifstream>(path, std::ios_base::in | std::ios_base::binary);
    if (!in->is_open()) throw KernelError(QZ_ERROR_FILE, "Cannot open file [" + path + "]" + systemReason(errno));
    return in;
}

void FileFormatRegistry::checkWritable(BSolver* solver, const std::string& path) const {
    // Tested before the format is looked up, so a native function is refused whatever the
    // extension.
    if (solver->model().operatorCount(QZ_OP_NATIVE_FUNCTION) != 0) {
        throw KernelError(QZ_ERROR_FILE, "The output file format cannot handle native functions");
    }
    bool compressed = false;
    const FileFormat* format = select(path, false, compressed);
    // A path without a format passes silently here; write reports it after its own select.
    if (format != nullptr && format->check != nullptr) format->check(solver);
}

void FileFormatRegistry::write(BSolver* solver, const std::string& path) const {
    checkWritable(solver, path);
    bool compressed = false;
    const FileFormat* format = select(path, false, compressed);
    if (format == nullptr) {
        throw KernelError(QZ_ERROR_FILE, "The output file format is not recognized for [" + path + "]");
    }
    // Written beside the file and renamed over it once whole: a write that
    // fails, a model the writer refuses part way or a signal that ends the
    // process leaves an existing file as it was.
    mipsolver::FileReplacement file(path);
    if (!file.IsOpen()) {
        throw KernelError(QZ_ERROR_FILE, "Cannot open file [" + path + "] for writing" + systemReason(file.Error()));
    }
    // Each stream lives in its own block and is gone before Commit, while file, declared earlier,
    // outlives both.
    if (compressed) {
        OutputGzipStream out(file.Descriptor(), path);
        // The error source is passed as a callable because it has to be asked after the writer has
        // run, not before.
        runWriter(*format, solver, out, path, [&] { return out.error(); });
        // Closed only after runWriter has found no error, and before Commit, so that the
        // compressed data is complete when the file takes its final name.
        out.close();
    } else {
        mipsolver::FileReplacementBuf buffer(file);
        std::ostream out(&buffer);
        runWriter(*format, solver, out, path, [&] { return file.Error(); });
    }
    // Putting the file in place can fail even when each write succeeded, so this result is checked
    // as well.
    if (!file.Commit()) throw writeError(path, file.Error());
}

}  // namespace tarvek
