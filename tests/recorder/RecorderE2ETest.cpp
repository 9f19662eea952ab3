// End-to-end tests of libzav_sv through its exports, against a real X server (and, for
// the Sound tests, a real PulseAudio daemon) started by the fixture scripts. Files are
// checked with ffprobe and ffmpeg.
#include "recorder/ZavSv.h"
#include "tests/recorder/ScopedEnv.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

// After gtest: Xlib defines None as a macro.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace testing_recorder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct TMessage {
    std::string Text, Caption;
    bool operator==(const TMessage&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TMessage& M) {
    return Out << "(" << M.Caption << ": " << M.Text << ")";
}

std::mutex g_Mutex;
std::vector<TMessage> g_Messages;
std::vector<int> g_ProgressSeen;
std::atomic<int> g_Progress{0};
std::atomic<bool> g_CancelMerge{false};

int32_t OnMessage(const char* Text, const char* Caption, int32_t) {
    std::lock_guard lock(g_Mutex);
    g_Messages.push_back({Text, Caption});
    return ZAV_IDNO;
}

int32_t OnProgress(int32_t Percent) {
    {
        std::lock_guard lock(g_Mutex);
        g_ProgressSeen.push_back(Percent);
    }
    g_Progress = Percent;
    return g_CancelMerge.load() && Percent < 100 ? 1 : 0;
}

std::vector<TMessage> Messages() {
    std::lock_guard lock(g_Mutex);
    return g_Messages;
}

// Runs a command and returns its standard output.
std::string RunCommand(const std::string& Command, int* ExitCode = nullptr) {
    std::string out;
    FILE* pipe = popen(Command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (ExitCode != nullptr)
        *ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// ffprobe's view: "key=value" lines of the streams (prefixed by their index) and format.
std::map<std::string, std::string> Probe(const std::string& Path) {
    std::map<std::string, std::string> values;
    const std::string out =
        RunCommand("ffprobe -v error -show_entries stream=index,codec_type,codec_name,width,height,"
                   "r_frame_rate,sample_rate,channels,sample_fmt,duration:format=duration "
                   "-of compact=p=0:nk=0 '" +
                   Path + "'");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::string prefix;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const auto eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "index")
                prefix = value + ".";
            else
                values[(line.find("index=") == 0 ? prefix : "format.") + key] = value;
        }
    }
    return values;
}

// Every video frame of Path as RGB24, decoded by ffmpeg.
std::vector<std::vector<uint8_t>> Frames(const std::string& Path, int Width, int Height) {
    const std::string raw =
        RunCommand("ffmpeg -v error -i '" + Path +
                   "' -map 0:v -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
    const size_t size = size_t(Width) * Height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t offset = 0; offset + size <= raw.size(); offset += size)
        frames.emplace_back(raw.begin() + long(offset), raw.begin() + long(offset + size));
    return frames;
}

uint32_t Pixel(const std::vector<uint8_t>& Frame, int Width, int X, int Y) {
    const uint8_t* p = Frame.data() + (size_t(Y) * Width + X) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

bool Near(uint32_t A, uint32_t B, int Tolerance = 16) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(A >> shift & 255) - int(B >> shift & 255)) > Tolerance)
            return false;
    return true;
}

// A plain X window with a background colour, placed exactly (no window manager runs).
class TWindow {
public:
    TWindow(int X, int Y, int W, int H, uint32_t Rgb) : m_Display(XOpenDisplay(nullptr)) {
        if (m_Display == nullptr)
            return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = Rgb;
        m_Window = XCreateWindow(m_Display, DefaultRootWindow(m_Display), X, Y, unsigned(W),
                                 unsigned(H), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_Display, m_Window);
        XSync(m_Display, False);
        std::this_thread::sleep_for(100ms);
    }
    ~TWindow() {
        if (m_Display != nullptr) {
            XDestroyWindow(m_Display, m_Window);
            XCloseDisplay(m_Display);
        }
    }
    bool Ok() const { return m_Display != nullptr; }
    void Paint(uint32_t Rgb) {
        XSetWindowBackground(m_Display, m_Window, Rgb);
        XClearWindow(m_Display, m_Window);
        XSync(m_Display, False);
    }
    void WarpPointer(int X, int Y) {
        XWarpPointer(m_Display, None, DefaultRootWindow(m_Display), 0, 0, 0, 0, X, Y);
        XSync(m_Display, False);
    }

private:
    Display* m_Display;
    Window m_Window = 0;
};

