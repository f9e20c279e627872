/*
 * Implements the Mersenne Twister generator and the "random" module that offers it to programs.
 * Seeding fills the state words and marks them used up, so the next output regenerates them all;
 * doubles are built from two outputs, and the range, normal and log-normal draws from doubles. All
 * draws advance one shared state, so their order and number determine every later result.
 */
#include "modules/RandomModule.h"

#include <cmath>

#include "kernel/KernelError.h"
#include "modules/LocalClock.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// The header repeats this number as the array length and as the initial index_, so the three must
// change together.
constexpr int kStateSize = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DF;
constexpr uint32_t kUpperMask = 0x80000000;
constexpr uint32_t kLowerMask = 0x7FFFFFFF;

// Written as a negation so that NaN, for which every comparison is false, is refused too.
void checkDeviation(double deviation) {
    if (!(deviation > 0)) throw KernelError(QZ_ERROR_MODELER, "The deviation must be a strictly positive number");
}

// The seed is checked before anything is allocated. The AutoRef keeps the generator until detach
// hands it to the caller.
VRandomMT* createSeeded(RandomModule* module, int64_t seed) {
    if (seed <= 0) throw KernelError(QZ_ERROR_MODELER, "The seed must be a strictly positive integer");
    AutoRef<VRandomMT> g(new VRandomMT(module->generatorType()));
    g->init(seed);
    return g.detach();
}

VRandomMT* createFromClock(RandomModule* module) {
    AutoRef<VRandomMT> g(new VRandomMT(module->generatorType()));
    g->initFromClock();
    return g.detach();
}

double nextStandardNormal(VRandomMT* g) { return g->nextNormal(0, 1); }
double nextStandardLogNormal(VRandomMT* g) { return g->nextLogNormal(0, 1); }
int64_t nextBelow(VRandomMT* g, int64_t n) { return g->nextInRange(0, n); }

}  // namespace

// Three seconds after midnight, t is 3000000 and the result 3000000 | 3 = 3000003.
uint64_t clockSeed() {
    uint64_t t = static_cast<uint64_t>(localMicrosecondsSinceMidnight());
    return t | (t / 1000000);
}

void VRandomMT::setSeed(uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kStateSize; ++i) {
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    index_ = kStateSize;
}

uint32_t VRandomMT::nextUInt32() {
    if (index_ >= kStateSize) {
        for (int i = 0; i < kStateSize; ++i) {
            // Works in place: from i = 227 on, (i + 397) % 624 reads words already renewed in this
            // pass, and the last step reads the new word 0. The algorithm depends on this, so a
            // separate output array would change the sequence.
            uint32_t y = (state_[i] & kUpperMask) | (state_[(i + 1) % kStateSize] & kLowerMask);
            state_[i] = state_[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
        }
        index_ = 0;
    }
    uint32_t y = state_[index_++];
    // The mixing changes only the copy y; the stored word stays as the next regeneration needs it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680;
    y ^= (y << 15) & 0xEFC60000;
    y ^= y >> 18;
    return y;
}

void VRandomMT::init(int64_t seed) {
    // The remainder keeps the seed's sign; the conversion takes it modulo 2^32.
    int64_t remainder = seed % 4294967295LL;
    setSeed(static_cast<uint32_t>(remainder));
}

void VRandomMT::initFromClock() { setSeed(static_cast<uint32_t>(clockSeed())); }

double VRandomMT::nextDouble() {
    // Two statements fix which output supplies the high bits. With 27 and 26 bits the sum stays
    // below 2^53, so the result never reaches 1.
    uint32_t a = nextUInt32() >> 5;
    uint32_t b = nextUInt32() >> 6;
    return (a * 67108864.0 + b) / 9007199254740992.0;
}

int64_t VRandomMT::nextInRange(int64_t lo, int64_t hi) {
    double u = nextDouble();
    // The width in 128 bits: hi - lo may leave the 64-bit range.
    __int128 width = static_cast<__int128>(hi) - lo;
    // Truncation goes towards zero: for bounds 10 and 0, u = 0.55 gives -5.5, then -5, and the
    // result 5.
    double step = std::trunc(u * static_cast<double>(width));
    return static_cast<int64_t>(lo + static_cast<__int128>(step));
}

double VRandomMT::normalDraw() {
    for (;;) {
        double u1 = nextDouble();
        // Subtracting from 1 gives a value in (0, 1], which keeps both the division and the
        // logarithm away from zero.
        double u2 = 1 - nextDouble();
        double z = 1.71552776992 * (u1 - 0.5) / u2;
        // With u1 = 0.9 and u2 = 0.5, z is about 1.37 and 0.47 <= 0.69 accepts it; with u2 = 0.1,
        // 11.8 exceeds 2.3 and a new pair is drawn. The number of outputs used therefore varies.
        if (z * z / 4 <= -std::log(u2)) return z;
    }
}

double VRandomMT::nextNormal(double mean, double deviation) {
    checkDeviation(deviation);
    return mean + normalDraw() * deviation;
}

double VRandomMT::nextLogNormal(double mean, double deviation) { return std::exp(nextNormal(mean, deviation)); }

RandomModule::RandomModule(VirtualMachine& machine) : VModule(machine, "random") {
    generator_ = new Type(*this, "random-mt");
}

RandomModule::~RandomModule() = default;

void RandomModule::registerNatives() {
    NativeTableBuilder(*this).overloads<RandomModule>("create").overload(&createSeeded).overload(&createFromClock).end();
    using Init = void (VRandomMT::*)(int64_t);
    using Pair = double (VRandomMT::*)(double, double);
    NativeTableBuilder b(*generator_);
    b.overloads<VRandomMT>("init")
        .overload(static_cast<Init>(&VRandomMT::init))
        .overload(&VRandomMT::initFromClock)
        .end();
    // The argument count selects the draw: next(lo, hi), next(n) from 0, or next() for a double.
    b.overloads<VRandomMT>("next")
        .overload(&VRandomMT::nextInRange)
        .overload(&nextBelow)
        .overload(&VRandomMT::nextDouble)
        .end();
    b.overloads<VRandomMT>("nextNormal")
        .overload(static_cast<Pair>(&VRandomMT::nextNormal))
        .overload(&nextStandardNormal)
        .end();
    b.overloads<VRandomMT>("nextLogNormal")
        .overload(static_cast<Pair>(&VRandomMT::nextLogNormal))
        .overload(&nextStandardLogNormal)
        .end();
    b.method("nextUniform", &VRandomMT::nextUniform);
}

}  // namespace tarvek::qzp
