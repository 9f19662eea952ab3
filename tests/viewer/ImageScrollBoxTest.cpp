// The scroll box: zoom per mode and its limits, the order of a redraw's events,
// loading pages, the read-ahead hand-over, saving and appending, the plugin loader
// for pictures no class serves, frames and animation.
#include "ViewerTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "viewer/ReadGraphicThread.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace testing_viewer;

namespace {

// Shared log of handler brackets, zoom events and redraws in the order they occur, so a test can
// compare whole sequences at once.
struct TRecord {
    std::vector<std::string> Events;
};

// A handler that only writes down when the scroll box brackets a redraw.
class TRecordingHandler : public TMouseHandler {
public:
    TRecordingHandler(TImageScrollBox& Box, TRecord& Record)
        : TMouseHandler(Box), m_Record(Record) {}
    // Only these two hooks are overridden, so the handler adds nothing to the log except the
    // points where the box opens and closes a redraw bracket.
    void BeforeRedraw() override { m_Record.Events.push_back("before"); }
    void AfterRedraw() override { m_Record.Events.push_back("after"); }

private:
    TRecord& m_Record;
};

// Installs the recording handler and both callbacks so that all three sources append to the same
// vector. The zoom is rounded to a whole percent, so 199.6 would be logged as "zoom 200".
void Record(TImageScrollBox& Box, TRecord& R) {
    Box.SetMouseHandler(new TRecordingHandler(Box, R), true);
    Box.OnZoomChange = [&R](TImageScrollBox*, float Zoom) {
        R.Events.push_back("zoom " + std::to_string(int(std::lround(Zoom))));
    };
    Box.OnRedraw = [&R](TDibGraphic&) { R.Events.push_back("redraw"); };
}

// The quotient is taken in long double and narrowed to float before scaling by 100. The tests
// compare the box's zoom against this value with exact equality, so the order of these steps
// matters. For example, FitZoom(800, 1000) is 100 times the float nearest 0.8.
float FitZoom(int Client, int Size) {
    return static_cast<float>(100.0 * static_cast<float>(static_cast<long double>(Client) / Size));
}

// The ofstream is a temporary, so it is flushed and closed at the end of this statement and the
// file is complete before the path is returned. An existing file of that name is overwritten.
std::string WriteFile(const QTemporaryDir& Dir, const std::string& Name, const std::string& Bytes) {
    const std::string path = Dir.path().toStdString() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
}

// Returns every byte of the file, or an empty string when it cannot be opened.
std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the ImageMagick convert tool from a fixed path. The result is false if the tool has not
// finished within 20 seconds or exits with a nonzero code.
bool RunConvert(const QStringList& Args) {
    QProcess p;
    p.start("/usr/bin/convert", Args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// Polls every 5 ms for up to 10 s. The result is true only when the worker is no longer busy, so
// callers can assert on it instead of hanging.
bool WaitForReadAhead(TImageScrollBox& Box) {
    QElapsedTimer t;
    t.start();
    while (Box.ReadAheadBusy() && t.elapsed() < 10000)
        QThread::msleep(5);
    return !Box.ReadAheadBusy();
}

} // namespace

TEST(ImageScrollBoxZoom, EachModeFromTheClientArea) {
    struct TCase {
        TZoomMode Mode;
        int W, H;
        float Zoom;
    };
    // 800 x 600 client area.
    const TCase cases[] = {
        {zmOriginalSize, 400, 300, 100},
        {zmFullPage, 400, 300, 200},
        {zmFitToPage, 400, 300, 100},
        {zmFitToPage, 1000, 700, FitZoom(800, 1000)},
        {zmFullPage, 1000, 700, FitZoom(800, 1000)},
        {zmFullPage, 700, 1000, FitZoom(600, 1000)},
        {zmFitHeight, 400, 300, 200},
        {zmFitWidth, 400, 300, 200},
        {zmFitWidth, 3000, 70, FitZoom(800, 3000)},
        {zmFitHeight, 70, 3000, FitZoom(600, 3000)},
        {zmFullPage, 3, 7, FitZoom(600, 7)},
    };
    // Each case gets a fresh window, so no zoom, mode or scroll state carries over. Zooming
    // enlarges in zmFullPage, zmFitWidth and zmFitHeight but not in zmFitToPage: 400 x 300 in 800
    // x 600 gives 200 % and 100 % respectively. The 3 x 7 case expects about 8571 %, above the
    // 1000 % that SetZoomPercent clamps to, so zooms derived from a mode are expected to stay
    // unclamped.
    for (const TCase& c : cases) {
        TViewerWindow w;
        w.Box->AssignGraphic(*MakeGradient(c.W, c.H));
        w.Box->SetZoomMode(c.Mode);
        w.Box->Redraw(false);
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " " << c.W << "x" << c.H);
        EXPECT_EQ(w.Box->ZoomPercent(), c.Zoom);
        // The expected display size is truncated and floored at one pixel. For example, 1000 x 700
        // at 80 % gives 800 x 560.
        const long double scale = static_cast<long double>(c.Zoom) / 100;
        EXPECT_EQ(w.Box->DisplayedGraphic().Width(), std::max(1, int(c.W * scale)));
        EXPECT_EQ(w.Box->DisplayedGraphic().Height(), std::max(1, int(c.H * scale)));
        EXPECT_EQ(w.Box->HorzScrollPosition(), 0);
        EXPECT_EQ(w.Box->VertScrollPosition(), 0);
    }
}

TEST(ImageScrollBoxZoom, PercentLimitsAndEvents) {
    TViewerWindow w;
    w.Box->AssignGraphic(*MakeGradient(40, 30));
    std::vector<float> zooms;
    w.Box->OnZoomChange = [&zooms](TImageScrollBox*, float Z) { zooms.push_back(Z); };

    // One SetZoomPercent reports the zoom twice, inside and after the redraw bracket (see
    // EventOrder).
    w.Box->SetZoomPercent(200);
    EXPECT_EQ(zooms, (std::vector<float>{200, 200}));
    EXPECT_EQ(w.Box->ZoomMode(), zmPercent);
    zooms.clear();
    w.Box->SetZoomPercent(200); // the same value in zmPercent: nothing
    EXPECT_TRUE(zooms.empty());

    // Values below the accepted range, zero, negatives and NaN are all rejected without a zoom
    // event, and the previous 200 % stays.
    const double refused[] = {0.1, 0.0, -50, std::numeric_limits<double>::quiet_NaN()};
    for (double z : refused) {
        w.Box->SetZoomPercent(z);
        EXPECT_EQ(w.Box->ZoomPercent(), 200) << z;
    }
    EXPECT_TRUE(zooms.empty());
    // 0.11 % is accepted, although 40 pixels times 0.0011 is 0.044, so the displayed size is
    // floored to 1 x 1.
    w.Box->SetZoomPercent(0.11);
    EXPECT_FLOAT_EQ(w.Box->ZoomPercent(), 0.11f);
    EXPECT_EQ(w.Box->DisplayedGraphic().Width(), 1); // never below 1 x 1
    EXPECT_EQ(w.Box->DisplayedGraphic().Height(), 1);
    // Values above 1000 % are clamped rather than refused, infinity included. 40 pixels at 1000 %
    // gives the 400-pixel width checked below.
    w.Box->SetZoomPercent(5000);
    EXPECT_EQ(w.Box->ZoomPercent(), 1000);
    w.Box->SetZoomPercent(std::numeric_limits<double>::infinity());
    EXPECT_EQ(w.Box->ZoomPercent(), 1000);
    EXPECT_EQ(w.Box->DisplayedGraphic().Width(), 400);

    // With no graphic assigned, the zoom stays at 100 % and the mode at zmOriginalSize.
    TViewerWindow empty;
    empty.Box->SetZoomPercent(300); // no image: ignored
    EXPECT_EQ(empty.Box->ZoomPercent(), 100);
    EXPECT_EQ(empty.Box->ZoomMode(), zmOriginalSize);
}

TEST(ImageScrollBoxRedraw, EventOrder) {
    TViewerWindow w;
    w.Box->AssignGraphic(*MakeGradient(40, 30));
    TRecord r;
    Record(*w.Box, r);

    // A zoom change nests the redraw's own bracket inside an outer one and reports the zoom once
    // inside and once after the outer bracket.
    w.Box->SetZoomPercent(200);
    EXPECT_EQ(r.Events, (std::vector<std::string>{"before", "zoom 200", "before", "redraw", "after",
                                                  "after", "zoom 200"}));
    r.Events.clear();
    w.Box->Redraw(true); // same zoom, new graphic: brackets but no zoom event
    EXPECT_EQ(r.Events, (std::vector<std::string>{"before", "redraw", "after"}));
    r.Events.clear();
    w.Box->Redraw(false); // nothing changed: the handler is left alone
    EXPECT_EQ(r.Events, (std::vector<std::string>{"redraw"}));
    r.Events.clear();
    // Centring opens two brackets and closes one before the redraw event, which differs from the
    // zoom case.
    w.Box->SetCentered(true);
    EXPECT_EQ(r.Events, (std::vector<std::string>{"before", "before", "after", "redraw", "after"}));
}

TEST(ImageScrollBoxRedraw, ScrollBarsImageRectAndCentring) {
    // The client area is 300 x 200, so a 250 x 150 image fits without scroll bars.
    TViewerWindow w(300, 200);
    w.Box->AssignGraphic(*MakeGradient(250, 150));
    EXPECT_FALSE(w.Box->HorzScrollBarVisible());
    EXPECT_FALSE(w.Box->VertScrollBarVisible());
    EXPECT_EQ(w.Box->ImageRect(), (TRect{0, 0, 250, 150}));

    // At 200 % the image is 500 x 300, larger than the client in both directions.
    w.Box->SetZoomPercent(200);
    EXPECT_TRUE(w.Box->HorzScrollBarVisible());
    EXPECT_TRUE(w.Box->VertScrollBarVisible());
    // Scrolling only shifts the display widget to a negative offset; the displayed graphic is not
    // rebuilt.
    w.Box->SetHorzScrollPosition(120);
    w.Box->SetVertScrollPosition(40);
    EXPECT_EQ(w.Box->DisplayImage().pos(), QPoint(-120, -40)); // scrolling moves, never resamples
    w.Box->Redraw(false);
    EXPECT_EQ(w.Box->HorzScrollPosition(), 0); // every redraw returns to the corner
    EXPECT_EQ(w.Box->VertScrollPosition(), 0);

    w.Box->SetZoomPercent(40); // 100 x 60
    w.Box->SetCentered(true);
    // The centring offsets are (300 - 100) / 2 = 100 and (200 - 60) / 2 = 70, and ImageRect's
    // right and bottom are offset plus size.
    EXPECT_EQ(w.Box->ImageRect(), (TRect{100, 70, 200, 130}));
    EXPECT_EQ(w.Box->DisplayImage().pos(), QPoint(100, 70));

    // A picture of the window shows the image's pixels where ImageRect says.
    const QImage shot = w.Window.grab().toImage();
    const TDibGraphic& display = w.Box->DisplayedGraphic();
    for (QPoint p : {QPoint(0, 0), QPoint(99, 59), QPoint(37, 21)}) {
        const TColor c = display.GetPixel(p.x(), p.y());
        // The mask drops the alpha byte that the grabbed QImage carries and TColor does not.
        EXPECT_EQ(shot.pixel(100 + p.x(), 70 + p.y()) & 0xFFFFFF, c) << p.x() << "," << p.y();
    }
}

TEST(ImageScrollBoxRedraw, AntiAliasingOnlyForBlackAndWhite) {
    TViewerWindow w;
    int redraws = 0;
    w.Box->OnRedraw = [&redraws](TDibGraphic&) { ++redraws; };
    w.Box->AssignGraphic(*MakeGradient(64, 64));
    redraws = 0;
    // A true-colour image is unaffected by anti-aliasing, so toggling it triggers no redraw.
    w.Box->SetAntiAliased(true);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(w.Box->DisplayedGraphic().ImageFormat(), ifTrueColor);

    w.Box->SetAntiAliased(false);
    w.Box->AssignGraphic(*MakeGradient(64, 64, ifBlackWhite));
    w.Box->SetZoomPercent(50);
    EXPECT_EQ(w.Box->DisplayedGraphic().ImageFormat(), ifBlackWhite);
    redraws = 0;
    // For a black-and-white image shrunk to 50 %, anti-aliasing causes exactly one redraw. That
    // redraw produces a 256-grey display 64 * 0.5 = 32 pixels wide.
    w.Box->SetAntiAliased(true);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(w.Box->DisplayedGraphic().ImageFormat(), ifGray256);
    EXPECT_EQ(w.Box->DisplayedGraphic().Width(), 32);
}

class ImageScrollBoxFiles : public testing::Test {
protected:
    void SetUp() override {
        // Formats must be registered before MakeTiff saves through the registry.
        RegisterProgramFormats();
        ASSERT_TRUE(m_Dir.isValid());
    }
    std::string Path(const std::string& Name) { return m_Dir.path().toStdString() + "/" + Name; }
    // A TIFF of Pages pages, page n being n * 10 pixels wide, with Annotations.
    std::string MakeTiff(const std::string& Name, int Pages, const std::string& Annotations = {}) {
        const std::string path = Path(Name);
        for (int n = 1; n <= Pages; ++n) {
            auto page = MakeGradient(n * 10, 8);
            // The first page creates or overwrites the file and every later page is appended, so
            // pages keep their order and page n has width n * 10.
            if (n == 1)
                SaveGraphicToFile(*page, path, Annotations);
            else
                AppendGraphicToFile(*page, path, Annotations);
        }
        return path;
    }
    QTemporaryDir m_Dir;
};

TEST_F(ImageScrollBoxFiles, LoadPageOnePageOrAllAsFrames) {
    TViewerWindow w;
    const std::string tif = MakeTiff("three.tif", 3, "note one");
    EXPECT_EQ(w.Box->FilePageCount(tif), 3);
    std::vector<int> progress;
    // The progress callback receives percentages, and a completed load is expected to end at 100.
    w.Box->OnReadWriteProgress = [&progress](TObject*, uint8_t P) { progress.push_back(P); };
    int newGraphics = 0;
    w.Box->OnNewGraphic = [&newGraphics](TDibGraphic&) { ++newGraphics; };

    // Page numbers start at 1: page 2 is the 20-pixel-wide page.
    w.Box->LoadPage(tif, 2);
    EXPECT_EQ(w.Box->Graphic().Width(), 20);
    EXPECT_EQ(w.Box->FileName(), tif);
    EXPECT_EQ(w.Box->Annotations(), "note one");
    EXPECT_EQ(newGraphics, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    // Page 0 loads every page as a frame, and frame numbering starts at 1.
    w.Box->LoadPage(tif, 0);
    EXPECT_EQ(w.Box->FrameCount(), 3);
    EXPECT_EQ(w.Box->FrameIndex(), 1);
    w.Box->ShowFrame(3);
    EXPECT_EQ(w.Box->Graphic().Width(), 30);
    EXPECT_EQ(w.Box->DisplayedGraphic().Width(), 30);

    // A PNG after a TIFF with marks has none.
    const std::string png = Path("plain.png");
    SaveGraphicToFile(*MakeGradient(5, 5), png);
    // Setting the file name loads the file. The annotations and frames of the previous TIFF are
    // not kept.
    w.Box->SetFileName(png);
    EXPECT_EQ(w.Box->Annotations(), "");
    EXPECT_EQ(w.Box->FrameCount(), 0);

    // Emptying: no image, no bars, hidden display, OnNewGraphic with the empty graphic.
    bool sawEmpty = false;
    w.Box->OnNewGraphic = [&sawEmpty](TDibGraphic& G) { sawEmpty = G.IsEmpty(); };
    // An empty name clears the box and still fires OnNewGraphic, with an empty graphic.
    w.Box->SetFileName("");
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(w.Box->Graphic().IsEmpty());
    EXPECT_TRUE(w.Box->DisplayImage().isHidden());
    EXPECT_FALSE(w.Box->HorzScrollBarVisible());
    EXPECT_EQ(w.Box->FileName(), "");
}

TEST_F(ImageScrollBoxFiles, FailedLoadKeepsWhatWasShown) {
    TViewerWindow w;
    const std::string good = MakeTiff("good.tif", 1, "kept");
    w.Box->LoadPage(good, 1);
    // Animation is refused for a graphic without frames.
    w.Box->SetAnimated(true); // one frame: stays off
    EXPECT_FALSE(w.Box->Animated());

    std::string tiff = ReadFile(good);
    // The file keeps the first 12 bytes of a valid TIFF, then garbage.
    const std::string damaged = WriteFile(m_Dir, "damaged.tif", tiff.substr(0, 12) + "garbage");
    const std::string missing = Path("missing.png");
    const std::string notAPicture = WriteFile(m_Dir, "text.gif", "plain text, no picture");
    // A damaged file, a missing file and a file whose extension has no registered class each
    // throw. Each must leave the file name, annotations, graphic and display of the good file in
    // place.
    for (const std::string& bad : {damaged, missing, notAPicture}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(w.Box->LoadPage(bad, 1));
        EXPECT_EQ(w.Box->FileName(), good);
        EXPECT_EQ(w.Box->Annotations(), "kept");
        EXPECT_EQ(w.Box->Graphic().Width(), 10);
        EXPECT_FALSE(w.Box->DisplayImage().isHidden());
        EXPECT_FALSE(w.Box->Animated());
    }
    // The error message names the extension that could not be served.
    try {
        w.Box->LoadPage(notAPicture, 1);
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.gif)");
    }
}

TEST_F(ImageScrollBoxFiles, ReadAheadHandOver) {
    TViewerWindow w;
    const std::string a = MakeTiff("a.tif", 3);
    const std::string b = MakeTiff("b.tif", 2);

    // Read ahead, then open the same file in another letter case: the worker's first
    // page is shown and the page number is not looked at.
    w.Box->SetReadAheadFileName(a);
    // The read-ahead runs in a worker, so the test waits for it before checking that a result is
    // ready.
    ASSERT_TRUE(WaitForReadAhead(*w.Box));
    ASSERT_TRUE(w.Box->ReadAheadReady());
    std::string upper = a;
    // Replaces "a.tif" at the end of the path with "A.TIF". The file names are compared without
    // regard to case.
    upper.replace(upper.size() - 5, 5, "A.TIF");
    // The read-ahead result is used even though page 3 was asked for, hence the first page's width
    // of 10. Taking it clears both the name and the ready flag.
    w.Box->LoadPage(upper, 3);
    EXPECT_EQ(w.Box->Graphic().Width(), 10);
    EXPECT_EQ(w.Box->ReadAheadFileName(), "");
    EXPECT_FALSE(w.Box->ReadAheadReady());

    // Another file opened meanwhile does not take the read-ahead result, which still
    // serves its own file later.
    w.Box->SetReadAheadFileName(a);
    ASSERT_TRUE(WaitForReadAhead(*w.Box));
    w.Box->LoadPage(b, 2);
    EXPECT_EQ(w.Box->Graphic().Width(), 20);
    // Loading b directly leaves a's read-ahead result untouched, and the next load of a consumes
    // it.
    EXPECT_TRUE(w.Box->ReadAheadReady());
    w.Box->LoadPage(a, 1);
    EXPECT_FALSE(w.Box->ReadAheadReady());

    // A request superseded before its worker ends never delivers the old file.
    w.Box->SetReadAheadFileName(a);
    // A second request supersedes the first, so only b's result can arrive.
    w.Box->SetReadAheadFileName(b);
    ASSERT_TRUE(WaitForReadAhead(*w.Box));
    w.Box->LoadPage(b, 1);
    EXPECT_EQ(w.Box->Graphic().Width(), 10); // b's first page
    EXPECT_EQ(w.Box->FileName(), b);

    // A damaged or vanished file: nothing delivered, the shown image stays.
    const std::string damaged = WriteFile(m_Dir, "bad.tif", "II*\0garbage garbage");
    // A damaged file and a missing file both end the worker without delivering anything, and the
    // shown file stays b.
    w.Box->SetReadAheadFileName(damaged);
    ASSERT_TRUE(WaitForReadAhead(*w.Box));
    EXPECT_FALSE(w.Box->ReadAheadReady());
    w.Box->SetReadAheadFileName(Path("gone.tif"));
    ASSERT_TRUE(WaitForReadAhead(*w.Box));
    EXPECT_FALSE(w.Box->ReadAheadReady());
    EXPECT_EQ(w.Box->FileName(), b);

    // A read-ahead started elsewhere (the program's command-line file) and adopted:
    // opening that file takes its result, waiting for the worker if it still runs.
    auto slot = std::make_shared<TReadAheadSlot>();
    // The slot is started with its own request, outside any viewer, then handed to the box
    // together with the file it reads.
    StartReadGraphicThread(slot, slot->NewRequest(), a, false);
    w.Box->AdoptReadAhead(slot, a);
    // The load waits for the adopted worker if needed, then takes its graphic, leaving the slot
    // empty and idle.
    w.Box->LoadPage(a, 1);
    EXPECT_FALSE(slot->HasGraphic());
    EXPECT_FALSE(slot->Busy());
    EXPECT_EQ(w.Box->Graphic().Width(), 10);
    EXPECT_EQ(w.Box->FileName(), a);

    // A viewer destroyed while its worker runs.
    auto quick = std::make_unique<TViewerWindow>();
    // The window is destroyed while its worker may still be reading. The test passes only if this
    // neither crashes nor hangs.
    quick->Box->SetReadAheadFileName(a);
    quick.reset();
}

TEST_F(ImageScrollBoxFiles, SaveAndAppendThroughTheRegistry) {
    TViewerWindow w;
    w.Box->AssignGraphic(*MakeGradient(12, 9));
    w.Box->SetAnnotations("marks");
    std::vector<std::string> beforeSave;
    // The callback receives the graphic class chosen from the target's extension, before writing.
    // Changes made to it, such as the compression, reach the file.
    w.Box->OnBeforeSave = [&beforeSave](TImageScrollBox*, TDibGraphic& G) {
        beforeSave.push_back(G.ClassName());
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(&G))
            tiff->SetCompression(tcLZW);
    };
    const std::string tif = Path("out.tif");
    w.Box->SaveToFile(tif);
    EXPECT_EQ(w.Box->FileName(), tif);
    // Appending adds a second page to the same file and keeps FileName pointing at it.
    w.Box->AppendToFile(tif);
    EXPECT_EQ(beforeSave, (std::vector<std::string>{"TTiffGraphic", "TTiffGraphic"}));
    EXPECT_EQ(w.Box->FilePageCount(tif), 2);
    EXPECT_EQ(w.Box->FileName(), tif);