bool WaitForProgress(int Value, std::chrono::milliseconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (g_Progress.load() == Value)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The recording's private folders ("snapvane-*") directly in Parent.
std::vector<std::string> PrivateFolders(const std::string& Parent) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Parent, error))
        if (entry.path().filename().string().rfind("snapvane-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

std::string FileContent(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines after the first of a message: the paths it names.
std::vector<std::string> PathsIn(const TMessage& Message) {
    std::vector<std::string> paths;
    std::istringstream lines(Message.Text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        paths.push_back(line);
    return paths;
}

class Recording : public testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(g_Mutex);
            g_Messages.clear();
            g_ProgressSeen.clear();
        }
        g_Progress = 0;
        g_CancelMerge = false;
        ZAVMessageHandler(OnMessage);
        ZAVProcessor(OnProgress);
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/fixtures/with-xvfb.sh";
    }
    void TearDown() override {
        StopRecord();
        WaitForProgress(100, 100ms);
    }

    // Records for Seconds and waits for 100 (at most 30 s).
    bool RecordFor(double Seconds, const std::string& Out, int Fps, int Compression, int Cursor,
                   int Audio, int L, int T, int R, int B, int WaveFormat = -1) {
        g_Progress = 0;
        RecordStart(Fps, int(std::lround(1000.0 / Fps)), 200, Out.c_str(), Compression, Cursor,
                    Audio, L, T, R, B, WaveFormat);
        std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
        EXPECT_EQ(StopRecord(), 0);
        return WaitForProgress(100, 30s);
    }

    TTestFolder Folder;
};

} // namespace

// A rectangle whose content changes while it is recorded, with both codecs and with the
// flag arguments read by their lowest byte (256 off, 257 on).
TEST_F(Recording, RectangleShowsPaintedContentAndCursor) {
    const int left = 100, top = 100, w = 200, h = 152;
    TWindow window(left, top, w, h, 0xff0000);
    TWindow marker(left, top, 4, 4, 0x0000ff);
    ASSERT_TRUE(window.Ok());
    const int pointerX = left + 120, pointerY = top + 80;
    window.WarpPointer(pointerX, pointerY);

    struct TCase {
        int Compression, Cursor;
        const char* Codec;
        bool CursorShown;
    } cases[] = {{257, 256, "msvideo1", false}, {256, 257, "rawvideo", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Codec);
        window.Paint(0xff0000);
        const std::string out = Folder / (std::string(c.Codec) + ".avi");
        g_Progress = 0;
        RecordStart(10, 100, 200, out.c_str(), c.Compression, c.Cursor, 0, left, top, left + w - 1,
                    top + h - 1, -1);
        std::this_thread::sleep_for(1500ms);
        window.Paint(0x00ff00);
        std::this_thread::sleep_for(1500ms);
        StopRecord();
        ASSERT_TRUE(WaitForProgress(100, 30s));
        EXPECT_EQ(Messages(), std::vector<TMessage>{});

        auto probe = Probe(out);
        EXPECT_EQ(probe["0.codec_name"], c.Codec);
        EXPECT_EQ(probe["0.width"], std::to_string(w));
        EXPECT_EQ(probe["0.height"], std::to_string(h));
        EXPECT_EQ(probe["0.r_frame_rate"], "10/1");
        EXPECT_NEAR(std::stod(probe["format.duration"]), 3.0, 0.35);

        auto frames = Frames(out, w, h);
        ASSERT_GE(frames.size(), 25u);
        const auto& first = frames.front();
        const auto& last = frames.back();
        EXPECT_TRUE(Near(Pixel(first, w, 1, 1), 0x0000ff)); // the frame starts at (left, top)
        EXPECT_TRUE(Near(Pixel(first, w, 5, 5), 0xff0000));
        EXPECT_TRUE(Near(Pixel(first, w, 20, h - 3), 0xff0000));
        EXPECT_TRUE(Near(Pixel(last, w, 5, 5), 0x00ff00));
        EXPECT_TRUE(Near(Pixel(last, w, w - 2, h - 2), 0x00ff00));

        // The default cursor (16 x 16, hot spot 7, 7) around the pointer, or nothing.
        int cursorPixels = 0;
        for (int y = pointerY - top - 7; y < pointerY - top + 9; ++y)
            for (int x = pointerX - left - 7; x < pointerX - left + 9; ++x)
                cursorPixels += !Near(Pixel(last, w, x, y), 0x00ff00, 40);
        if (c.CursorShown)
            EXPECT_GT(cursorPixels, 10);
        else
            EXPECT_EQ(cursorPixels, 0);
    }
}

