#include "recorder/RecordingThread.h"

#include "platform/ScreenGrabber.h"
#include "recorder/Merge.h"
#include "recorder/Messages.h"
#include "recorder/RecordState.h"
#include "recorder/RecordVideo.h"
#include "recorder/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace recorder {
namespace {

// Copies From into a new file beside To and renames that over To: To is either as it was
// or the complete copy, never a copy cut short by a full disk. A symbolic link at To is
// followed, so the file it names is replaced.
bool CopyReplacing(const std::string& From, const std::string& To) {
    std::error_code error;
    std::string target = To;
    if (std::filesystem::is_symlink(To, error))
        target = std::filesystem::weakly_canonical(To, error).string();
    if (error || target.empty())
        return false;
    const int in = open(From.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    std::string part = target + ".partXXXXXX";
    const int out = fstat(in, &info) == 0 ? mkostemp(part.data(), O_CLOEXEC) : -1;
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = fchmod(out, info.st_mode & 07777) == 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += ok ? w : 0;
        }
    }
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    close(in);
    ok = ok && std::rename(part.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(part.c_str());
    return ok;
}

// Renames the temporary file into place; across file systems it is copied and then
// deleted. On failure From stays where it is, whole.
bool MoveReplacing(const std::string& From, const std::string& To) {
    if (std::rename(From.c_str(), To.c_str()) == 0)
        return true;
    if (!CopyReplacing(From, To))
        return false;
    std::remove(From.c_str());
    return true;
}

void Delete(const std::string& Path) {
    if (!Path.empty())
        std::remove(Path.c_str());
}

// Whether a new, empty Path can be created; the probe is removed again.
bool ProbeOutput(const std::string& Path) {
    const int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    Delete(Path);
    return true;
}

bool NonEmptyFile(const std::string& Path) {
    struct stat info {};
    return !Path.empty() && lstat(Path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size > 0;
}

// Tells the user where the recording's files stay when they cannot go where asked.
void TellKept(const std::string& Text, const std::vector<std::string>& Paths) {
    std::string text = Text;
    for (const std::string& path : Paths)
        if (NonEmptyFile(path))
            text += "\n" + path;
    ShowMessage(text, "Recording Kept", ZAV_MB_OK | ZAV_MB_ICONWARNING);
}

void TellNotSaved(const std::string& Final, const std::vector<std::string>& Paths) {
    TellKept("The recording could not be saved as " + Final + ". It is kept in:", Paths);
}

// At the end of the recording thread: the empty files this recording created are
// removed, and its folder with them when nothing else is left in it.
void RemoveEmptyTempFiles(TRecordState& State) {
    for (const std::string& path : {State.TempVideoPath, State.TempAudioPath}) {
        struct stat info {};
        if (!path.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size == 0)
            Delete(path);
    }
    if (!State.TempFolder.empty())
        rmdir(State.TempFolder.c_str());
}

// Owns the recording thread. Destroyed when the library unloads: a recording still
// running then is asked to stop and waited for, so that its file is complete.
struct TThreadSlot {
    std::mutex Mutex;
    std::thread Thread;
    ~TThreadSlot() {
        std::lock_guard lock(Mutex);
        if (!Thread.joinable())
            return;
        // exit() called on the recording thread itself (Xlib does so when the server goes
        // away under a dialog) cannot wait for that thread.
        if (Thread.get_id() == std::this_thread::get_id()) {
            Thread.detach();
            return;
        }
        RecordState().Recording = 0;
        Thread.join();
    }
};

TThreadSlot& Slot() {
    static TThreadSlot slot;
    return slot;
}

} // namespace

void FinishRecording() {
    TRecordState& state = RecordState();
    state.Finished = true;
    const std::string& final = state.OutputFileName;
    const std::string& video = state.TempVideoPath;
    const std::string& audio = state.TempAudioPath;
    if (!state.RecordAudio) {
        if (!MoveReplacing(video, final))
            TellNotSaved(final, {video});
        return;
    }
    if (!ProbeOutput(final)) {
        TellNotSaved(final, {video, audio});
        return;
    }
    switch (MergeAudioVideo(video, audio, final, state.FramesPerSecond)) {
    case mrMerged:
    case mrNoVideo:
    case mrNotVideo:
        Delete(video);
        Delete(audio);
        break;
    case mrNoAudio:
    case mrNotAudio:
        if (MoveReplacing(video, final))
            Delete(audio);
        else
            TellNotSaved(final, {video, audio});
        break;
    case mrSaveFailed:
    default:
        if (!MoveReplacing(video, final)) {
            TellNotSaved(final, {video, audio});
            return;
        }
        if (!MoveReplacing(audio, final + ".wav")) {
            TellNotSaved(final + ".wav", {audio});
            return;
        }
        ShowMessage(final + "\n" + final + ".wav", "Error Merging Files",
                    ZAV_MB_OK | ZAV_MB_ICONWARNING);
        break;
    }
}

void RecordingThreadMain() {
    TRecordState& state = RecordState();
    state.Finished = false;
    state.TempFolder.clear();
    state.TempVideoPath.clear();
    state.TempAudioPath.clear();
    try {
        const TCaptureRect r = state.CaptureRect;
        const int64_t width = int64_t(r.Right) - r.Left + 1;
        const int64_t height = int64_t(r.Bottom) - r.Top + 1;
        const std::string parent = ChooseTempFolder(state.TempFolderMode);
        state.TempFolder = MakePrivateTempFolder(parent);
        state.TempVideoPath =
            MakeTempFileName(state.TempFolder, "/zav.avi", ".avi", state.TempVideoLock);
        if (state.TempVideoPath.empty() || width > INT32_MAX || height > INT32_MAX) {
            // No temporary folder or no name in it: nothing can be recorded.
            std::fprintf(stderr, "zav_sv: no writable temporary folder (%s)\n", parent.c_str());
            state.Recording = 0;
            ShowMessage("Error Creating AVI File", "Error", ZAV_MB_OK | ZAV_MB_ICONWARNING);
        } else {
            RecordVideo(r.Left, r.Top, int32_t(width), int32_t(height), state.FramesPerSecond,
                        state.TempVideoPath);
            // A recording that ended on an error keeps what it recorded: say where.
            if (!state.Finished && NonEmptyFile(state.TempVideoPath))
                TellKept("The recording ended early. What was recorded is kept in:",
                         {state.TempVideoPath, state.TempAudioPath});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zav_sv: recording ended: %s\n", e.what());
        state.Recording = 0;
    } catch (...) {
        state.Recording = 0;
    }
    state.TempVideoLock.Release();
    state.TempAudioLock.Release();
    RemoveEmptyTempFiles(state);
    state.ThreadRunning = false;
}

int32_t BeginRecording(const TRecordRequest& Request) {
    TThreadSlot& slot = Slot();
    std::lock_guard lock(slot.Mutex);
    TRecordState& state = RecordState();
    // The running recording reads these fields without a lock: leave them alone.
    if (state.ThreadRunning.load())
        return 0;
    if (slot.Thread.joinable()) {
        // A progress callback that starts the next recording runs on this very thread.
        if (slot.Thread.get_id() == std::this_thread::get_id())
            return 0;
        slot.Thread.join();
    }
    state.MillisecondsPerFrame = Request.MillisecondsPerFrame;
    state.FramesPerSecond = Request.FramesPerSecond;
    state.KeyFrameEvery = Request.KeyFrameEvery;
    state.OutputFileName = Request.FileName != nullptr ? Request.FileName : "";
    // Only the lowest byte of a flag counts.
    state.RecordAudio = (Request.RecordAudio & 0xff) != 0;
    state.WaveFormatIndex =
        state.RecordAudio ? (Request.WaveFormat > 10 ? -1 : Request.WaveFormat) : -1;
    state.UseCompression = (Request.UseCompression & 0xff) != 0;
    state.CaptureCursor = (Request.CaptureCursor & 0xff) != 0;
    const platform::TScreenInfo screen = platform::QueryScreenInfo();
    state.ScreenWidth = screen.Width;
    state.ScreenHeight = screen.Height;
    if (Request.Right > 0 && Request.Bottom > 0)
        state.CaptureRect = {Request.Left, Request.Top, Request.Right, Request.Bottom};
    else
        state.CaptureRect = {0, 0, screen.Width - 1, screen.Height - 1};
    const TCaptureRect& r = state.CaptureRect;
    if (r.Left > r.Right || r.Top > r.Bottom)
        return state.ScreenWidth; // no frame size: nothing is recorded, nothing reported
    state.Recording = 1;
    state.ThreadRunning = true;
    try {
        slot.Thread = std::thread(RecordingThreadMain);
    } catch (...) {
        state.ThreadRunning = false;
        state.Recording = 0;
    }
    return state.ScreenWidth;
}

void ReportRecordingDone() {
    RecordState().ThreadRunning = false;
    ReportProgress(100);
}

bool RecordingThreadRunning() {
    return RecordState().ThreadRunning.load();
}

void WaitForRecordingThread() {
    TThreadSlot& slot = Slot();
    std::lock_guard lock(slot.Mutex);
    if (slot.Thread.joinable() && slot.Thread.get_id() != std::this_thread::get_id())
        slot.Thread.join();
}

} // namespace recorder
