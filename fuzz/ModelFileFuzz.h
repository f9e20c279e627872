#pragma once

// The model-file targets: a file loaded from memory or through a gzip file,
// then saved, reloaded and saved again. A load may fail only with a
// KernelError; a file that loads once must save, and its saved form must load
// and save to the same bytes.

#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "api/qzapi.h"
#include "io/FileFormatRegistry.h"
#include "io/ModelReader.h"
#include "io/ModelWriter.h"
#include "kernel/KernelError.h"

namespace tarvek::fuzz {

struct SolverHandle {
    BSolver* s = qz_create_solver();
    SolverHandle() { qz_set_verbosity(s, 0); }
    ~SolverHandle() { qz_delete_solver(s); }
    SolverHandle(const SolverHandle&) = delete;
    SolverHandle& operator=(const SolverHandle&) = delete;
};

struct ModelFormat {
    void (*read)(BSolver*, std::istream&);
    void (*write)(BSolver*, std::ostream&);
    const char* gzipFileName;  // in the working directory
};

inline std::string saved(const ModelFormat& format, BSolver* s) {
    std::ostringstream out;
    format.write(s, out);
    return out.str();
}

// Writes the bytes as a file; compressed by zlib unless they are gzip already.
inline void writeGzipFile(const char* path, std::string_view bytes) {
    bool isGzip = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
                  static_cast<unsigned char>(bytes[1]) == 0x8B;
    gzFile file = gzopen(path, isGzip ? "wbT" : "wb6");
    require(file != nullptr, std::string("cannot write ") + path);
    if (!bytes.empty()) gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(file);
}

// Loads the input (through a gzip file when it is gzip data, and for one
// input in four); true when it loaded.
inline bool load(const ModelFormat& format, BSolver* s, std::string_view bytes) {
    bool gzipData = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
                    static_cast<unsigned char>(bytes[1]) == 0x8B;
    try {
        if (gzipData || bytes.size() % 4 == 1) {
            writeGzipFile(format.gzipFileName, bytes);
            FileFormatRegistry().read(s, format.gzipFileName);
        } else {
            std::istringstream in{std::string(bytes)};
            format.read(s, in);
        }
        return true;
    } catch (const KernelError&) {
        return false;
    }
}

// The solver's saved form loaded into a new solver.
inline void reload(const ModelFormat& format, const std::string& bytes, BSolver* into) {
    try {
        std::istringstream in(bytes);
        format.read(into, in);
    } catch (const KernelError& e) {
        fail("a saved file does not load: " + e.message());
    }
}

// The round trip of a loaded solver: saved, reloaded and saved again, the same
// bytes. One change is allowed: a constant the file gave without a value is
// a constant 0 of its own, saved with the value 0, which a reload shares with
// an existing constant 0; the model then has fewer expressions and is saved
// the same way from there on.
inline void checkRoundTrip(const ModelFormat& format, BSolver* s) {
    std::string first;
    try {
        first = saved(format, s);
    } catch (const KernelError& e) {
        fail("a loaded file cannot be saved: " + e.message());
    }
    SolverHandle again;
    reload(format, first, again.s);
    const std::string second = saved(format, again.s);
    if (second == first) return;
    if (qz_nb_expressions(again.s) < qz_nb_expressions(s)) {
        SolverHandle third;
        reload(format, second, third.s);
        if (saved(format, third.s) == second) return;
    }
    size_t at = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
    size_t from = at < 40 ? 0 : at - 40;
    fail("a saved file does not save to the same bytes (" + std::to_string(first.size()) + " then " +
         std::to_string(second.size()) + " bytes); at byte " + std::to_string(at) + ":\n" + first.substr(from, 120) +
         "\nthen:\n" + second.substr(from, 120));
}

// The LP and MPS targets: the input read through the reader callback into a
// new solver; only a KernelError may leave it.
inline void readProblem(void (*read)(BSolver*, std::istream&), const uint8_t* data, size_t size) {
    SolverHandle solver;
    std::istringstream in{std::string(reinterpret_cast<const char*>(data), size)};
    try {
        read(solver.s, in);
    } catch (const KernelError&) {
    }
}

}  // namespace tarvek::fuzz