// The cursor on the rectangle's right or bottom edge (x + width) is still drawn, cut.
TEST_F(Recording, CursorOnTheEdgeIsDrawnAndCut) {
    TWindow window(0, 0, 400, 300, 0xffffff);
    window.WarpPointer(99 + 1, 50); // rectangle 0..99: the pointer at x + width
    const std::string out = Folder / "edge.avi";
    ASSERT_TRUE(RecordFor(0.5, out, 5, 0, 1, 0, 0, 0, 99, 99));
    auto frames = Frames(out, 100, 100);
    ASSERT_FALSE(frames.empty());
    int cursorPixels = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 90; x < 100; ++x)
            cursorPixels += !Near(Pixel(frames.back(), 100, x, y), 0xffffff, 40);
    EXPECT_GT(cursorPixels, 3);
}

// Right or bottom not positive: the whole screen, whatever left and top say.
TEST_F(Recording, WholeScreenWhenRightOrBottomNotPositive) {
    TWindow window(0, 0, 8, 8, 0x00ffff);
    const int width =
        RecordStart(5, 200, 200, (Folder / "probe.avi").c_str(), 0, 0, 0, 0, 0, 0, 0, -1);
    StopRecord();
    ASSERT_TRUE(WaitForProgress(100, 30s));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screenW = DisplayWidth(display, 0), screenH = DisplayHeight(display, 0);
    XCloseDisplay(display);
    EXPECT_EQ(width, screenW);
    EXPECT_EQ(ColorDepth(), 32);

    const int rects[][4] = {{50, 60, 0, 100}, {50, 60, 100, -1}, {-5, -5, -1, -1}};
    for (const auto& r : rects) {
        SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << "," << r[2] << "," << r[3]);
        const std::string out = Folder / "screen.avi";
        ASSERT_TRUE(RecordFor(0.4, out, 5, 0, 0, 0, r[0], r[1], r[2], r[3]));
        auto probe = Probe(out);
        EXPECT_EQ(probe["0.width"], std::to_string(screenW));
        EXPECT_EQ(probe["0.height"], std::to_string(screenH));
        auto frames = Frames(out, screenW, screenH);
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(Near(Pixel(frames[0], screenW, 2, 2), 0x00ffff)); // from (0, 0)
    }
}

// No sound server: the two sound messages, the missing sound at the merge, then the
// video alone under the requested name and 100.
TEST_F(Recording, NoSoundServerGivesTheVideoAlone) {
    TScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse-socket");
    const std::string out = Folder / "silent.avi";
    ASSERT_TRUE(RecordFor(1.0, out, 10, 1, 0, 1, 0, 0, 63, 63, 0));
    EXPECT_EQ(Messages(),
              (std::vector<TMessage>{{"Connection refused", "ERROR"},
                                     {"Connection refused", "MCI_RECORD"},
                                     {"Unable to open audio stream.", "AVIStreamOpenFromFile"}}));
    auto probe = Probe(out);
    EXPECT_EQ(probe["0.codec_name"], "msvideo1");
    EXPECT_EQ(probe.count("1.codec_name"), 0u);
}

