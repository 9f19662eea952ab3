#pragma once

// What the scanning tests share: the path of our source manager, scanimage's pages
// for comparison, and a private SANE configuration for the fault backend.

#include "imaging/DibGraphic.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace scan_test {

// A page as scanimage wrote it (PNM), with every pixel as 0x00RRGGBB.
struct TPnmPage {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
};

inline TPnmPage ReadPnm(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::string magic;
    in >> magic;
    auto number = [&in] {
        int v = 0;
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> v;
        return v;
    };
    TPnmPage page;
    page.Width = number();
    page.Height = number();
    const int maxval = magic == "P4" ? 1 : number();
    in.get();
    page.Pixels.resize(size_t(page.Width) * page.Height);
    const int rowBytes = magic == "P4"   ? (page.Width + 7) / 8
                         : magic == "P5" ? page.Width * (maxval > 255 ? 2 : 1)
                                         : page.Width * 3 * (maxval > 255 ? 2 : 1);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < page.Height; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), rowBytes);
        for (int x = 0; x < page.Width; ++x) {
            uint32_t c;
            if (magic == "P4") {
                c = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 0xFFFFFF;
            } else if (magic == "P5") {
                const uint8_t v = row[x * (maxval > 255 ? 2 : 1)];
                c = v * 0x010101u;
            } else {
                const int s = maxval > 255 ? 2 : 1;
                c = uint32_t(row[(x * 3) * s]) << 16 | uint32_t(row[(x * 3 + 1) * s]) << 8 |
                    row[(x * 3 + 2) * s];
            }
            page.Pixels[size_t(y) * page.Width + x] = c;
        }
    }
    EXPECT_TRUE(in.good()) << FileName;
    return page;
}

inline int Shell(const std::string& Command) {
    return std::system(Command.c_str());
}

// scanimage's page of test:0 for the options given (a PNM file in Folder).
inline TPnmPage ScanimagePage(const QTemporaryDir& Folder, const std::string& Options) {
    const std::string out = Folder.path().toStdString() + "/scanimage.pnm";
    const int rc = Shell("scanimage -d test:0 --format=pnm " + Options + " -o " + out);
    EXPECT_EQ(rc, 0) << Options;
    return ReadPnm(out);
}

// Compares every pixel; the first few differences are reported.
inline void ExpectSamePixels(const TDibGraphic& Ours, const TPnmPage& Theirs) {
    ASSERT_EQ(Ours.Width(), Theirs.Width);
    ASSERT_EQ(Ours.Height(), Theirs.Height);
    int differences = 0;
    for (int y = 0; y < Theirs.Height; ++y)
        for (int x = 0; x < Theirs.Width; ++x)
            if (uint32_t(Ours.GetPixel(x, y)) != Theirs.At(x, y) && ++differences <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << std::hex
                              << Ours.GetPixel(x, y) << " scanimage " << Theirs.At(x, y);
    EXPECT_EQ(differences, 0);
}

// Names other backends in the private configuration's dll.conf while the object lives:
// "fault" is tests/scan/SaneFaultBackend.c, the test backend with one page going wrong
// as Fault says; "" names none. Use it while no source manager is loaded. The file's
// contents change, not SANE_CONFIG_DIR: libsane reads that variable only once while it
// stays loaded.
class TSaneBackends {
public:
    TSaneBackends(const std::string& Backends, const std::string& Fault = "") {
        m_DllConf = std::string(getenv("SANE_CONFIG_DIR")) + "/dll.conf";
        std::ifstream in(m_DllConf);
        m_OldDllConf.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(m_DllConf, std::ios::trunc) << Backends << "\n";
        m_OldLibraryPath = getenv("LD_LIBRARY_PATH") ? getenv("LD_LIBRARY_PATH") : "";
        const std::string path = std::string(SNAPVANE_SANE_FAULT_DIR) +
                                 (m_OldLibraryPath.empty() ? "" : ":" + m_OldLibraryPath);
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        setenv("SNAPVANE_SANE_FAULT", Fault.c_str(), 1);
    }
    ~TSaneBackends() {
        std::ofstream(m_DllConf, std::ios::trunc) << m_OldDllConf;
        setenv("LD_LIBRARY_PATH", m_OldLibraryPath.c_str(), 1);
        unsetenv("SNAPVANE_SANE_FAULT");
    }

private:
    std::string m_DllConf, m_OldDllConf, m_OldLibraryPath;
};

} // namespace scan_test
