#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace recorder {

// PCM sound format of a recording.
struct TWaveFormat {
    int BitsPerSample = 16;
    int Channels = 1;
    int SamplesPerSecond = 44100;
    int BlockAlign() const { return BitsPerSample / 8 * Channels; }
    int AvgBytesPerSecond() const { return SamplesPerSecond * BlockAlign(); }
    bool operator==(const TWaveFormat&) const = default;
};

// The row of the sound format table for Index; any index outside 0..9 gives
// 16-bit mono at 44100 samples per second.
TWaveFormat WaveFormatFor(int32_t Index);

// Writes Data as a RIFF WAVE PCM file. False when the file cannot be written.
bool WriteWaveFile(const std::string& Path, const TWaveFormat& Format, const uint8_t* Data,
                   size_t Size);

// Records sound from the sound server's default input (PulseAudio) on a thread of its
// own, into an unnamed scratch file (an hour of CD-quality sound would not fit memory
// comfortably), and saves it as a WAV file. Open, Record, Stop, Save and Close are
// to be called from one thread; the capture thread is internal.
class TWaveRecorder {
public:
    TWaveRecorder();
    ~TWaveRecorder(); // stops and closes
    TWaveRecorder(const TWaveRecorder&) = delete;
    TWaveRecorder& operator=(const TWaveRecorder&) = delete;

    // Connects to the server with Format. False with the server's error text.
    bool Open(const TWaveFormat& Format, std::string& Error);
    // Starts capturing. False with the error text when not connected.
    bool Record(std::string& Error);
    // Ends capturing. The sound is made exactly as long as the time since Record: the
    // server's late data is waited for (at most two seconds), and what is still missing
    // then is filled with silence.
    void Stop();
    // Writes what was recorded to Path. False when nothing was recorded or writing fails.
    bool Save(const std::string& Path);
    void Close();

    // Bytes of sound held; after Stop, exactly the length of the recording.
    uint64_t BytesRecorded() const { return m_Bytes; }

private:
    void CaptureLoop();

    struct TImpl;
    std::unique_ptr<TImpl> m_Impl;
    TWaveFormat m_Format;
    struct TCloseFile {
        void operator()(std::FILE* F) const { std::fclose(F); }
    };
    // Written by the capture thread until it is joined.
    std::unique_ptr<std::FILE, TCloseFile> m_Scratch;
    uint64_t m_Bytes = 0;
    std::thread m_Thread;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<uint64_t> m_TargetBytes{0};
    uint64_t m_StartMs = 0;
    bool m_Recorded = false;
};

// Starts the recording's sound in the format RecordState().WaveFormatIndex selects;
// failures are reported with message boxes ("ERROR", "MCI_RECORD") and the video goes on.
void StartSoundRecording();
// Stops it, creates RecordState().TempAudioPath in RecordState().TempFolder, held by
// TempAudioLock, and saves the sound there. Harmless when no sound was started.
void StopSoundRecording();

} // namespace recorder