// What the exports do outside a plain recording.
TEST_F(Recording, ExportsRefuseWhatCannotWork) {
    // Idle stop.
    EXPECT_EQ(StopRecord(), 0);

    // An inverted rectangle records and reports nothing.
    const std::string inverted = Folder / "inverted.avi";
    EXPECT_GT(RecordStart(10, 100, 200, inverted.c_str(), 1, 0, 0, 300, 10, 200, 100, -1), 0);
    std::this_thread::sleep_for(500ms);
    StopRecord();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(g_Progress.load(), 0);
    EXPECT_FALSE(fs::exists(inverted));
    EXPECT_EQ(Messages(), std::vector<TMessage>{});

    // A second start while recording returns 0 and leaves the first alone.
    const std::string first = Folder / "first.avi", second = Folder / "second.avi";
    EXPECT_GT(RecordStart(10, 100, 200, first.c_str(), 1, 0, 0, 0, 0, 99, 99, -1), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(RecordStart(5, 200, 200, second.c_str(), 0, 0, 0, 0, 0, 49, 49, -1), 0);
    std::this_thread::sleep_for(300ms);
    StopRecord();
    ASSERT_TRUE(WaitForProgress(100, 30s));
    auto probe = Probe(first);
    EXPECT_EQ(probe["0.codec_name"], "msvideo1");
    EXPECT_EQ(probe["0.width"], "100");
    EXPECT_FALSE(fs::exists(second));

    // Right after 100 the next recording may start.
    g_Progress = 0;
    EXPECT_GT(RecordStart(5, 200, 200, second.c_str(), 0, 0, 0, 0, 0, 49, 49, -1), 0);
    StopRecord();
    ASSERT_TRUE(WaitForProgress(100, 30s));
    EXPECT_EQ(Probe(second)["0.width"], "50");

    // Stopped before the first pass: a stream with a format and no frames, and 100.
    // (Stop lands within the first pace at the latest; the file stays valid either way.)
    {
        std::lock_guard lock(g_Mutex);
        g_ProgressSeen.clear();
    }
    g_Progress = 0;
    RecordStart(5, 200, 200, second.c_str(), 1, 0, 0, 0, 0, 49, 49, -1);
    StopRecord();
    ASSERT_TRUE(WaitForProgress(100, 30s));
    EXPECT_EQ(Probe(second)["0.codec_name"], "msvideo1");
    std::lock_guard lock(g_Mutex);
    EXPECT_EQ(g_ProgressSeen, std::vector<int>{100});
}

// TEMP naming a file switches this process to the application-data folder for good.
TEST_F(Recording, TempNamingAFileSwitchesToApplicationData) {
    TTestFolder temp, config;
    const std::string file = temp / "not-a-folder";
    std::ofstream(file) << "x";
    TScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
    for (const std::string& tempValue : {file, temp.Path()}) {
        TScopedEnv t("TEMP", tempValue.c_str());
        const std::string out = Folder / "movie.avi";
        g_Progress = 0;
        RecordStart(5, 200, 200, out.c_str(), 1, 0, 0, 0, 0, 63, 63, -1);
        std::this_thread::sleep_for(400ms);
        const auto folders = PrivateFolders(config.Path());
        ASSERT_EQ(folders.size(), 1u) << tempValue;
        EXPECT_TRUE(fs::exists(folders[0] + "/zav.avi")) << tempValue;
        EXPECT_TRUE(PrivateFolders(temp.Path()).empty());
        StopRecord();
        ASSERT_TRUE(WaitForProgress(100, 30s));
        // Moved to the target; the emptied folder is removed with it.
        EXPECT_TRUE(PrivateFolders(config.Path()).empty());
        EXPECT_EQ(Probe(out)["0.width"], "64");
    }
}

// The recording's files live in a new folder only this user can enter. Files of other
// programs under the first names in the shared folder - one held open, symbolic links
// planted towards somebody's file - are neither used, nor followed, nor changed.
TEST_F(Recording, PrivateFolderLeavesPlantedNamesAlone) {
    TTestFolder temp, elsewhere;
    TScopedEnv t("TEMP", temp.Path().c_str());
    const std::string held = temp / "zav.avi";
    std::ofstream(held) << "someone else's";
    const int fd = open(held.c_str(), O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string victim = elsewhere / "victim";
    std::ofstream(victim) << "precious";
    ASSERT_EQ(symlink(victim.c_str(), (temp / "zav.wav").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (temp / "~temp1.avi").c_str()), 0);

    const std::string out = Folder / "movie.avi";
    RecordStart(5, 200, 200, out.c_str(), 1, 0, 0, 0, 0, 63, 63, -1);
    std::this_thread::sleep_for(400ms);
    const auto folders = PrivateFolders(temp.Path());
    ASSERT_EQ(folders.size(), 1u);
    struct stat info {};
    ASSERT_EQ(lstat(folders[0].c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folders[0] + "/zav.avi")));
    StopRecord();
    ASSERT_TRUE(WaitForProgress(100, 30s));
    close(fd);
    EXPECT_EQ(FileContent(held), "someone else's");
    EXPECT_EQ(FileContent(victim), "precious");
    EXPECT_EQ(Probe(out)["0.width"], "64");
    EXPECT_TRUE(PrivateFolders(temp.Path()).empty());
}

// A temporary folder where nothing can be created: a message, no file, no progress.
TEST_F(Recording, NoWritableTempFolderRecordsNothing) {
    TScopedEnv t("TEMP", "/proc");
    const std::string out = Folder / "movie.avi";
    RecordStart(5, 200, 200, out.c_str(), 1, 0, 0, 0, 0, 63, 63, -1);
    std::this_thread::sleep_for(500ms);
    StopRecord();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Messages(), (std::vector<TMessage>{{"Error Creating AVI File", "Error"}}));
    EXPECT_EQ(g_Progress.load(), 0);
    EXPECT_FALSE(fs::exists(out));
}

