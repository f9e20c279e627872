#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tarvek {

class BSolver;

// One file format: its extension (lower case, without the dot), the reader
// and writer callbacks it has, and its flags. A reader receives the solver and
// an input stream at the start of the file (decompressed when the name ends in
// "gz"); a writer an output stream on an empty file, and stops at the
// stream's first failure. Neither opens or closes the stream; both throw
// KernelError on failure. A format that cannot hold every model has a check,
// which throws what its writer would refuse.
struct FileFormat {
    using Reader = void (*)(BSolver*, std::istream&);
    using Writer = void (*)(BSolver*, std::ostream&);
    using Check = void (*)(BSolver*);

    // An input format refused unless advanced formats are allowed.
    static constexpr int32_t kRefusedInput = 1;
    // A format offered only when advanced formats are allowed.
    static constexpr int32_t kAdvancedOnly = 2;

    std::string displayName;
    std::string extension;
    Reader reader;
    Writer writer;
    int32_t flags;
    Check check = nullptr;
};

// Picks a file's format from the extension of its name, opens the file
// (through gzip when the name ends in "gz") and hands the stream to the
// format's reader or writer. Every whole-file load or save of a solver goes
// through one registry made for the call.
class FileFormatRegistry {
public:
    // The built-in formats: text and binary model, solution file, QZP program,
    // LP and MPS input, DOT output; advanced formats not allowed.
    FileFormatRegistry();

    void setAdvancedFormatsAllowed(bool allowed) { advancedAllowed_ = allowed; }
    bool advancedFormatsAllowed() const { return advancedAllowed_; }
    const std::vector<FileFormat>& formats() const { return formats_; }

    // Whether a format writes the path (by its extension); opens nothing.
    bool writes(const std::string& path) const;
    // The extensions of the formats that write, each with its dot, in table
    // order (".qzm", ".qzb", ...).
    std::vector<std::string> writtenExtensions() const;

    // Loads the file into the solver. Opens nothing for writing.
    void read(BSolver* solver, const std::string& path) const;
    // Saves the solver into the file, creating or replacing it. The file is
    // written beside the path and renamed over it only once whole, so that a
    // failed write leaves an existing file as it was; the errors name the
    // path and the system's reason. A model with a native function, or one
    // the format cannot hold, is refused before anything is opened.
    void write(BSolver* solver, const std::string& path) const;
    // Throws what write would refuse for the solver's model before opening
    // anything (a native function, what the path's format cannot hold), so
    // that a caller can refuse a save before the work it saves. Nothing for
    // a path no format writes.
    void checkWritable(BSolver* solver, const std::string& path) const;

    // Opens a file for reading: through gzip when its name ends in "gz" (in
    // any case), else as a plain file in binary mode; throws KernelError FILE
    // "Cannot open file [path]" with the system's reason. The readers of the registry and of QZP
    // programs ("x.qzp.gz") share it.
    static std::unique_ptr<std::istream> openInput(const std::string& path);

private:
    // The format for the path and the direction, or null; sets compressed.
    const FileFormat* select(const std::string& path, bool forReading, bool& compressed) const;

    std::vector<FileFormat> formats_;
    bool advancedAllowed_ = false;
};

}  // namespace tarvek
