/*
 * Reports memory use per module and sets up the size classes that small blocks come from. The byte
 * counts and allocation counts live in statistics_, and WriteReport prints them module by module.
 * An optional stream, trace_, receives one line for an allocation or a release and, on
 * destruction, the full report.
 */
#include "memmanager/MemManager.h"

#include <iomanip>

namespace mipsolver {
namespace {

// Indexed by module number, so the order must follow the module constants. A missing entry would
// leave a null pointer that WriteReport then streams.
constexpr const char* kModuleNames[kMemModuleCount] = {
    "Matrix",
    "RowCol Data",
    "Simplex",
    "Presolve",
    "LU Factor",
    "MIP Tree",
    "MIP Tree Node",
    "MIP Tree Node Diff",
    "MIP Tree Node Diff Bound",
    "MIP Tree Node Diff Sol",
    "MIP Tree Node Diff Wei",
    "MIP Tree Workers",
    "MIP Cuts",
    "MIP Heuristics",
    "MIP Node Queue",
    "MIP Branch",
    "MIP Branch & Cut",
    "Memory Pools",
    "Static Memory Pools",
    "API",
    "Solutions",
    "Names",
    "Other",
    "Memory Total",
};

// G, M, K and B of a byte count, each right-aligned in 5 characters; divisions
// truncate toward zero and remainders keep the sign of v.
void printBytes(std::ostream& stream, int64_t v) {
    // For v = 1049600 this prints 0 GB, 1 MB, 1 KB and 0 B: v / 1024 is 1025, whose remainder by
    // 1024 is 1.
    stream << std::right << std::setw(5) << v / (int64_t{1} << 30) << " GB " << std::setw(5)
           << (v / (int64_t{1} << 20)) % 1024 << " MB " << std::setw(5) << (v / 1024) % 1024 << " KB"
           << std::setw(5) << v % 1024 << " B";
}

void endLine(std::ostream& stream) { stream << '\n' << std::flush; }

}  // namespace

// A module number out of range yields an empty string, never null, so the result can be streamed
// directly.
const char* MemModuleName(MemModule module) {
    return module >= 0 && module < kMemModuleCount ? kModuleNames[module] : "";
}

void MemStatistics::PrintCurUsage(std::ostream& stream, MemModule module) const {
    printBytes(stream, curBytes_[module]);
}

void MemStatistics::PrintMaxUsage(std::ostream& stream, MemModule module) const {
    printBytes(stream, maxBytes_[module]);
}

MemManager::MemManager(Env* env, const SystemHeap& heap) : env_(env), heap_(&heap), statistics_(env) {
    for (int k = 0; k < kSizeClasses; ++k) {
        // Class k holds blocks of 8 * (k + 1) bytes: 8 for k = 0, 24 for k = 2.
        sizeClasses_[k].UseHeap(heap);
        sizeClasses_[k].Init(8 * (k + 1), kBlocksPerChunk);
    }
}

MemManager::~MemManager() {
    // Without a trace stream nothing is reported. An exception leaving a destructor would end the
    // process, hence the catch.
    if (trace_) {
        try {
            WriteReport(*trace_);
        } catch (...) {
            // A destructor gives up the report rather than fail.
        }
    }
}

void MemManager::WriteReport(std::ostream& stream) const {
    Guarded([&] {
        endLine(stream);
        stream << "Memory statistics";
        endLine(stream);
        endLine(stream);
        for (MemModule m = 0; m < kMemModuleCount; ++m) {
            stream << "Usage in module   : " << kModuleNames[m];
            endLine(stream);
            stream << "  -Cur usage      : ";
            statistics_.PrintCurUsage(stream, m);
            endLine(stream);
            stream << "  -Cur allocs     : " << std::right << std::setw(5) << statistics_.CurAllocs(m);
            endLine(stream);
            endLine(stream);
            stream << "  -Max usage      : ";
            statistics_.PrintMaxUsage(stream, m);
            endLine(stream);
            stream << "  -Max allocs     : " << std::right << std::setw(5) << statistics_.MaxAllocs(m);
            endLine(stream);
            endLine(stream);
        }
    });
}

// Dereferences trace_ untested, so the caller must first make sure that a trace stream is set.
void MemManager::traceAllocate(const void* base, uint64_t n, uint64_t s, const char* file, int32_t line,
                               MemModule module) const {
    *trace_ << "Allocate     : size = " << s << " num = " << n << " stat = " << module << " pointer =  " << base
            << " filename = " << file << " line = " << line << '\n'
            << std::flush;
}

// Same precondition on trace_ as traceAllocate; s is printed as the size and d as the length.
void MemManager::traceDeallocate(const void* base, uint64_t s, uint64_t d, const char* file, int32_t line,
                                 MemModule module) const {
    *trace_ << "Deallocate : pointer = " << base << " stat = " << module << " size = " << s << " filename = " << file
            << " line = " << line << " length = " << d << '\n'
            << std::flush;
}

}  // namespace mipsolver