// A frame whose memory cannot be had ends the recording with a message, not the process.
TEST_F(Recording, FrameTooLargeEndsOnlyTheRecording) {
    TTestFolder temp;
    TScopedEnv t("TEMP", temp.Path().c_str());
    const std::string out = Folder / "huge.avi";
    RecordStart(5, 200, 200, out.c_str(), 1, 0, 0, 0, 0, 39999, 39999, -1); // 4.8 GB a frame
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Messages(), (std::vector<TMessage>{{"Error reading a frame!", "Error"}}));
    EXPECT_EQ(g_Progress.load(), 0);
    EXPECT_FALSE(fs::exists(out));
    ASSERT_TRUE(RecordFor(0.3, out, 5, 1, 0, 0, 0, 0, 63, 63));
    EXPECT_EQ(Probe(out)["0.width"], "64");
}

// Without a host handler the library shows its own dialog and waits for it.
TEST_F(Recording, OwnDialogWithoutAHandler) {
    ZAVMessageHandler(nullptr);
    TScopedEnv t("TEMP", "/proc");
    RecordStart(5, 200, 200, (Folder / "movie.avi").c_str(), 1, 0, 0, 0, 0, 63, 63, -1);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        id = RunCommand("xdotool search --name '^Error$' 2>/dev/null | head -n1");
        while (!id.empty() && std::isspace(uint8_t(id.back())))
            id.pop_back();
    }
    ASSERT_FALSE(id.empty()) << "no dialog appeared";
    // While the dialog is up the recording thread waits: a new start is refused.
    EXPECT_EQ(RecordStart(5, 200, 200, (Folder / "other.avi").c_str(), 1, 0, 0, 0, 0, 63, 63, -1),
              0);
    const std::string geometry = RunCommand("xdotool getwindowgeometry --shell " + id);
    int width = 0, height = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, 0);
    // The OK button sits centred at the bottom.
    RunCommand("xdotool mousemove --window " + id + " " + std::to_string(width / 2) + " " +
               std::to_string(height - 28) + " click 1");
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(50ms);
        gone = RunCommand("xdotool search --name '^Error$' 2>/dev/null").empty();
    }
    EXPECT_TRUE(gone);
    // The recording has ended: the next start is accepted.
    StopRecord();
    std::this_thread::sleep_for(200ms);
    ZAVMessageHandler(OnMessage);
    TScopedEnv writable("TEMP", Folder.Path().c_str());
    EXPECT_GT(RecordStart(5, 200, 200, (Folder / "after.avi").c_str(), 1, 0, 0, 0, 0, 63, 63, -1),
              0);
    StopRecord();
    EXPECT_TRUE(WaitForProgress(100, 30s));
}

