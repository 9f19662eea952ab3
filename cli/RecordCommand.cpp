/*
 * Implements the record subcommand on top of the recorder library. It parses OUT and the options,
 * installs a message callback and a progress callback, starts the recording, sleeps for the
 * requested seconds, and stops it. It then polls the progress value stored by the callback,
 * printing each change, until 100 arrives or 60 seconds have passed since the stop.
 */
#include "cli/RecordCommand.h"

#include "recorder/ZavSv.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Written by the progress callback and read by the polling loop after StopRecord. It is atomic so
// that a write from the recording thread and the read do not race.
std::atomic<int32_t> g_Progress{0};

int32_t ProgressCallback(int32_t Percent) {
    g_Progress = Percent;
    return 0;
}

// The library's messages go to stderr; questions are answered No.
int32_t MessageCallback(const char* Text, const char* Caption, int32_t Flags) {
    std::fprintf(stderr, "%s: %s\n", Caption, Text);
    // The low four bits of Flags select the button set. A yes/no question is answered ZAV_IDNO,
    // and every other message ZAV_IDOK.
    return (Flags & 0x0f) == ZAV_MB_YESNO ? ZAV_IDNO : ZAV_IDOK;
}

int Usage(const char* Problem) {
    std::fprintf(stderr,
                 "%s\nusage: snapvane-cli record OUT --seconds S [--fps N] [--audio INDEX] "
                 "[--no-cursor] [--uncompressed] [--rect L,T,R,B]\n",
                 Problem);
    return 1;
}

bool ParseInt(const char* Text, long Min, long Max, int32_t& Value) {
    char* end = nullptr;
    errno = 0;
    // errno is cleared first so that an overflow reported by strtol is seen. The whole text must
    // form one number between Min and Max inclusive.
    const long v = std::strtol(Text, &end, 10);
    if (errno != 0 || end == Text || *end != '\0' || v < Min || v > Max)
        return false;
    Value = int32_t(v);
    return true;
}

} // namespace

int RunRecordCommand(int Argc, char** Argv) {
    const char* out = nullptr;
    double seconds = -1;
    int32_t fps = 10, audio = 0, waveFormat = -1, cursor = 1, compression = 1;
    int32_t rect[4] = {0, 0, 0, 0};
    for (int i = 1; i < Argc; ++i) {
        const std::string arg = Argv[i];
        const bool hasValue = i + 1 < Argc;
        if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            seconds = std::strtod(Argv[++i], &end);
            // !(seconds >= 0) refuses NaN as well as negatives. The upper bound, 86400, is one day
            // in seconds.
            if (*end != '\0' || !(seconds >= 0) || seconds > 86400)
                return Usage("--seconds needs a number of seconds");
        } else if (arg == "--fps" && hasValue) {
            if (!ParseInt(Argv[++i], 1, 1000, fps))
                return Usage("--fps needs a number from 1 to 1000");
        } else if (arg == "--audio" && hasValue) {
            // Any index from -1 upward is accepted, and giving one turns audio on.
            if (!ParseInt(Argv[++i], -1, INT32_MAX, waveFormat))
                return Usage("--audio needs a sound format index");
            audio = 1;
        } else if (arg == "--no-cursor") {
            cursor = 0;
        } else if (arg == "--uncompressed") {
            compression = 0;
        } else if (arg == "--rect" && hasValue) {
            long v[4];
            char tail = 0;
            // The trailing %c catches extra text: "1,2,3,4" fills four fields and passes, while
            // "1,2,3,4x" fills five and is refused.
            if (std::sscanf(Argv[++i], "%ld,%ld,%ld,%ld%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
                return Usage("--rect needs L,T,R,B");
            for (int k = 0; k < 4; ++k) {
                if (v[k] < INT32_MIN || v[k] > INT32_MAX)
                    return Usage("--rect value out of range");
                rect[k] = int32_t(v[k]);
            }
        } else if (arg.rfind("--", 0) == 0 || out != nullptr) {
            return Usage(("unknown argument: " + arg).c_str());
        } else {
            out = Argv[i];
        }
    }
    if (out == nullptr || seconds < 0)
        return Usage("OUT and --seconds are required");

    // As the program does: 1000 / fps rounded to the nearest, halves to even.
    const int32_t msPerFrame = int32_t(std::nearbyint(1000.0 / fps));
    ZAVMessageHandler(MessageCallback);
    ZAVProcessor(ProgressCallback);
    // Reset after the callback is installed and before the start, so that the loop sees only this
    // recording's progress.
    g_Progress = 0;
    RecordStart(fps, msPerFrame, 200, out, compression, cursor, audio, rect[0], rect[1], rect[2],
                rect[3], waveFormat);
    // The double duration keeps fractional seconds, so --seconds 2.5 records for two and a half
    // seconds of wall-clock time.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    StopRecord();

    using Clock = std::chrono::steady_clock;
    const auto stopped = Clock::now();
    int32_t shown = -1;
    // Polls every 20 ms and prints only changed values, flushing each so that a reader on a pipe
    // sees it at once.
    for (;;) {
        const int32_t progress = g_Progress.load();
        if (progress != shown) {
            std::printf("progress %d\n", progress);
            std::fflush(stdout);
            shown = progress;
        }
        if (progress >= 100)
            return 0;
        if (Clock::now() - stopped > std::chrono::seconds(60))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "the recording did not finish within 60 seconds\n");
    std::fflush(stderr);
    // The recording thread may still hang in the library; do not wait for it at exit.
    std::_Exit(1);
}
