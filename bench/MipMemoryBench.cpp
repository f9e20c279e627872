// The LP/MIP solver's memory manager beside a malloc pass-through that keeps
// the same count word and statistics: nanoseconds per allocate/release pair and
// peak resident memory on three workloads (W1 LIFO bursts, W2 random churn with
// 5% of requests above 160 bytes, W3 std::map churn through the container
// allocator), the cost of a pair at a chunk boundary of a size class, and the
// work-array pools and sparse work vectors.
//
// Each workload runs in a child process of its own, so that its peak resident
// memory is its own. Usage: MipMemoryBench [scale], scale 1 by default.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"
#include "vector/SparseVector.h"

using namespace mipsolver;

namespace {

constexpr const char* kFile = "MipMemoryBench";

// Every request straight from the C heap, with the count word and the module
// statistics of the memory manager.
class MallocPassThrough {
public:
    template <class T>
    T* Allocate(uint64_t n, const char*, int32_t, MemModule module) {
        if (n == 0) return nullptr;
        uint64_t d;
        if (__builtin_mul_overflow(n, sizeof(T), &d) || __builtin_add_overflow(d, 8, &d)) throw std::bad_alloc();
        char* base = static_cast<char*>(std::malloc(d));
        if (!base) throw std::bad_alloc();
        *reinterpret_cast<uint64_t*>(base) = n;
        statistics_.Add(module, d);
        return reinterpret_cast<T*>(base + 8);
    }

    template <class T>
    void Deallocate(T* p, const char*, int32_t, MemModule module) {
        if (!p) return;
        char* base = reinterpret_cast<char*>(p) - 8;
        const uint64_t d = *reinterpret_cast<const uint64_t*>(base) * sizeof(T) + 8;
        std::free(base);
        statistics_.Remove(module, d);
    }

private:
    MemStatistics statistics_{nullptr};
};

// The container allocator over either manager.
template <class T, class Manager>
struct Allocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = Allocator<U, Manager>;
    };
    Allocator(Manager* m) : manager(m) {}
    template <class U>
    Allocator(const Allocator<U, Manager>& other) : manager(other.manager) {}
    T* allocate(size_t n) { return manager->template Allocate<T>(n, kFile, 1, MemModuleOther); }
    void deallocate(T* p, size_t) { manager->template Deallocate<T>(p, kFile, 2, MemModuleOther); }
    template <class U>
    bool operator==(const Allocator<U, Manager>& other) const {
        return manager == other.manager;
    }
    Manager* manager;
};

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double nsPerPair;
    double peakMegabytes;
};