// Without sound, a target that cannot be written keeps the temporary AVI where it is, the
// user is told its path, and it still ends with 100. The next recording leaves the kept
// file alone.
TEST_F(Recording, UnwritableTargetKeepsTheTemporaryFile) {
    TTestFolder temp;
    TScopedEnv t("TEMP", temp.Path().c_str());
    ASSERT_TRUE(RecordFor(0.4, "/proc/movie.avi", 5, 1, 0, 0, 0, 0, 63, 63));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Caption, "Recording Kept");
    EXPECT_NE(messages[0].Text.find("/proc/movie.avi"), std::string::npos) << messages[0];
    const auto kept = PathsIn(messages[0]);
    ASSERT_EQ(kept.size(), 1u) << messages[0];
    EXPECT_EQ(kept[0].rfind(temp.Path() + "/snapvane-", 0), 0u) << kept[0];
    EXPECT_EQ(Probe(kept[0])["0.codec_name"], "msvideo1");
    const std::string before = FileContent(kept[0]);

    ASSERT_TRUE(RecordFor(0.4, Folder / "next.avi", 5, 1, 0, 0, 0, 0, 63, 63));
    EXPECT_EQ(Probe(Folder / "next.avi")["0.codec_name"], "msvideo1");
    EXPECT_EQ(FileContent(kept[0]), before);
    EXPECT_EQ(PrivateFolders(temp.Path()),
              (std::vector<std::string>{fs::path(kept[0]).parent_path()}));
}

// The target is on a file system too small for the movie: the copy across file systems
// fails part-way. The movie stays whole in the temporary folder, the user is told where,
// and the file that was at the target is neither truncated nor replaced.
TEST_F(Recording, FullDiskDuringTheMoveKeepsTheMovie) {
    TTestFolder temp;
    TScopedEnv t("TEMP", temp.Path().c_str());
    const std::string small = Folder / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
    struct TUnmount {
        std::string Path;
        ~TUnmount() { umount2(Path.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string target = small + "/movie.avi";
    std::ofstream(target) << "the movie of last week";

    // Uncompressed 160 x 120 at 10 frames a second: far more than 64 KiB.
    ASSERT_TRUE(RecordFor(1.0, target, 10, 0, 0, 0, 0, 0, 159, 119));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Caption, "Recording Kept");
    const auto kept = PathsIn(messages[0]);
    ASSERT_EQ(kept.size(), 1u) << messages[0];
    EXPECT_EQ(kept[0].rfind(temp.Path() + "/snapvane-", 0), 0u) << kept[0];
    auto probe = Probe(kept[0]);
    EXPECT_EQ(probe["0.codec_name"], "rawvideo");
    EXPECT_EQ(probe["0.width"], "160");
    EXPECT_GE(Frames(kept[0], 160, 120).size(), 5u);

    EXPECT_EQ(FileContent(target), "the movie of last week");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(small))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"movie.avi"}); // no piece of a copy
}