    TViewerWindow other;
    // A second window reloads page 2 to check that the annotations, the LZW compression and the
    // bottom-right pixel round-trip.
    other.Box->LoadPage(tif, 2);
    EXPECT_EQ(other.Box->Annotations(), "marks");
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(other.Box->Graphic()).Compression(), tcLZW);
    EXPECT_EQ(other.Box->Graphic().GetPixel(11, 8), w.Box->Graphic().GetPixel(11, 8));

    // A stream in the format of an extension.
    TMemoryStream stream;
    // The extension alone picks the stream format.
    w.Box->SaveToStream(stream, ".png");
    EXPECT_EQ(beforeSave.back(), "TPngGraphic");
    EXPECT_GT(stream.Size(), 8);

    // An extension nobody serves: the registry's error, the existing file untouched.
    const std::string kept = WriteFile(m_Dir, "keep.xyz", "old content");
    // No class serves .xyz, so the registry's error is passed through. The existing file and the
    // box's file name stay unchanged for both save and append.
    try {
        w.Box->SaveToFile(kept);
        FAIL() << "no error";
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Graphic files of .xyz format are not supported or not registered");
    }
    EXPECT_EQ(ReadFile(kept), "old content");
    EXPECT_THROW(w.Box->AppendToFile(kept), ELumivorError);
    EXPECT_EQ(ReadFile(kept), "old content");
    EXPECT_EQ(w.Box->FileName(), tif);
}

