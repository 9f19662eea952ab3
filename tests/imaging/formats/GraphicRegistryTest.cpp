/*
 * Checks the format registry: finding a class from a file name, creating graphics from it,
 * building dialog filter strings, unregistering, counting pages, and the file helpers for saving,
 * appending and loading. The fixture registers the program's formats before each test. The later
 * tests check that a failed save or append leaves the old file as it was, with no temporary files
 * left behind, and that writing through a link keeps both the link and the target's mode.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/BitmapGraphic.h"
#include "imaging/formats/DcxGraphic.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/formats/TiffGraphic.h"
#include "tests/platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace fmttest;

namespace {

std::vector<std::string> Split(const std::string& S, char Sep) {
    std::vector<std::string> parts;
    std::stringstream in(S);
    std::string part;
    // getline drops a trailing empty field, so "a|" splits to just "a".
    while (std::getline(in, part, Sep))
        parts.push_back(part);
    return parts;
}

// The patterns of a filter's "All" entry.
std::vector<std::string> AllPatterns(const std::string& Filter) {
    const std::vector<std::string> fields = Split(Filter, '|');
    // The patterns are the second field, the one after "All (...)". A filter without any '|' gives
    // an empty list.
    return fields.size() > 1 ? Split(fields[1], ';') : std::vector<std::string>{};
}

// The open dialog's pattern order once every format of the program is registered.
const std::vector<std::string> kFullOpenOrder = {
    "*.emf",  "*.wmf",  "*.ico", "*.bmp", "*.png", "*.eps",  "*.afi", "*.vst",
    "*.tga",  "*.pdf",  "*.dcx", "*.pcc", "*.pcx", "*.jpeg", "*.jpg", "*.jpg",
    "*.jpeg", "*.tiff", "*.tif", "*.pbm", "*.pgm", "*.ppm"};

class GraphicRegistry : public ::testing::Test {
protected:
    void SetUp() override { RegisterProgramFormats(); }
};

TEST_F(GraphicRegistry, ExtensionLookupFollowsTheNameRules) {
    const struct {
        const char* Name;
        const TGraphicClass* Expected;
    } cases[] = {
        {"IMAGE.Tif", GraphicClass<TTiffGraphic>()},
        {"image.tif", GraphicClass<TTiffGraphic>()},
        {"/data/image.TIF", GraphicClass<TTiffGraphic>()},
        {"scan.tiff", GraphicClass<TTiffGraphic>()},
        {"photo.jpg", GraphicClass<TJpegGraphic>()},
        {"photo.JPEG", GraphicClass<TJpegGraphic>()},
        {"*.PNG", GraphicClass<TPngGraphic>()},
        {"png", GraphicClass<TPngGraphic>()},
        {"a.b.bmp", GraphicClass<TBitmapGraphic>()},
        {"image", nullptr},
        {"/tmp/folder.png/image", nullptr},
        {"image.xyz", nullptr},
        {"image.", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetGraphicClass(c.Name), c.Expected) << c.Name;
}

TEST_F(GraphicRegistry, CreatesTheRegisteredClassOrNamesTheExtension) {
    EXPECT_EQ(CreateGraphicForFile("x.tif")->ClassName(), "TTiffGraphic");
    EXPECT_EQ(CreateGraphicForFile("x.jpeg")->ClassName(), "TJpegGraphic");
    const struct {
        const char* Name;
        const char* Message;
    } failures[] = {
        {"picture.xyz", "Graphic files of .xyz format are not supported or not registered"},
        {"picture", "Graphic files of  format are not supported or not registered"},
        {"/a.png/picture", "Graphic files of  format are not supported or not registered"},
    };
    for (const auto& f : failures) {
        try {
            CreateGraphicForFile(f.Name);
            ADD_FAILURE() << f.Name;
        } catch (const ELumivorError& e) {
            EXPECT_EQ(e.Message(), f.Message);
        }
    }
}

TEST_F(GraphicRegistry, DialogFiltersFollowRegistrationOrder) {
    EXPECT_EQ(GraphicFilter(GraphicClass<TTiffGraphic>()),
              "All (*.tiff;*.tif)|*.tiff;*.tif|TIFF file (*.tiff)|*.tiff|TIFF file (*.tif)|*.tif");
    // A class with one extension gets no "All" entry.
    EXPECT_EQ(GraphicFilter(GraphicClass<TPngGraphic>()), "Portable Network Graphic (*.png)|*.png");
    EXPECT_EQ(GraphicFilter(GraphicClass<TBitmapGraphic>()), "Bitmap file (*.bmp)|*.bmp");

    const std::string open = GraphicFilter(GraphicBaseClass());
    const std::string saveAs = GraphicFilter(GraphicClass<TDibGraphic>());
    // The base-class filter begins with its combined "All" entry.
    EXPECT_EQ(open.rfind("All (", 0), 0u);
    EXPECT_NE(open.find("JPEG Image File (*.jpg)|*.jpg"), std::string::npos);
    // The TDibGraphic filter leaves out the JPEG entry that the base-class filter lists.
    EXPECT_EQ(saveAs.find("JPEG Image File"), std::string::npos);
    // The library's bitmap class replaced the platform's in the dialogs.
    EXPECT_EQ(open.find("Bitmaps"), std::string::npos);
    EXPECT_NE(open.find("Bitmap file (*.bmp)|*.bmp"), std::string::npos);

    // Every format of the program, the library's icon and metafile classes in place
    // of the platform's.
    EXPECT_EQ(AllPatterns(open), kFullOpenOrder) << open;
    EXPECT_EQ(open.find("Icons"), std::string::npos);
    EXPECT_EQ(open.find("Metafiles"), std::string::npos);
    EXPECT_NE(open.find("|Enhanced meta file (*.emf)|*.emf|Windows meta file (*.wmf)|*.wmf|"
                        "Windows icon (*.ico)|*.ico|Bitmap file (*.bmp)|*.bmp|"),
              std::string::npos);
    EXPECT_EQ(GraphicFilter(GraphicClass<TDcxGraphic>()), "DCX file (*.dcx)|*.dcx");
}

TEST_F(GraphicRegistry, UnregisteringRemovesDescendantsFromDialogsOnly) {
    // These are static so they outlive the test while the registry still points at them.
    static const TGraphicClass parent{"TTestParent", GraphicClass<TDibGraphic>(), nullptr};
    static const TGraphicClass child{"TTestChild", &parent, nullptr};
    RegisterFileFormat("ZQA", "Parent files", &parent);
    RegisterFileFormat("zqb", "Child files", &child);
    EXPECT_EQ(GraphicFilter(&parent),
              "All (*.zqb;*.zqa)|*.zqb;*.zqa|Child files (*.zqb)|*.zqb|Parent files (*.zqa)|*.zqa");
    EXPECT_EQ(GetGraphicClass("x.ZQB"), &child);

    // A second registration of an extension is never found.
    RegisterFileFormat("zqa", "Other", &child);
    EXPECT_EQ(GetGraphicClass("x.zqa"), &parent);

    // Unregistering the parent also removes the child from its filter, but the child's extension
    // is still found.
    UnregisterGraphicClass(&parent);
    EXPECT_EQ(GraphicFilter(&parent), "");
    EXPECT_EQ(GetGraphicClass("x.zqb"), &child);
}

TEST_F(GraphicRegistry, PageCountOfAnUnknownExtensionIsOneWithoutReading) {
    // An unknown extension gives 1 without touching the path, so a missing folder raises nothing.
    // A .tif extension opens the file and fails.
    EXPECT_EQ(GetFileImageCount("/nonexistent/folder/file.qqq"), 1);
    EXPECT_THROW(GetFileImageCount("/nonexistent/folder/file.tif"), EFOpenError);
}

TEST_F(GraphicRegistry, FailedSavesAndAppendsLeaveTheFileAsItWas) {
    TTempFolder dir;
    const std::vector<uint8_t> original = {'o', 'l', 'd'};
    TDibGraphic palette;
    Paint(palette, ifColor256, 8, 8);

    struct TCase {
        std::string Name;
        bool Append;
        std::string Message;
    };
    const TCase cases[] = {
        {"a.xyz", false, "Graphic files of .xyz format are not supported or not registered"},
        {"a.jpg", false, "JPEG image must be gray scale or true color"},
        {"a.png", true, "The TPngGraphic format does not support multiple images"},
        {"a.tif", true, "ETiffError TIFFOpen"}, // "old" is no TIFF file
    };
    for (const TCase& c : cases) {
        const std::string path = dir.File(c.Name);
        // Each case starts from the same three-byte file so its contents can be compared
        // afterwards.
        WriteFile(path, original);
        try {
            if (c.Append)
                AppendGraphicToFile(palette, path);
            else
                SaveGraphicToFile(palette, path);
            ADD_FAILURE() << c.Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Name;
        }
        EXPECT_EQ(ReadFile(path), original) << c.Name;
    }
    // The folder holds only the four files written above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              4)
        << "no temporary file is left behind";
    // Appending needs an existing file and does not create one.
    EXPECT_THROW(AppendGraphicToFile(palette, dir.File("missing.tif")), EFOpenError);
}

TEST_F(GraphicRegistry, SaveOpenAndAppendThroughTheRegistry) {
    TTempFolder dir;
    TDibGraphic page;
    Paint(page, ifColor16, 21, 9);
    const std::string tif = dir.File("pages.tif");
    int lastProgress = -1;
    // The text is stored in the TIFF as its first custom tag, and the callback receives progress
    // up to 100.
    SaveGraphicToFile(page, tif, "annotation text", {},
                      [&](TObject*, uint8_t P) { lastProgress = P; });
    EXPECT_EQ(lastProgress, 100);
    TDibGraphic second;
    Paint(second, ifTrueColor, 5, 4);
    // The callback gets the graphic made for the target format before it is written, here a TIFF
    // page set to LZW compression.
    AppendGraphicToFile(second, tif, "", [](TDibGraphic& G) {
        dynamic_cast<TTiffGraphic&>(G).SetCompression(tcLZW);
    });
    EXPECT_EQ(GetFileImageCount(tif), 2);

    std::unique_ptr<TDibGraphic> first = LoadGraphicFromFile(tif, 1);
    EXPECT_EQ(Difference(page, *first), "");
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*first).CustomTags[0].Value, "annotation text");
    // Page 0 loads every page as a frame, and frames count from 1, so frame 2 is the appended
    // page.
    std::unique_ptr<TDibGraphic> all = LoadGraphicFromFile(tif, 0);
    ASSERT_EQ(all->FrameCount(), 2);
    EXPECT_EQ(Difference(second, *all->GetFrame(2)), "");
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*all->GetFrame(2)).Compression(), tcLZW);
}

TEST_F(GraphicRegistry, FullDiskWhileSavingOrAppendingKeepsTheOldFile) {
    testing_disk::TSmallDisk disk;
    // The test needs a small mounted disk and is skipped when there is none.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    TDibGraphic small, large;
    Paint(small, ifTrueColor, 8, 8);
    Paint(large, ifTrueColor, 400, 300); // noise: no format gets it into the space left
    const std::string png = disk.File("a.png"), tif = disk.File("pages.tif"),
                      bmp = disk.File("a.bmp");
    SaveGraphicToFile(small, png);
    SaveGraphicToFile(small, tif);
    SaveGraphicToFile(small, bmp);
    const std::vector<uint8_t> pngBefore = ReadFile(png), tifBefore = ReadFile(tif),
                               bmpBefore = ReadFile(bmp);
    // The three small files exist before the disk is filled, so their bytes can be compared after
    // each failed write.
    disk.Fill();

    // Each writer reports the failed write in its own words.
    struct TCase {
        std::string File;
        bool Append;
        std::string Message;
    } cases[] = {{png, false, "Write Error"},
                 {bmp, false, "Stream write error"},
                 {tif, false, "ETiffError TIFFOpen"},
                 {tif, true, "Stream write error"}};
    for (const TCase& c : cases) {
        try {
            if (c.Append)
                AppendGraphicToFile(large, c.File, "", [](TDibGraphic& G) {
                    // No compression, so the appended page is written at full size.
                    dynamic_cast<TTiffGraphic&>(G).SetCompression(tcNone);
                });
            else
                SaveGraphicToFile(large, c.File);
            ADD_FAILURE() << c.File << " written to a full disk";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.File << (c.Append ? " append" : "");
        }
    }
    EXPECT_EQ(ReadFile(png), pngBefore);
    EXPECT_EQ(ReadFile(tif), tifBefore);
    EXPECT_EQ(ReadFile(bmp), bmpBefore);
    // The TIFF still holds one page after the failed append.
    EXPECT_EQ(GetFileImageCount(tif), 1);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.File("")))
        names.insert(entry.path().filename().string());
    // Only the three files and the entry named filler remain.
    EXPECT_EQ(names, (std::set<std::string>{"a.png", "pages.tif", "a.bmp", "filler"}))
        << "no temporary file is left behind";
}

TEST_F(GraphicRegistry, SavesAndAppendsKeepTheModeAndWriteThroughLinks) {
    TTempFolder dir;
    TDibGraphic page;
    Paint(page, ifColor256, 8, 8);
    std::filesystem::create_directory(dir.File("real"));
    const std::string real = dir.File("real/pages.tif"), link = dir.File("link.tif");
    SaveGraphicToFile(page, real);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The link's relative target is resolved from the link's own folder.
    std::filesystem::create_symlink("real/pages.tif", link);

    SaveGraphicToFile(page, link);
    AppendGraphicToFile(page, link);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    // Saving through the link replaces the file with one page, and the append adds a second.
    EXPECT_EQ(GetFileImageCount(real), 2) << "the file it names took the pages";
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The target's folder still holds one entry, so nothing was created next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
