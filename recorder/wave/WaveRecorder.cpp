/*
 * Records sound from PulseAudio into a scratch file and saves it as a PCM WAV file. A
 * TWaveRecorder is opened with a format, then Record starts a thread that reads pieces of a
 * fiftieth of a second into a temporary file. Stop sets a target length from the elapsed time and
 * cuts or pads the sound to it, and Save copies the scratch data behind a WAV header.
 * StartSoundRecording and StopSoundRecording drive one recorder in g_Device, taking the format
 * index and temp folder from the shared record state.
 */
#include "recorder/wave/WaveRecorder.h"

#include "recorder/Messages.h"
#include "recorder/RecordState.h"
#include "recorder/TempFiles.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace recorder {
namespace {

uint64_t NowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// How long capture goes on after a stop request while trying to reach the target length.
constexpr uint64_t kLateDataWaitMs = 2000;

} // namespace

TWaveFormat WaveFormatFor(int32_t Index) {
    static constexpr TWaveFormat kTable[10] = {
        {16, 2, 44100}, {16, 2, 22050}, {8, 2, 44100},  {8, 2, 22050}, {16, 1, 44100},
        {8, 1, 44100},  {16, 1, 22050}, {16, 2, 11025}, {8, 1, 22050}, {8, 2, 11025},
    };
    // Indexes 0 to 9 pick a row of bits, channels and rate; any other index gives 16-bit mono at
    // 44100.
    if (Index >= 0 && Index < 10)
        return kTable[Index];
    return {16, 1, 44100};
}

namespace {

std::array<uint8_t, 44> WaveHeader(const TWaveFormat& Format, uint32_t Size) {
    std::array<uint8_t, 44> header{};
    size_t at = 0;
    auto text = [&](const char* Four) {
        std::memcpy(header.data() + at, Four, 4);
        at += 4;
    };
    auto number = [&](uint32_t Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            header[at++] = uint8_t(Value >> (8 * i));
    };
    text("RIFF");
    // The RIFF size counts everything after its own field, pad byte included: Size 1001 gives 36 +
    // 1001 + 1 = 1038.
    number(36 + Size + (Size & 1), 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2); // PCM
    number(uint32_t(Format.Channels), 2);
    number(uint32_t(Format.SamplesPerSecond), 4);
    number(uint32_t(Format.AvgBytesPerSecond()), 4);
    number(uint32_t(Format.BlockAlign()), 2);
    number(uint32_t(Format.BitsPerSample), 2);
    text("data");
    number(Size, 4);
    return header;
}

// Writes the header, then Size bytes that Fill hands over piece by piece.
template <typename TFill>
bool WriteWave(const std::string& Path, const TWaveFormat& Format, uint64_t Size, TFill Fill) {
    // The largest accepted Size still keeps 36 + Size + 1 within 32 bits.
    if (Size > UINT32_MAX - 37)
        return false;
    std::FILE* file = std::fopen(Path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const auto header = WaveHeader(Format, uint32_t(Size));
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    ok = ok && Fill(file);
    if (Size % 2 == 1)
        ok = ok && std::fputc(0, file) != EOF; // chunks are padded to even sizes
    ok = std::fclose(file) == 0 && ok;
    // A partly written file is removed rather than left behind.
    if (!ok)
        std::remove(Path.c_str());
    return ok;
}

} // namespace

bool WriteWaveFile(const std::string& Path, const TWaveFormat& Format, const uint8_t* Data,
                   size_t Size) {
    return WriteWave(Path, Format, Size, [&](std::FILE* File) {
        // A zero size writes the header alone.
        return Size == 0 || std::fwrite(Data, 1, Size, File) == Size;
    });
}

struct TWaveRecorder::TImpl {
    struct TFreeSimple {
        void operator()(pa_simple* S) const { pa_simple_free(S); }
    };
    std::unique_ptr<pa_simple, TFreeSimple> Stream;
};

TWaveRecorder::TWaveRecorder() : m_Impl(std::make_unique<TImpl>()) {}

TWaveRecorder::~TWaveRecorder() {
    Close();
}

bool TWaveRecorder::Open(const TWaveFormat& Format, std::string& Error) {
    m_Format = Format;
    pa_sample_spec spec{};
    // Any sample width other than 8 is recorded as signed 16-bit little-endian.
    spec.format = Format.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = uint8_t(Format.Channels);
    spec.rate = uint32_t(Format.SamplesPerSecond);
    // Small fragments keep the delay between the sound and the frames short.
    pa_buffer_attr attr;
    // Every field set to (uint32_t)-1 asks the server for its default; only the fragment size is
    // chosen, a fiftieth of a second rounded down to whole BlockAlign units.
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize =
        uint32_t(Format.AvgBytesPerSecond() / 50 / Format.BlockAlign() * Format.BlockAlign());
    int error = 0;
    m_Impl->Stream.reset(pa_simple_new(nullptr, "Snapvane", PA_STREAM_RECORD, nullptr,
                                       "screen recording", &spec, nullptr, &attr, &error));
    if (!m_Impl->Stream) {
        Error = pa_strerror(error);
        return false;
    }
    return true;
}

bool TWaveRecorder::Record(std::string& Error) {
    if (!m_Impl->Stream) {
        // The same words as the failed connection: nothing can record without one.
        Error = pa_strerror(PA_ERR_CONNECTIONREFUSED);
        return false;
    }
    // A second call while capture runs changes nothing.
    if (m_Thread.joinable())
        return true;
    // The sound goes to a temporary file rather than memory, so a long recording does not grow the
    // heap.
    m_Scratch.reset(std::tmpfile());
    if (!m_Scratch) {
        Error = "No scratch file for the sound";
        return false;
    }
    m_Bytes = 0;
    m_StopRequested = false;
    m_TargetBytes = 0;
    // Taken just before the thread starts; Stop measures the target length from it.
    m_StartMs = NowMs();
    m_Thread = std::thread(&TWaveRecorder::CaptureLoop, this);
    m_Recorded = true;
    return true;
}

void TWaveRecorder::CaptureLoop() {
    // The same piece size as the fragment size asked for in Open.
    const size_t chunk =
        size_t(m_Format.AvgBytesPerSecond() / 50 / m_Format.BlockAlign() * m_Format.BlockAlign());
    std::vector<uint8_t> buffer(chunk);
    uint64_t deadline = 0;
    for (;;) {
        // After a stop request capture continues until the target is reached or the deadline
        // passes; the deadline is set on the first pass that sees the request.
        if (m_StopRequested.load()) {
            if (deadline == 0)
                deadline = NowMs() + kLateDataWaitMs;
            if (m_Bytes >= m_TargetBytes.load() || NowMs() >= deadline)
                break;
        }
        int error = 0;
        // The read blocks until the whole piece is filled; a read or write failure ends capture
        // with what was saved so far.
        if (pa_simple_read(m_Impl->Stream.get(), buffer.data(), buffer.size(), &error) < 0) {
            std::fprintf(stderr, "zav_sv: sound input: %s\n", pa_strerror(error));
            break;
        }
        if (std::fwrite(buffer.data(), 1, buffer.size(), m_Scratch.get()) != buffer.size()) {
            std::fprintf(stderr, "zav_sv: sound scratch file full\n");
            break;
        }
        m_Bytes += buffer.size();
    }
}

void TWaveRecorder::Stop() {
    if (!m_Thread.joinable())
        return;
    const uint64_t elapsed = NowMs() - m_StartMs;
    const uint64_t align = uint64_t(m_Format.BlockAlign());
    // Target bytes from elapsed time in whole sample frames: 1500 ms at 22050 Hz with BlockAlign 4
    // gives 33075 frames, 132300 bytes.
    const uint64_t target = elapsed * uint64_t(m_Format.SamplesPerSecond) / 1000 * align;
    // The target is stored before the stop flag, so the loop sees it as soon as it sees the stop.
    m_TargetBytes = target;
    m_StopRequested = true;
    m_Thread.join();
    // Cut what came late past the end, or add silence for what never came.
    std::fflush(m_Scratch.get());
    if (m_Bytes > target) {
        // When truncation fails, m_Bytes keeps the longer length.
        if (ftruncate(fileno(m_Scratch.get()), off_t(target)) == 0)
            m_Bytes = target;
    } else {
        std::fseek(m_Scratch.get(), 0, SEEK_END);
        // Silence is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
        const std::vector<uint8_t> silence(64 * 1024, m_Format.BitsPerSample == 8 ? 0x80 : 0x00);
        while (m_Bytes < target) {
            const size_t n = size_t(std::min<uint64_t>(silence.size(), target - m_Bytes));
            if (std::fwrite(silence.data(), 1, n, m_Scratch.get()) != n)
                break;
            m_Bytes += n;
        }
    }
}

bool TWaveRecorder::Save(const std::string& Path) {
    // Needs a started recording and a path; StopSoundRecording passes an empty path when
    // MakeTempFileName found no name.
    if (!m_Recorded || Path.empty())
        return false;
    std::FILE* scratch = m_Scratch.get();
    // Rewinds the scratch file so the copy starts at its first byte.
    if (scratch == nullptr || std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0)
        return false;
    return WriteWave(Path, m_Format, m_Bytes, [&](std::FILE* File) {
        std::vector<uint8_t> buffer(1 << 20);
        // Copies exactly m_Bytes in 1 MiB pieces; a short read fails the save.
        for (uint64_t left = m_Bytes; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(buffer.size(), left));
            if (std::fread(buffer.data(), 1, n, scratch) != n ||
                std::fwrite(buffer.data(), 1, n, File) != n)
                return false;
            left -= n;
        }
        return true;
    });
}

