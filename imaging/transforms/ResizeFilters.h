#pragma once

// The resampling kernels of TResizeTransform, evaluated in single precision. f(x) is
// 0 for |x| at or beyond the support.
struct TResizeFilter {
    const char* Name;         // as the Resize dialog lists it
    float (*Kernel)(float X);
    float Support;
};

constexpr int kResizeFilterCount = 6;
// 0 "Triangle", 1 "Hermite", 2 "Bell", 3 "B-Spline", 4 "Lanczos3", 5 "Mitchell".
extern const TResizeFilter kResizeFilters[kResizeFilterCount];

// The index of the filter with that name (case-insensitive), or -1.
int ResizeFilterIndex(const char* Name);