// The temporary folder fills up while frames are written: the recording ends with its
// error, the user is told where what was recorded is kept, and the next recording leaves
// that file alone.
TEST_F(Recording, FullTemporaryFolderTellsWhereTheFootageIs) {
    const std::string small = Folder / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
    struct TUnmount {
        std::string Path;
        ~TUnmount() { umount2(Path.c_str(), MNT_DETACH); }
    } unmount{small};
    TScopedEnv t("TEMP", small.c_str());
    const std::string out = Folder / "movie.avi";
    RecordStart(10, 100, 200, out.c_str(), 0, 0, 0, 0, 0, 159, 119, -1);
    std::this_thread::sleep_for(1500ms);
    StopRecord();
    std::this_thread::sleep_for(500ms);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].Caption, "Note");
    EXPECT_EQ(messages[1].Caption, "Recording Kept");
    const auto kept = PathsIn(messages[1]);
    ASSERT_EQ(kept.size(), 1u) << messages[1];
    EXPECT_EQ(kept[0].rfind(small + "/snapvane-", 0), 0u) << kept[0];
    const std::string footage = FileContent(kept[0]);
    EXPECT_GT(footage.size(), 16000u);
    EXPECT_EQ(g_Progress.load(), 0);
    EXPECT_FALSE(fs::exists(out));

    TScopedEnv elsewhere("TEMP", Folder.Path().c_str());
    ASSERT_TRUE(RecordFor(0.4, Folder / "next.avi", 5, 1, 0, 0, 0, 0, 63, 63));
    EXPECT_EQ(FileContent(kept[0]), footage);
}

// Sound from the default input (a null sink's monitor playing a 440 Hz tone).
class Sound : public Recording {};

TEST_F(Sound, MergedFileHasTheToneInTheChosenFormat) {
    ASSERT_NE(std::getenv("PULSE_TONE_HZ"), nullptr) << "run under tests/fixtures/with-pulse.sh";
    struct TCase {
        int WaveFormat;
        const char* Codec;
        const char* Rate;
        const char* Channels;
    } cases[] = {{3, "pcm_u8", "22050", "2"}, {-1, "pcm_s16le", "44100", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.WaveFormat);
        const std::string out = Folder / "sound.avi";
        ASSERT_TRUE(RecordFor(3.0, out, 10, 1, 0, 1, 0, 0, 159, 119, c.WaveFormat));
        EXPECT_EQ(Messages(), std::vector<TMessage>{});
        auto probe = Probe(out);
        EXPECT_EQ(probe["0.codec_type"], "video");
        EXPECT_EQ(probe["1.codec_type"], "audio");
        EXPECT_EQ(probe["1.codec_name"], c.Codec);
        EXPECT_EQ(probe["1.sample_rate"], c.Rate);
        EXPECT_EQ(probe["1.channels"], c.Channels);

        // Length and loudness of the sound, decoded by ffmpeg.
        const std::string raw =
            RunCommand("ffmpeg -v error -i '" + out + "' -map 0:a -f s16le -ac 1 -ar 8000 -");
        const size_t samples = raw.size() / 2;
        // The sound starts with the frame clock and stops with it.
        const double video = std::stod(probe["0.duration"]);
        EXPECT_NEAR(video, 3.0, 0.5);
        EXPECT_NEAR(double(samples) / 8000, video, 0.2);
        double sum = 0;
        const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
        for (size_t i = 0; i < samples; ++i)
            sum += double(pcm[i]) * pcm[i];
        EXPECT_GT(std::sqrt(sum / std::max<size_t>(samples, 1)), 1000.0);
    }
}

// A callback that cancels the merge: the merge message, then the video and the sound side
// by side, and still 100.
TEST_F(Sound, CancelledMergeKeepsVideoAndSoundApart) {
    g_CancelMerge = true;
    const std::string out = Folder / "cancel.avi";
    ASSERT_TRUE(RecordFor(1.5, out, 10, 1, 0, 1, 0, 0, 63, 63, 6));
    EXPECT_EQ(Messages(), (std::vector<TMessage>{
                              {"Unable to audio and video merge streams (2).", "StreamMerge"},
                              {out + "\n" + out + ".wav", "Error Merging Files"}}));
    EXPECT_EQ(Probe(out)["0.codec_name"], "msvideo1");
    EXPECT_EQ(Probe(out).count("1.codec_name"), 0u);
    auto wav = Probe(out + ".wav");
    EXPECT_EQ(wav["0.codec_name"], "pcm_s16le");
    EXPECT_EQ(wav["0.sample_rate"], "22050");
}

