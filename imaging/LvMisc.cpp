/*
 * Shared helpers: progress percentages, range-checked conversion of doubles to 64-bit integers, a
 * process-wide nesting count for the busy cursor, a search for a free temporary name, and a small
 * date-pattern formatter. The busy count is one atomic shared by every thread, so each
 * BeginBusyCursor needs a matching EndBusyCursor.
 */
#include "imaging/LvMisc.h"

#include "imaging/Exceptions.h"
#include "platform/Files.h"
#include "platform/UiHooks.h"

#include <atomic>
#include <cmath>
#include <sys/stat.h>

int FireProgress(TObject* Sender, int64_t Position, int64_t Min, int Previous, int64_t Max,
                 const TLumivorProgressEvent& Event) {
    if (!Event)
        return 0;
    int percent = 0;
    // The check keeps the division off zero; Position 30 in 10..50 gives (20 * 100) / 40 = 50.
    if (Max - Min > 0)
        percent = static_cast<int>(Clamp<int64_t>((Position - Min) * 100 / (Max - Min), 0, 100));
    if (percent != Previous)
        Event(Sender, static_cast<uint8_t>(percent));
    return percent;
}

int64_t SafeTrunc(double Value) {
    // The range check stands in for the floating-point fault of the conversion.
    if (!std::isfinite(Value) || Value >= 9223372036854775807.0 || Value < -9223372036854775808.0)
        throw Exception("LvMisc unit: Error in SafeTrunc.");
    return static_cast<int64_t>(Value);
}

int64_t Ceiling(double Value) {
    const int64_t whole = SafeTrunc(Value);
    // Ceiling(2.5): trunc gives 2 and the remainder 0.5 > 0 gives 3; Ceiling(-2.5): trunc gives
    // -2, the remainder -0.5 is not positive, so -2.
    return Value - static_cast<double>(whole) > 0 ? whole + 1 : whole;
}

int64_t Floor(double Value) {
    const int64_t whole = SafeTrunc(Value);
    // Floor(-2.5): trunc gives -2 and the remainder -0.5 < 0 gives -3.
    return Value - static_cast<double>(whole) < 0 ? whole - 1 : whole;
}

double Power(double Base, double Exponent) { return std::exp(Exponent * std::log(Base)); }

double RoundTo(double Value, int Decimals) {
    const double scale = std::pow(10.0, Decimals);
    // RoundTo(1.25, 1): 12.5 rounds to 13, giving 1.3; a negative Decimals rounds to tens,
    // hundreds and so on.
    return std::round(Value * scale) / scale;
}

static std::atomic<int> g_BusyDepth{0};

void BeginBusyCursor() {
    // fetch_add returns the previous count, so only the outermost begin shows the cursor.
    if (g_BusyDepth.fetch_add(1) == 0)
        platform::ShowBusyCursor(true);
}

void EndBusyCursor() {
    // A previous count of 1 means this end took it to 0.
    if (g_BusyDepth.fetch_sub(1) == 1)
        platform::ShowBusyCursor(false);
}

int BusyCursorDepth() { return g_BusyDepth.load(); }

std::string IncludeTrailingSeparator(const std::string& Folder) {
    if (Folder.empty())
        return "/";
    if (Folder.back() == '/')
        return Folder;
    return Folder + '/';
}

std::string CreateTempFile(const std::string& Prefix, const std::string& Extension) {
    const std::string folder = platform::SystemTempFolder();
    if (folder.empty())
        throw Exception("LvMisc.CreateTempFile.GetTempPath failed");
    std::string extension = Extension;
    if (!extension.empty() && extension.front() != '.')
        extension.insert(extension.begin(), '.');
    // lstat rather than stat, so a dangling symbolic link counts as a taken name.
    for (unsigned n = 0;; ++n) {
        std::string name = folder + Prefix + std::to_string(n) + extension;
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0)
            return name;
    }
}

std::string FormatDateTime(const std::string& Pattern, std::time_t Time) {
    std::tm parts{};
    localtime_r(&Time, &parts);
    std::string out;
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        // OR with 0x20 lowers ASCII letters and leaves non-letters off the letter range, so "YY"
        // and "yy" are the same run.
        while (i + n < Pattern.size() && (Pattern[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    auto number = [&](int value, size_t width) {
        std::string digits = std::to_string(value);
        while (digits.size() < width)
            digits.insert(digits.begin(), '0');
        out += digits;
    };
    while (i < Pattern.size()) {
        const char c = static_cast<char>(Pattern[i] | 0x20);
        size_t n = 0;
        if (Pattern[i] == '"') {
            const size_t close = Pattern.find('"', i + 1);
            // An unclosed quote copies the rest of the pattern, and i then passes the end, which
            // ends the loop.
            const size_t end = close == std::string::npos ? Pattern.size() : close;
            out.append(Pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        switch (c) {
        case 'y':
            n = run('y');
            // Three or more y's give the four-digit year; one or two give the year modulo 100
            // padded to two digits.
            if (n >= 3)
                number(parts.tm_year + 1900, 4);
            else
                number((parts.tm_year + 1900) % 100, 2);
            break;
        // A run of any length is consumed whole, so "mmm" still prints the month in two digits.
        case 'm': n = run('m'); number(parts.tm_mon + 1, n >= 2 ? 2 : 1); break;
        case 'd': n = run('d'); number(parts.tm_mday, n >= 2 ? 2 : 1); break;
        case 'h': n = run('h'); number(parts.tm_hour, n >= 2 ? 2 : 1); break;
        case 'n': n = run('n'); number(parts.tm_min, n >= 2 ? 2 : 1); break;
        case 's': n = run('s'); number(parts.tm_sec, n >= 2 ? 2 : 1); break;
        // Copies the original character, keeping its case.
        default: out += Pattern[i]; n = 1; break;
        }
        i += n;
    }
    return out;
}
