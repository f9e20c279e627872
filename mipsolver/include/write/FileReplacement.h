#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

namespace mipsolver {

// A file written whole or not at all. Its bytes go to a new file in the
// target's folder (so that the rename stays on one file system); Commit
// flushes that file to the disk, names it and renames it over the target in
// one step. Until then the target is untouched, and a replacement destroyed
// without a commit (a failed write, an exception) removes its file. Every
// step reports the system's errno; nothing throws.
//
// Where the file system allows it, the new file has no name until the commit
// (O_TMPFILE), so that a process ended by any signal, even SIGKILL, leaves
// nothing behind; elsewhere it is a file named after the target with a
// unique tail, which only such an end leaves behind.
//
// The new file is created with the permissions a plain create gives (the
// umask applies); an existing target keeps its mode and, where the process
// may set it, its owner. A symbolic link is followed: the file it names is
// replaced and the link stays. A target that exists but is not a regular file
// (a terminal, a pipe, /dev/null) cannot be replaced and is written in place.
// An existing file that the process may not write is refused, as a write in
// place would be.
//
// The core's file-format registry uses it as well as the problem writer: this
// library is the lower layer of the two.
class FileReplacement {
public:
    // Creates the new file (or opens a target written in place); IsOpen tells
    // whether that worked, Error why not.
    explicit FileReplacement(const std::string& target);
    // Closes the new file and removes it unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    // The descriptor of the new file, -1 when none: for a writer that writes
    // through a descriptor of its own (zlib), which then reports its errors.
    int Descriptor() const { return descriptor_; }
    // The errno of the first step that failed, 0 while none did.
    int Error() const { return error_; }

    // Writes the bytes whole, retrying short writes; false on the first
    // failure, after which every write fails at once and Commit refuses.
    bool Write(const char* data, size_t size);
    // Flushes the new file to the disk, closes it and renames it over the
    // target; false (the new file removed) when any step fails.
    bool Commit();

private:
    // Creates the named new file beside the target.
    void createNamed();
    // Gives the unnamed new file a unique name beside the target.
    void linkUnnamed();
    void removeNew();

    std::string target_;
    // The target's name with the process's number: new files' names begin so.
    std::string stem_;
    // The new file's name; empty for an unnamed file until the commit names it.
    std::string temporary_;
    int descriptor_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
    bool committed_ = false;
};

// A buffered output stream buffer into a FileReplacement. A failed write
// makes every later overflow and sync fail at once; the put area never grows
// past its buffer, whatever the caller does after a failure.
class FileReplacementBuf : public std::streambuf {
public:
    static constexpr size_t kBufferSize = 1 << 16;

    explicit FileReplacementBuf(FileReplacement& file);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Hands the put area to the file and empties it; false on failure.
    bool flushBuffer();

    FileReplacement& file_;
    std::vector<char> buffer_;
};

}  // namespace mipsolver
