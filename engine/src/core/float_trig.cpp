// The float trigonometry of the whole program, Bullet included: every float function whose
// result differs between C libraries (glibc's and the browser build's give different last
// bits for these) is computed in double, where both agree, and rounded once. The same
// input then moves the cars the same way in every build, so one golden race holds for all.
// Compiled without builtins: the compiler must not turn these back into the float calls.
#include <math.h>

extern "C" {

float sinf(float x) { return float(sin(double(x))); }
float cosf(float x) { return float(cos(double(x))); }
float tanf(float x) { return float(tan(double(x))); }
float asinf(float x) { return float(asin(double(x))); }
float acosf(float x) { return float(acos(double(x))); }
float atanf(float x) { return float(atan(double(x))); }
float atan2f(float y, float x) { return float(atan2(double(y), double(x))); }
float log10f(float x) { return float(log10(double(x))); }
// The compiler fuses a sinf and a cosf of the same angle into this one.
void sincosf(float x, float* s, float* c) {
    *s = float(sin(double(x)));
    *c = float(cos(double(x)));
}

}  // extern "C"
