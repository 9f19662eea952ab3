#include "recorder/wave/WaveRecorder.h"

#include "recorder/Messages.h"
#include "recorder/RecordState.h"
#include "recorder/TempFiles.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace recorder {
namespace {

uint64_t NowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr uint64_t kLateDataWaitMs = 2000;

void PutLe(std::vector<uint8_t>& Out, uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
        Out.push_back(uint8_t(Value >> (8 * i)));
}

} // namespace

TWaveFormat WaveFormatFor(int32_t Index) {
    static constexpr TWaveFormat kTable[10] = {
        {16, 2, 44100}, {16, 2, 22050}, {8, 2, 44100},  {8, 2, 22050}, {16, 1, 44100},
        {8, 1, 44100},  {16, 1, 22050}, {16, 2, 11025}, {8, 1, 22050}, {8, 2, 11025},
    };
    if (Index >= 0 && Index < 10)
        return kTable[Index];
    return {16, 1, 44100};
}

bool WriteWaveFile(const std::string& Path, const TWaveFormat& Format, const uint8_t* Data,
                   size_t Size) {
    if (Size > UINT32_MAX - 36)
        return false;
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    PutLe(header, uint32_t(36 + Size), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(header, 16, 4);
    PutLe(header, 1, 2); // PCM
    PutLe(header, uint32_t(Format.Channels), 2);
    PutLe(header, uint32_t(Format.SamplesPerSecond), 4);
    PutLe(header, uint32_t(Format.AvgBytesPerSecond()), 4);
    PutLe(header, uint32_t(Format.BlockAlign()), 2);
    PutLe(header, uint32_t(Format.BitsPerSample), 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLe(header, uint32_t(Size), 4);
    std::FILE* file = std::fopen(Path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    if (Size > 0)
        ok = ok && std::fwrite(Data, 1, Size, file) == Size;
    if (Size % 2 == 1)
        ok = ok && std::fputc(0, file) != EOF;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::remove(Path.c_str());
    return ok;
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
    spec.format = Format.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = uint8_t(Format.Channels);
    spec.rate = uint32_t(Format.SamplesPerSecond);
    // Small fragments keep the delay between the sound and the frames short.
    pa_buffer_attr attr;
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
    if (m_Thread.joinable())
        return true;
    m_Data.clear();
    m_StopRequested = false;
    m_TargetBytes = 0;
    m_StartMs = NowMs();
    m_Thread = std::thread(&TWaveRecorder::CaptureLoop, this);
    m_Recorded = true;
    return true;
}

void TWaveRecorder::CaptureLoop() {
    const size_t chunk =
        size_t(m_Format.AvgBytesPerSecond() / 50 / m_Format.BlockAlign() * m_Format.BlockAlign());
    std::vector<uint8_t> buffer(chunk);
    uint64_t deadline = 0;
    for (;;) {
        if (m_StopRequested.load()) {
            if (deadline == 0)
                deadline = NowMs() + kLateDataWaitMs;
            if (m_Data.size() >= m_TargetBytes.load() || NowMs() >= deadline)
                break;
        }
        int error = 0;
        if (pa_simple_read(m_Impl->Stream.get(), buffer.data(), buffer.size(), &error) < 0) {
            std::fprintf(stderr, "zav_sv: sound input: %s\n", pa_strerror(error));
            break;
        }
        m_Data.insert(m_Data.end(), buffer.begin(), buffer.end());
    }
}

void TWaveRecorder::Stop() {
    if (!m_Thread.joinable())
        return;
    const uint64_t elapsed = NowMs() - m_StartMs;
    const uint64_t align = uint64_t(m_Format.BlockAlign());
    const uint64_t target = elapsed * uint64_t(m_Format.SamplesPerSecond) / 1000 * align;
    m_TargetBytes = target;
    m_StopRequested = true;
    m_Thread.join();
    m_Data.resize(size_t(target), m_Format.BitsPerSample == 8 ? 0x80 : 0x00);
}

bool TWaveRecorder::Save(const std::string& Path) {
    if (!m_Recorded || Path.empty())
        return false;
    TFileLock lock(Path);
    return WriteWaveFile(Path, m_Format, m_Data.data(), m_Data.size());
}

void TWaveRecorder::Close() {
    if (m_Thread.joinable()) {
        m_StopRequested = true;
        m_Thread.join();
    }
    m_Impl->Stream.reset();
    m_Data.clear();
    m_Data.shrink_to_fit();
    m_Recorded = false;
}

namespace {
// The sound device of the running recording; used by the recording thread only.
std::unique_ptr<TWaveRecorder> g_Device;
} // namespace

void StartSoundRecording() {
    g_Device = std::make_unique<TWaveRecorder>();
    const TWaveFormat format = WaveFormatFor(RecordState().WaveFormatIndex);
    std::string error;
    if (!g_Device->Open(format, error))
        ShowMessage(error, "ERROR", ZAV_MB_OK | ZAV_MB_ICONWARNING);
    if (!g_Device->Record(error))
        ShowMessage(error, "MCI_RECORD", ZAV_MB_OK | ZAV_MB_ICONWARNING);
}

void StopSoundRecording() {
    TRecordState& state = RecordState();
    state.TempAudioPath =
        MakeTempFileName(ChooseTempFolder(state.TempFolderMode), "/zav.wav", ".wav");
    if (!g_Device)
        return;
    g_Device->Stop();
    g_Device->Save(state.TempAudioPath);
    g_Device.reset();
}

} // namespace recorder
