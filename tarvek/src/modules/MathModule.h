#pragma once

#include "modeler/VModule.h"

namespace tarvek::qzp {

// The module "math": the constants pi, e, PI and E and 24 functions of plain
// numbers (not model expressions), with their special values.
class MathModule : public VModule {
public:
    explicit MathModule(VirtualMachine& machine) : VModule(machine, "math") {}
    void registerNatives() override;
};

// The functions as the module binds them (exposed for the tests).
namespace math {
double exp(double x);
double pow(double a, double b);
double log(double x);
double log10(double x);
double log2(double x);
double sqrt(double x);
double cos(double x);
double sin(double x);
double tan(double x);
double acos(double x);
double asin(double x);
double atan(double x);
double cosh(double x);
double sinh(double x);
double tanh(double x);
double acosh(double x);
double asinh(double x);
double atanh(double x);
double abs(double x);
// The solver's rounding with the tolerance 1e-6; NaN gives the undefined
// integer, a result beyond the int64 range fails (KernelError SOLVER).
int64_t ceil(double x);
int64_t round(double x);
int64_t floor(double x);
}  // namespace math

}  // namespace tarvek::qzp
