#pragma once

#include <cstdint>

#include "modeler/VModule.h"

namespace tarvek::qzp {

// A Mersenne Twister MT19937 generator of QZP programs ("random-mt"), with the
// draws of the module: doubles in [0, 1) with 53 random bits, integers in a
// range, uniform, normal and log-normal draws.
class VRandomMT : public Reference {
public:
    explicit VRandomMT(Type* type) : Reference(type) {}

    // The reference initialisation of MT19937; the next output starts with a
    // twist.
    void setSeed(uint32_t seed);
    uint32_t nextUInt32();

    // Seeds from any integer: its remainder by 0xFFFFFFFF, modulo 2^32.
    void init(int64_t seed);
    // Seeds from the local time of day.
    void initFromClock();
    // (a * 2^26 + b) * 2^-53 of two outputs shifted right by 5 and 6.
    double nextDouble();
    // lo + trunc(u * (hi - lo)) for u = nextDouble(); any order of bounds.
    int64_t nextInRange(int64_t lo, int64_t hi);
    double nextUniform(double a, double b) { return a + nextDouble() * (b - a); }
    // Kinderman and Monahan's ratio of uniforms; fails unless deviation > 0.
    double nextNormal(double mean, double deviation);
    double nextLogNormal(double mean, double deviation);

private:
    double normalDraw();

    uint32_t state_[624] = {};
    int32_t index_ = 624;
};

// The seed the clock gives: the microseconds since local midnight t, as
// t | (t / 1,000,000), of which a generator keeps the low 32 bits.
uint64_t clockSeed();

// The module "random": create(seed) and create() and the members of
// "random-mt".
class RandomModule : public VModule {
public:
    explicit RandomModule(VirtualMachine& machine);
    ~RandomModule() override;
    void registerNatives() override;
    Type* generatorType() const { return generator_.get(); }

private:
    AutoRef<Type> generator_;
};

}  // namespace tarvek::qzp