// Two programs record with sound at the same time, from two inputs playing different
// tones, sharing one temporary folder: each movie has its own tone.
TEST_F(Sound, TwoProcessesEachGetTheirOwnTone) {
    ASSERT_NE(std::getenv("PULSE_TONE_HZ"), nullptr) << "run under tests/fixtures/with-pulse.sh";
    ASSERT_EQ(std::stoi(std::getenv("PULSE_TONE_HZ")), 440);
    int code = -1;
    RunCommand("pactl load-module module-null-sink sink_name=second_sink >/dev/null", &code);
    ASSERT_EQ(code, 0);
    const std::string tone = Folder / "880.wav";
    RunCommand("sox -q -n -r 44100 -c 2 '" + tone + "' synth 5 sine 880 vol 0.5", &code);
    ASSERT_EQ(code, 0);
    const pid_t player = fork();
    ASSERT_GE(player, 0);
    if (player == 0) {
        setsid();
        execlp("bash", "bash", "-c",
               "while :; do paplay --device=second_sink \"$1\" || sleep 0.2; done", "tone-loop",
               tone.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    struct TStopPlayer {
        pid_t Pid;
        ~TStopPlayer() {
            kill(-Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    } stopPlayer{player};
    std::this_thread::sleep_for(500ms);

    TTestFolder temp;
    TScopedEnv t("TEMP", temp.Path().c_str());
    struct TRun {
        const char* Source;
        double Hz;
        std::string Out;
    } runs[] = {{"test_sink.monitor", 440, Folder / "a.avi"},
                {"second_sink.monitor", 880, Folder / "b.avi"}};
    std::string both;
    for (const auto& r : runs)
        both += "PULSE_SOURCE=" + std::string(r.Source) + " " + SNAPVANE_CLI + " record '" + r.Out +
                "' --seconds 2 --fps 5 --rect 0,0,63,63 --audio 4 >/dev/null & ";
    const std::string output = RunCommand("{ " + both + "wait; } 2>&1");
    EXPECT_EQ(output, "");
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Source);
        auto probe = Probe(r.Out);
        ASSERT_EQ(probe["1.codec_type"], "audio");
        const std::string raw =
            RunCommand("ffmpeg -v error -i '" + r.Out + "' -map 0:a -f s16le -ac 1 -ar 8000 -");
        const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
        const size_t samples = raw.size() / 2;
        ASSERT_GT(samples, 8000u);
        // The pitch from the rising zero crossings of the second half second onwards.
        size_t crossings = 0;
        for (size_t i = 4001; i < samples; ++i)
            crossings += pcm[i - 1] < 0 && pcm[i] >= 0;
        const double hz = double(crossings) * 8000 / double(samples - 4001);
        EXPECT_NEAR(hz, r.Hz, r.Hz * 0.05);
        EXPECT_NEAR(double(samples) / 8000, 2.0, 0.5);
    }
    EXPECT_TRUE(PrivateFolders(temp.Path()).empty());
}

// snapvane-cli record drives the exports like the program and exits 0 on 100.
TEST(Cli, RecordCommand) {
    TTestFolder folder;
    int code = -1;
    const std::string out = folder / "cli.avi";
    const std::string text = RunCommand(std::string(SNAPVANE_CLI) + " record '" + out +
                                            "' --seconds 1 --fps 5 --rect 0,0,99,79 --uncompressed",
                                        &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(text.find("progress 100"), std::string::npos) << text;
    auto probe = Probe(out);
    EXPECT_EQ(probe["0.codec_name"], "rawvideo");
    EXPECT_EQ(probe["0.width"], "100");
    EXPECT_EQ(probe["0.height"], "80");
    EXPECT_EQ(probe["0.r_frame_rate"], "5/1");

    for (const char* bad :
         {"record", "record x.avi", "record x.avi --seconds -1",
          "record x.avi --seconds 1 --rect 1,2,3", "record x.avi --seconds 1 --fps 0"}) {
        RunCommand(std::string(SNAPVANE_CLI) + " " + bad + " 2>/dev/null", &code);
        EXPECT_EQ(code, 1) << bad;
    }
}
