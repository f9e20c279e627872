#include "io/OutputFileCheck.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "io/FileFormatRegistry.h"
#include "kernel/KernelError.h"

namespace tarvek {

std::string unwritableReason(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    if (path.empty()) return std::strerror(ENOENT);
    if (fs::is_directory(file, error)) return std::strerror(EISDIR);
    if (fs::exists(file, error)) {
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        // A device or a pipe is written in place.
        if (!fs::is_regular_file(file, error)) return {};
    }
    // A regular file is saved beside itself and renamed over, so its folder
    // must take a new file too: the folder of the file a link names, which is
    // the one replaced.
    const fs::path target = fs::is_symlink(file, error) ? fs::weakly_canonical(file, error) : file;
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error)) return std::strerror(ENOENT);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string namesEndingIn(const std::vector<std::string>& extensions) {
    std::string text = "a name ending in ";
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) text += i + 1 == extensions.size() ? " or " : ", ";
        text += extensions[i];
    }
    return text + ", optionally followed by .gz";
}

void checkWrittenFormat(const FileFormatRegistry& registry, const std::string& path, std::string_view setting) {
    if (registry.writes(path)) return;
    // The writer's own text, then what the setting takes.
    throw kernelError(QZ_ERROR_FILE, "The output file format is not recognized for [", path, "] (", setting,
                      " takes ", namesEndingIn(registry.writtenExtensions()), ")");
}

void checkWritable(const std::string& path, std::string_view setting) {
    const std::string reason = unwritableReason(path);
    if (!reason.empty()) {
        throw kernelError(QZ_ERROR_FILE, "Cannot open file [", path, "] for writing: ", reason, " (", setting, ")");
    }
}

}  // namespace tarvek
