/*
 * Defines the six resampling kernels, the table of name, kernel and support in the order the
 * header lists, and a lookup of a filter by name.
 */
#include "imaging/transforms/ResizeFilters.h"

#include <cmath>
#include <strings.h>

namespace {

float Triangle(float X) {
    const float a = std::fabs(X);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

float Hermite(float X) {
    const float a = std::fabs(X);
    // The cubic 2a^3 - 3a^2 + 1 falls from 1 at a = 0 to 0 at a = 1, with a zero slope at both
    // ends.
    return a < 1.0f ? (2.0f * a - 3.0f) * (a * a) + 1.0f : 0.0f;
}

float Bell(float X) {
    const float a = std::fabs(X);
    if (a < 0.5f)
        return 0.75f - a * a;
    if (a < 1.5f) {
        const float t = a - 1.5f;
        return 0.5f * (t * t);
    }
    return 0.0f;
}

float BSpline(float X) {
    const float a = std::fabs(X);
    if (a < 1.0f)
        return 0.5f * (a * a * a) - a * a + 2.0f / 3.0f;
    if (a < 2.0f) {
        const float t = 2.0f - a;
        return (t * t * t) / 6.0f;
    }
    return 0.0f;
}

float Sinc(float X) {
    // At 0 the ratio sin(px) / px would divide zero by zero, so its limit 1 is returned instead.
    if (X == 0.0f)
        return 1.0f;
    const float px = static_cast<float>(M_PI) * X;
    return std::sin(px) / px;
}

float Lanczos3(float X) {
    return std::fabs(X) < 3.0f ? Sinc(X) * Sinc(X / 3.0f) : 0.0f;
}

float Mitchell(float X) {
    const float a = std::fabs(X);
    const float a2 = a * a, a3 = a2 * a;
    if (a < 1.0f)
        return (7.0f * a3 - 12.0f * a2 + 16.0f / 3.0f) / 6.0f;
    if (a < 2.0f)
        return (-7.0f / 3.0f * a3 + 12.0f * a2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

} // namespace

const TResizeFilter kResizeFilters[kResizeFilterCount] = {
    {"Triangle", Triangle, 1.0f}, {"Hermite", Hermite, 1.0f},   {"Bell", Bell, 1.5f},
    {"B-Spline", BSpline, 2.0f},  {"Lanczos3", Lanczos3, 3.0f}, {"Mitchell", Mitchell, 2.0f},
};

int ResizeFilterIndex(const char* Name) {
    // The first name that matches wins; any other name gives -1.
    for (int i = 0; i < kResizeFilterCount; ++i)
        if (strcasecmp(Name, kResizeFilters[i].Name) == 0)
            return i;
    return -1;
}