TEST_F(ImageScrollBoxFiles, PluginLoaderForGifFramesAndAnimation) {
    const std::string gif = Path("still.gif");
    const std::string anim = Path("anim.gif");
    // Still and animated GIFs are made with the external tool. No format class serves .gif, so
    // these loads exercise the plugin loader.
    ASSERT_TRUE(RunConvert({"-size", "6x4", "xc:red", QString::fromStdString(gif)}));
    ASSERT_TRUE(RunConvert({"-delay", "7", "-size", "6x4", "xc:red", "xc:lime", "xc:blue",
                            QString::fromStdString(anim)}));
    TViewerWindow w;
    std::vector<int> progress;
    w.Box->OnReadWriteProgress = [&progress](TObject*, uint8_t P) { progress.push_back(P); };
    w.Box->LoadPage(gif, 1);
    // The plugin loader reports progress in the fixed steps 0, 25, 90 and 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 90, 100}));
    EXPECT_EQ(w.Box->Graphic().GetPixel(5, 3), 0xFF0000u);
    EXPECT_EQ(w.Box->FrameCount(), 0);

    w.Box->LoadPage(anim, 0);
    ASSERT_EQ(w.Box->FrameCount(), 3);
    EXPECT_EQ(w.Box->FrameIndex(), 1);
    // convert's delay of 7 is in hundredths of a second, read here as 70 ms.
    EXPECT_EQ(w.Box->Graphic().FrameDelay, 70);
    EXPECT_EQ(w.Box->Graphic().GetPixel(0, 0), 0xFF0000u);

    // With three frames, animation turns on and the timer runs at the frame delay.
    w.Box->SetAnimated(true);
    EXPECT_TRUE(w.Box->Animated());
    EXPECT_TRUE(w.Box->AnimationTimer().isActive());
    EXPECT_EQ(w.Box->AnimationTimer().interval(), 70);
    QElapsedTimer t;
    t.start();
    // Frames advance only through the Qt event loop, so events are pumped until frame 3 or a
    // 5-second limit.
    while (w.Box->FrameIndex() != 3 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.Box->FrameIndex(), 3);
    EXPECT_EQ(w.Box->DisplayedGraphic().GetPixel(0, 0), 0x0000FFu);
    // Shares the same 5-second budget as the first loop. Frame 1 can only come back by wrapping
    // around after frame 3.
    while (w.Box->FrameIndex() != 1 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.Box->FrameIndex(), 1); // after the last frame comes the first

    // Loading while animated switches the animation off and on around the load; a
    // single picture then leaves it off.
    w.Box->LoadPage(gif, 1);
    // The still GIF has no frames, so the animation stays off after the load.
    EXPECT_FALSE(w.Box->Animated());
    EXPECT_FALSE(w.Box->AnimationTimer().isActive());
}

