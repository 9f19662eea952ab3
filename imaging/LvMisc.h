#pragma once

#include "imaging/Types.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

// Small routines shared by the readers, writers and transforms.

// Percent of (Position - Min) in (Max - Min), clamped to 0..100 (0 when Max - Min <= 0).
// Fires Event only when that differs from Previous; returns 0 without an Event.
// Callers start with Previous = 255 so that the first call always fires.
int FireProgress(TObject* Sender, int64_t Position, int64_t Min, int Previous, int64_t Max,
                 const TLumivorProgressEvent& Event);

// Truncation toward zero; raises Exception "LvMisc unit: Error in SafeTrunc." when the
// value has no integer form (NaN, infinite or out of range).
int64_t SafeTrunc(double Value);
int64_t Ceiling(double Value);
int64_t Floor(double Value);

template <typename T> constexpr T Min(T A, T B) { return A < B ? A : B; }
template <typename T> constexpr T Max(T A, T B) { return A > B ? A : B; }
template <typename T> constexpr T Clamp(T Value, T Low, T High) {
    return Value < Low ? Low : (Value > High ? High : Value);
}
inline void SwapInt(int& A, int& B) { std::swap(A, B); }
// (A and B) = B: every bit of B is set in A.
constexpr bool FlagTest(uint32_t A, uint32_t B) { return (A & B) == B; }
// exp(Exponent * ln(Base)).
double Power(double Base, double Exponent);
// Rounds to Decimals places, half away from zero.
double RoundTo(double Value, int Decimals);

// Inclusive width and height: Right - Left + 1 and Bottom - Top + 1.
constexpr int RectWidth(const TRect& R) { return R.Right - R.Left + 1; }
constexpr int RectHeight(const TRect& R) { return R.Bottom - R.Top + 1; }

// Hour-glass cursor with nesting: the first begin shows it, the end that brings the
// count back to 0 restores the default cursor. Thread-safe.
void BeginBusyCursor();
void EndBusyCursor();
int BusyCursorDepth();

// Folder with a trailing separator: "" gives "/"; a path already ending in "/" stays.
std::string IncludeTrailingSeparator(const std::string& Folder);

// First free name Folder + Prefix + N + Extension (N = 0, 1, ...) in the system
// temporary folder; a non-empty Extension gets a leading "." if it has none. The
// name is returned, not created. Raises Exception "LvMisc.CreateTempFile.GetTempPath
// failed" when there is no temporary folder.
std::string CreateTempFile(const std::string& Prefix, const std::string& Extension);

// Formats a local time with a pattern of yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s;
// anything else is copied; text in double quotes is copied without the quotes.
std::string FormatDateTime(const std::string& Pattern, std::time_t Time);