void TWaveRecorder::Close() {
    // Ends capture without the length adjustment that Stop makes.
    if (m_Thread.joinable()) {
        m_StopRequested = true;
        m_Thread.join();
    }
    m_Impl->Stream.reset();
    m_Scratch.reset();
    m_Bytes = 0;
    m_Recorded = false;
}

namespace {
// The sound device of the running recording; used by the recording thread only.
std::unique_ptr<TWaveRecorder> g_Device;
} // namespace

void StartSoundRecording() {
    // A new recorder for each recording, replacing any earlier one.
    g_Device = std::make_unique<TWaveRecorder>();
    const TWaveFormat format = WaveFormatFor(RecordState().WaveFormatIndex);
    std::string error;
    // When Open fails, Record below fails as well and shows a second warning.
    if (!g_Device->Open(format, error))
        ShowMessage(error, "ERROR", ZAV_MB_OK | ZAV_MB_ICONWARNING);
    if (!g_Device->Record(error))
        ShowMessage(error, "MCI_RECORD", ZAV_MB_OK | ZAV_MB_ICONWARNING);
}

void StopSoundRecording() {
    if (!g_Device)
        return;
    TRecordState& state = RecordState();
    // Created and held until the recording thread ends, in the folder of the video.
    state.TempAudioPath =
        MakeTempFileName(state.TempFolder, "/zav.wav", ".wav", state.TempAudioLock);
    // Save opens the held file by its path; with an empty path it writes nothing.
    g_Device->Stop();
    g_Device->Save(state.TempAudioPath);
    // Destroying the recorder closes the PulseAudio stream and the scratch file.
    g_Device.reset();
}

} // namespace recorder