TEST(ImageScrollBoxSelection, CommandsNeedTheRubberband) {
    TViewerWindow w;
    w.Box->AssignGraphic(*MakeGradient(20, 20));
    // A new box starts in drag mode.
    EXPECT_EQ(w.Box->MouseMode(), imDrag);
    // Each selection command is called through a member pointer and must throw while the
    // rubberband handler is inactive.
    for (auto command : {&TImageScrollBox::CopySelection, &TImageScrollBox::CropToSelection,
                         &TImageScrollBox::ZoomToSelection}) {
        try {
            (w.Box->*command)();
            ADD_FAILURE() << "no error";
        } catch (const ELumivorError& e) {
            EXPECT_STREQ(e.what(), "Rubberband mouse handler not active");
        }
    }
    w.Box->SetMouseMode(imRubberband);
    try {
        // With the rubberband active but nothing selected, a different error type is thrown.
        w.Box->ZoomToSelection();
        ADD_FAILURE() << "no error";
    } catch (const ERubberbandError& e) {
        EXPECT_STREQ(e.what(), "A region is not selected");
    }
}

TEST(ImageScrollBoxRedraw, ScrollActionsAreBracketedByBeginAndEnd) {
    TViewerWindow w(300, 200);
    // 900 pixels wide in a 300-pixel-wide client needs a horizontal bar.
    w.Box->AssignGraphic(*MakeGradient(900, 150));
    ASSERT_TRUE(w.Box->HorzScrollBarVisible());
    std::vector<std::string> events;
    w.Box->OnBeginScroll = [&events](TObject*) { events.push_back("begin"); };
    w.Box->OnEndScroll = [&events](TObject*) { events.push_back("end"); };
    QScrollBar* bar = w.Box->horizontalScrollBar();
    // The point is five pixels inside the bar's right end, over its arrow button.
    const QPoint right(bar->width() - 5, bar->height() / 2); // the arrow
    SendMouse(bar, QEvent::MouseButtonPress, right, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, right, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_GT(w.Box->HorzScrollPosition(), 0);
    // Scrolling moves the display widget by exactly the negative scroll position.
    EXPECT_EQ(w.Box->DisplayImage().pos().x(), -w.Box->HorzScrollPosition());

    events.clear();
    // -120 is one wheel notch downward. The wheel also brackets its scroll with begin and end.
    QWheelEvent wheel(QPointF(50, 50), w.Box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Box->viewport(), &wheel);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}
