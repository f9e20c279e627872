/*
 * Checks how MemManager serves, charges, traces and reports requests, with CountingHeap in place
 * of the C heap so that heap calls can be counted or refused. A request is the elements plus an
 * 8-byte count word in front of them; up to 160 bytes it comes from one of twenty size classes,
 * above that straight from the heap. Each is charged to its module and to the total, and a release
 * must take back the same amount. The last two tests use MemStatistics and a separate manager
 * directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "ExcCapture.h"
#include "AllocationFailure.h"
#include "memmanager/MemManager.h"

namespace mipsolver {
namespace {

using test::CountingHeap;

// At 200 bytes, a single element already exceeds the 152 bytes that the largest size class has
// left after the count word.
struct Large {
    char bytes[200];
};

using test::CodeOf;

// Reads the word just before the payload, so it needs a pointer that the manager handed out and
// that has not been released.
uint64_t countWord(const void* p) { return *reinterpret_cast<const uint64_t*>(static_cast<const char*>(p) - 8); }

class MemManagerTest : public ::testing::Test {
protected:
    // The manager is a member, so it is constructed before this reset and destroyed after the one
    // in TearDown.
    void SetUp() override { CountingHeap::Reset(); }
    void TearDown() override { CountingHeap::Reset(); }

    // The size class that served the last request, or -1 for the C heap.
    int classInUse() const {
        // Returns the first class with a block out, which identifies the request as long as no
        // other one is live.
        for (int k = 0; k < 20; ++k)
            if (manager.SizeClass(k).BlocksOut() > 0) return k;
        return -1;
    }

    // Expects the same figures for the module and for the total, so no other module may have
    // anything charged at the time.
    void expectCharged(MemModule module, int64_t requests, int64_t bytes) {
        EXPECT_EQ(manager.Statistics().CurAllocs(module), requests);
        EXPECT_EQ(manager.Statistics().CurBytes(module), bytes);
        EXPECT_EQ(manager.Statistics().CurAllocs(MemModuleTotal), requests);
        EXPECT_EQ(manager.Statistics().CurBytes(MemModuleTotal), bytes);
    }

    MemManager manager{nullptr, CountingHeap::Heap()};
};

TEST_F(MemManagerTest, RequestsGoToASizeClassOrTheHeapByTheirSize) {
    struct Case {
        const char* name;
        std::function<void*()> allocate;
        std::function<void(void*)> release;
        int sizeClass;  // -1: the C heap
        int64_t charged;
    };
    // The sample supplies its type alone. Allocation and release are bound to that type, and add
    // fills in the name, class and charge afterwards.
    auto of = [this](auto sample, uint64_t n) {
        using T = decltype(sample);
        return Case{"", [this, n] { return static_cast<void*>(manager.Allocate<T>(n, "f", 1, 3)); },
                    [this](void* p) { manager.Deallocate<T>(static_cast<T*>(p), "f", 2, 3); }, 0, 0};
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, Case c, int sizeClass, int64_t charged) {
        c.name = name;
        c.sizeClass = sizeClass;
        c.charged = charged;
        cases.push_back(c);
    };
    // 38 ints take 152 bytes, 160 with the count word, which is the limit of class 19. The charge
    // for a size class is 10 above that sum, here 170; one more int goes to the heap and is
    // charged exactly 164. One char makes 9 bytes, too many for class 0, and is charged 19.
    add("38 ints: 160 bytes", of(int{}, 38), 19, 170);
    add("39 ints: 164 bytes", of(int{}, 39), -1, 164);
    add("1 char: 9 bytes", of(char{}, 1), 1, 19);
    add("152 chars", of(char{}, 152), 19, 170);
    add("153 chars", of(char{}, 153), -1, 161);
    add("19 doubles", of(double{}, 19), 19, 170);
    add("20 doubles", of(double{}, 20), -1, 168);
    add("one record above 152 bytes", of(Large{}, 1), -1, 208);
    int64_t peak = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t heapCalls = CountingHeap::Allocations();
        void* p = c.allocate();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(classInUse(), c.sizeClass);
        if (c.sizeClass < 0) {
            // A size class may reuse a chunk it already holds, so the number of heap calls is
            // fixed for direct heap requests alone.
            EXPECT_EQ(CountingHeap::Allocations(), heapCalls + 1);
        }
        expectCharged(3, 1, c.charged);
        c.release(p);
        expectCharged(3, 0, 0);
        // The maximum keeps the peak.
        peak = std::max(peak, c.charged);
        EXPECT_EQ(manager.Statistics().MaxBytes(3), peak);
        EXPECT_EQ(classInUse(), -1);
    }
    // Each case releases its block before the next one starts, so two requests are never live
    // together.
    EXPECT_EQ(manager.Statistics().MaxAllocs(3), 1);
}

TEST_F(MemManagerTest, NothingIsCountedForZeroElementsOrANullRelease) {
    std::ostringstream trace;
    // Tracing is switched on so that the empty text below proves these calls write no line either.
    manager.SetTrace(&trace);
    EXPECT_EQ(manager.Allocate<int>(0, "f", 1, 0), nullptr);
    EXPECT_EQ(manager.AllocateZero<double>(0, "f", 1, 0), nullptr);
    EXPECT_EQ(manager.NewArray<int>(0, "f", 1, 0), nullptr);
    manager.Deallocate<int>(nullptr, "f", 1, 0);
    manager.DeallocateZero<int>(nullptr, "f", 1, 0);
    manager.DeleteArray<int>(nullptr, "f", 1, 0);
    expectCharged(0, 0, 0);
    EXPECT_EQ(trace.str(), "");
    // The stream is local and the manager outlives it. A manager still tracing writes its report
    // at destruction, so the stream must be detached here.
    manager.SetTrace(nullptr);
}

TEST_F(MemManagerTest, TheCountWordHoldsTheElementCount) {
    double* p = manager.AllocateZero<double>(3, "f", 1, 4);
    // The word holds 3, the number of elements, and not their 24 bytes.
    EXPECT_EQ(countWord(p), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], 0.0);
    manager.DeallocateZero(p, "f", 1, 4);
    expectCharged(4, 0, 0);
}

TEST_F(MemManagerTest, TheZeroFillStopsAtTheElements) {
    // 3 ints: 20 bytes from size class 2 (24-byte payload); the block comes
    // back last in, first out with its four spare bytes as they were.
    int* first = manager.Allocate<int>(3, "f", 1, 0);
    EXPECT_EQ(classInUse(), 2);
    // Covers the 12 bytes of the three ints and the 4 spare bytes behind them, which with the
    // count word fill the 24-byte payload.
    std::memset(first, 0x5A, 16);
    manager.Deallocate(first, "f", 1, 0);
    int* zeroed = manager.AllocateZero<int>(3, "f", 1, 0);
    ASSERT_EQ(zeroed, first);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(zeroed[k], 0);
    EXPECT_EQ(zeroed[3], 0x5A5A5A5A);
    manager.DeallocateZero(zeroed, "f", 1, 0);
}

TEST_F(MemManagerTest, NewArrayZeroesNumbersOnly) {
    int* ints = manager.NewArray<int>(5, "f", 1, 0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ints[k], 0);
    manager.DeleteArray(ints, "f", 1, 0);
    expectCharged(0, 0, 0);
}

TEST_F(MemManagerTest, SizesBeyond64BitsAndRefusedRequestsAreOutOfMemory) {
    size_t records = 0;
    // 2^61 doubles of 8 bytes make 2^64, which would wrap to 0 and look like a tiny request.
    EXPECT_EQ(CodeOf([&] { manager.Allocate<double>(uint64_t{1} << 61, "f", 1, 0); }, &records), VnlRetSpace);
    EXPECT_EQ(records, 1u);
    // The product fits here, but adding the 8-byte count word reaches 2^64. The next case
    // overflows in the product, at about twice the 64-bit range.
    EXPECT_EQ(CodeOf([&] { manager.Allocate<char>(UINT64_MAX - 7, "f", 1, 0); }), VnlRetSpace);
    EXPECT_EQ(CodeOf([&] { manager.Allocate<Large>(UINT64_MAX / 100, "f", 1, 0); }), VnlRetSpace);
    EXPECT_EQ(CountingHeap::Allocations(), 0u);

    CountingHeap::Refuse(0);
    // 100 ints need 408 bytes and go straight to the heap, so the refusal leaves a single trace
    // record.
    EXPECT_EQ(CodeOf([&] { manager.Allocate<int>(100, "f", 1, 0); }, &records), VnlRetSpace);
    EXPECT_EQ(records, 1u);
    // The zero pair guards once more around the plain operation.
    CountingHeap::Refuse(0);
    EXPECT_EQ(CodeOf([&] { manager.AllocateZero<int>(100, "f", 1, 0); }, &records), VnlRetSpace);
    EXPECT_EQ(records, 2u);
    // A size class whose chunk is refused: the class, the growth and the request.
    CountingHeap::Refuse(0);
    EXPECT_EQ(CodeOf([&] { manager.Allocate<int>(1, "f", 1, 0); }, &records), VnlRetSpace);
    EXPECT_EQ(records, 3u);
    // Charging must come after the memory is obtained: the failed requests show up neither in the
    // current figures nor in the maximum.
    expectCharged(0, 0, 0);
    EXPECT_EQ(manager.Statistics().MaxAllocs(MemModuleTotal), 0);
}

TEST_F(MemManagerTest, TraceLines) {
    std::ostringstream trace;
    manager.SetTrace(&trace);
    double* p = manager.Allocate<double>(5, "alloc.cpp", 12, 3);
    manager.Deallocate(p, "free.cpp", 34, 3);
    manager.SetTrace(nullptr);
    std::ostringstream base;
    // Trace lines print the start of the block, 8 bytes before the payload. The expected text goes
    // through the same stream operator because the printed form of a pointer depends on the
    // platform.
    base << static_cast<const void*>(reinterpret_cast<char*>(p) - 8);
    // The length of 48 is 5 doubles of 8 bytes plus the count word. The release is given no count,
    // so it has to recover the 5 from the block.
    EXPECT_EQ(trace.str(), "Allocate     : size = 8 num = 5 stat = 3 pointer =  " + base.str() +
                               " filename = alloc.cpp line = 12\n"
                               "Deallocate : pointer = " +
                               base.str() + " stat = 3 size = 8 filename = free.cpp line = 34 length = 48\n");
}

TEST_F(MemManagerTest, TheReport) {
    char* p = manager.Allocate<char>(1528, "f", 1, MemModuleSimplex);  // 1536 bytes from the heap
    std::ostringstream report;
    manager.WriteReport(report);
    // Released after the report is written, so that the block still appears as current usage.
    manager.Deallocate(p, "f", 1, MemModuleSimplex);

    std::vector<std::string> lines;
    std::istringstream in(report.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u + 24 * 7);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Memory statistics");
    EXPECT_EQ(lines[2], "");
    const std::vector<std::string> simplex(lines.begin() + 3 + 2 * 7, lines.begin() + 3 + 3 * 7);
    EXPECT_EQ(simplex, (std::vector<std::string>{"Usage in module   : Simplex",
                                                 "  -Cur usage      :     0 GB     0 MB     1 KB  512 B",
                                                 "  -Cur allocs     :     1", "",
                                                 "  -Max usage      :     0 GB     0 MB     1 KB  512 B",
                                                 "  -Max allocs     :     1", ""}));
    for (MemModule m = 0; m < kMemModuleCount; ++m)
        EXPECT_EQ(lines[3 + 7 * m], std::string("Usage in module   : ") + MemModuleName(m));
    EXPECT_EQ(lines[3 + 7 * 23], "Usage in module   : Memory Total");
}

TEST(MemStatisticsTest, ByteFormatAndLimits) {
    MemStatistics statistics(nullptr);
    // 1025 MB carry over as 1 GB and 1 MB, and 2049 bytes split into 2 KB and 1 B, so the 3 GB
    // become 4.
    statistics.Add(0, (uint64_t{3} << 30) + (uint64_t{1025} << 20) + 2049);
    std::ostringstream text;
    statistics.PrintCurUsage(text, 0);
    EXPECT_EQ(text.str(), "    4 GB     1 MB     2 KB    1 B");
    // 2^63 is one more than a signed 64-bit count can hold. The refusal must come before the
    // request is counted, so the number of allocations stays at 1.
    EXPECT_EQ(CodeOf([&] { statistics.Add(0, uint64_t{1} << 63); }), VnlRetPosBug);
    EXPECT_EQ(statistics.CurAllocs(0), 1);
}

TEST(MemManagerDestructionTest, TheReportIsWrittenAtDestructionWhileTracing) {
    std::ostringstream trace;
    {
        // Destroyed at the end of the inner block, while the stream declared outside it is still
        // alive to receive the report.
        MemManager manager(nullptr);
        manager.SetTrace(&trace);
    }
    EXPECT_NE(trace.str().find("Memory statistics"), std::string::npos);
    EXPECT_NE(trace.str().find("Usage in module   : Memory Total"), std::string::npos);
}

}  // namespace
}  // namespace mipsolver