// Runs work() in a child process; work returns nanoseconds per pair.
template <class Work>
Figures inChild(const Work& work) {
    int channel[2];
    if (pipe(channel) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double ns = work();
        if (write(channel[1], &ns, sizeof ns) != sizeof ns) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    double ns = 0;
    if (read(channel[0], &ns, sizeof ns) != sizeof ns) ns = -1;
    close(channel[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {ns, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// W1: bursts of 1 to 64 requests of 1 to 150 bytes, released in reverse order.
template <class Manager>
double lifoBursts(Manager& manager, uint64_t pairs) {
    std::mt19937 random(1);
    std::vector<char*> burst(64);
    std::vector<uint32_t> sizes(64);
    uint64_t done = 0;
    const double start = nowSeconds();
    while (done < pairs) {
        const uint32_t count = 1 + random() % 64;
        for (uint32_t k = 0; k < count; ++k) {
            sizes[k] = 1 + random() % 150;
            burst[k] = manager.template Allocate<char>(sizes[k], kFile, 1, MemModuleOther);
            burst[k][0] = static_cast<char>(k);
        }
        for (uint32_t k = count; k-- > 0;) manager.template Deallocate<char>(burst[k], kFile, 2, MemModuleOther);
        done += count;
    }
    return (nowSeconds() - start) * 1e9 / static_cast<double>(done);
}

// W2: 100,000 live slots, each step releases a random slot and fills it again;
// 5% of the requests are of 161 to 4096 bytes, the others of 1 to 152.
template <class Manager>
double randomChurn(Manager& manager, uint64_t pairs) {
    std::mt19937 random(2);
    constexpr uint32_t kSlots = 100000;
    std::vector<char*> slots(kSlots, nullptr);
    auto request = [&] {
        const uint32_t bytes = random() % 100 < 5 ? 161 + random() % 3936 : 1 + random() % 152;
        char* p = manager.template Allocate<char>(bytes, kFile, 1, MemModuleOther);
        p[0] = 1;
        return p;
    };
    for (char*& slot : slots) slot = request();
    const double start = nowSeconds();
    for (uint64_t step = 0; step < pairs; ++step) {
        char*& slot = slots[random() % kSlots];
        manager.template Deallocate<char>(slot, kFile, 2, MemModuleOther);
        slot = request();
    }
    const double ns = (nowSeconds() - start) * 1e9 / static_cast<double>(pairs);
    for (char* slot : slots) manager.template Deallocate<char>(slot, kFile, 2, MemModuleOther);
    return ns;
}

// W3: a std::map of up to 200,000 keys; each step inserts an absent random key
// or erases a present one (one node allocated or released per step).
template <class Manager>
double mapChurn(Manager& manager, uint64_t pairs) {
    using Node = std::pair<const int32_t, int32_t>;
    std::map<int32_t, int32_t, std::less<int32_t>, Allocator<Node, Manager>> map{Allocator<Node, Manager>(&manager)};
    std::mt19937 random(3);
    for (int32_t k = 0; k < 100000; ++k) map.emplace(static_cast<int32_t>(random() % 200000), k);
    const double start = nowSeconds();
    for (uint64_t step = 0; step < 2 * pairs; ++step) {
        const int32_t key = static_cast<int32_t>(random() % 200000);
        auto it = map.find(key);
        if (it != map.end())
            map.erase(it);
        else
            map.emplace(key, 0);
    }
    // Two steps make about one insertion and one erasure.
    return (nowSeconds() - start) * 1e9 / static_cast<double>(pairs);
}

// A pair at the boundary of a size class whose chunks are all full: the
// allocation takes a new chunk and the release gives it back whenever the
// chunk slots number 3 to 9.
template <class Manager>
double chunkBoundary(Manager& manager, uint32_t fullChunks, uint64_t pairs) {
    std::vector<char*> held;
    for (uint64_t k = 0; k < fullChunks * MemManager::kBlocksPerChunk; ++k)
        held.push_back(manager.template Allocate<char>(16, kFile, 1, MemModuleOther));
    const double start = nowSeconds();
    for (uint64_t step = 0; step < pairs; ++step)
        manager.template Deallocate<char>(manager.template Allocate<char>(16, kFile, 1, MemModuleOther), kFile, 2,
                                          MemModuleOther);
    const double ns = (nowSeconds() - start) * 1e9 / static_cast<double>(pairs);
    for (char* p : held) manager.template Deallocate<char>(p, kFile, 2, MemModuleOther);
    return ns;
}

volatile double gSink = 0;
uint64_t gHeapCalls = 0;
void* countedMalloc(size_t bytes) {
    ++gHeapCalls;
    return std::malloc(bytes);
}
void countedFree(void* block) {
    ++gHeapCalls;
    std::free(block);
}
const SystemHeap kCountedHeap{&countedMalloc, &countedFree};

// Heap calls (C heap and operator new) made by work().
template <class Work>
uint64_t heapCalls(const Work& work) {
    const uint64_t before = gHeapCalls + bench::allocationCount();
    work();
    return gHeapCalls + bench::allocationCount() - before;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : small ? 0.01 : 1.0;
    const uint64_t pairs = static_cast<uint64_t>(5000000 * scale);

    std::printf("Allocate/release pairs (%llu per workload), each workload in a process of its own\n",
                static_cast<unsigned long long>(pairs));
    const Figures idle = inChild([] { return 0.0; });
    std::printf("peak RSS of a child that does nothing: %.1f MB\n\n", idle.peakMegabytes);
    const bench::Table table{{"MemManager ns/pair", 1},
                             {"pass-through ns/pair", 1},
                             {"ratio", 2},
                             {"MemManager peak MB", 1},
                             {"pass-through peak MB", 1},
                             {"workload", bench::Table::kText}};
    table.printHeader();
    auto row = [&](const char* name, auto run) {
        const Figures ours = inChild([&] {
            MemManager manager(nullptr);
            return run(manager);
        });
        const Figures theirs = inChild([&] {
            MallocPassThrough manager;
            return run(manager);
        });
        table.printRow({ours.nsPerPair, theirs.nsPerPair, ours.nsPerPair / theirs.nsPerPair, ours.peakMegabytes,
                        theirs.peakMegabytes, name});
    };
    row("W1 LIFO bursts", [&](auto& manager) { return lifoBursts(manager, pairs); });
    row("W2 random churn", [&](auto& manager) { return randomChurn(manager, pairs); });
    row("W3 std::map churn", [&](auto& manager) { return mapChurn(manager, pairs); });

    std::printf("\nA pair at a chunk boundary of a size class (24-byte blocks, 5000 per chunk)\n");
    const bench::Table boundary{{"chunk slots"}, {"MemManager ns/pair", 1}, {"pass-through ns/pair", 1}};
    boundary.printHeader();
    const uint64_t boundaryPairs = static_cast<uint64_t>(20000 * scale) + 1;
    for (uint32_t slots = 3; slots <= 10; ++slots) {
        MemManager manager(nullptr);
        MallocPassThrough passThrough;
        boundary.printRow({slots, chunkBoundary(manager, slots - 1, boundaryPairs),
                           chunkBoundary(passThrough, slots - 1, boundaryPairs)});
    }

    std::printf("\nWork-array pools and sparse work vectors (10,000 rows and columns)\n");
    const bench::Table pools{{"ns/op", 1}, {"heap calls after warm-up"}, {"operation", bench::Table::kText}};
    pools.printHeader();
    Env env(nullptr, kCountedHeap);
    MemPools& memory = *env.GetMemory();
    memory.Resize(10000, 10000, 20000);
    const uint64_t operations = static_cast<uint64_t>(2000000 * scale) + 1;
    auto timed = [&](const char* name, auto operation) {
        operation();  // warm-up
        double ns = 0;
        const uint64_t calls = heapCalls([&] {
            const double start = nowSeconds();
            for (uint64_t k = 0; k < operations; ++k) operation();
            ns = (nowSeconds() - start) * 1e9 / static_cast<double>(operations);
        });
        pools.printRow({ns, calls, name});
    };
    timed("MemPools Get/Put double array", [&] {
        double* array = memory.Get<double>(PoolRows, kFile, 1);
        array[0] = 1.0;
        memory.Put(array, PoolRows, kFile, 2);
    });
    timed("MemPools Get/Put MarkArray", [&] {
        MarkArray* map = memory.Get<MarkArray>(PoolColumns, kFile, 1);
        memory.Put(map, PoolColumns, kFile, 2);
    });
    timed("nested Get/Put of three categories", [&] {
        int32_t* a = memory.Get<int32_t>(PoolRows, kFile, 1);
        double* b = memory.Get<double>(PoolColumns, kFile, 1);
        IdxPair<double>* c = memory.Get<IdxPair<double>>(PoolRowsAndColumns, kFile, 1);
        memory.Put(c, PoolRowsAndColumns, kFile, 2);
        memory.Put(b, PoolColumns, kFile, 2);
        memory.Put(a, PoolRows, kFile, 2);
    });
    timed("pooled SparseVector built and ended", [&] { SparseVector<double> v(env, 10000, PoolRows, true); });
    SparseVector<double> vector(env, 10000, PoolRows, true);
    uint32_t state = 5;
    auto draw = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>(state % 10000);
    };
    timed("SparseVector Add", [&] {
        vector.Add(draw(), 1.0, 1e-12);
        if (vector.Nnz() > 500) vector.Clear();
    });
    timed("SparseVector GetValue", [&] { gSink = gSink + vector.GetValue(draw()); });
    timed("SparseVector Set then Remove", [&] {
        const int32_t index = draw();
        vector.Set(index, 2.0);
        vector.Remove(index);
    });
    timed("SparseVector Clear of 64 entries", [&] {
        for (int32_t k = 0; k < 64; ++k) vector.Set(k * 97, 1.0);
        vector.Clear();
    });
    return 0;
}
