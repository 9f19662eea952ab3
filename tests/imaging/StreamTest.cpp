#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string TempName() {
    char name[] = "/tmp/streamtestXXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    return name;
}

// The same position rules for both kinds of writable stream.
void CheckPositionSemantics(TStream& s) {
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Seek(-2, soEnd), 4);
    char two[2];
    s.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "ef");
    EXPECT_EQ(s.Read(two, 2), 0) << "nothing past the end";
    EXPECT_THROW(s.ReadBuffer(two, 1), EReadError);
    s.SetPosition(8);
    s.WriteBuffer("Z", 1);
    EXPECT_EQ(s.Size(), 9) << "writing past the end extends";
    s.SetPosition(6);
    char gap[2] = {1, 1};
    s.ReadBuffer(gap, 2);
    EXPECT_EQ(gap[0], 0);
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_LE(s.Position(), 3);
    s.SetPosition(1);
    EXPECT_EQ(s.Seek(1, soCurrent), 2);
}

TEST(Stream, MemoryStreamPositions) {
    TMemoryStream m;
    CheckPositionSemantics(m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 3), "abc");
}

TEST(Stream, FileStreamPositions) {
    const std::string name = TempName();
    {
        TFileStream f(name, fmCreate);
        CheckPositionSemantics(f);
    }
    TMemoryStream copy;
    copy.LoadFromFile(name);
    EXPECT_EQ(copy.Size(), 3);
    std::remove(name.c_str());
}

TEST(Stream, CopyFromAndReadOnlyMemory) {
    const char text[] = "0123456789";
    TReadOnlyMemoryStream source(text, 10);
    source.SetPosition(4);
    TMemoryStream dest;
    EXPECT_EQ(dest.CopyFrom(source, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.Memory()), 3), "456");
    TMemoryStream all;
    EXPECT_EQ(all.CopyFrom(source, 0), 10) << "Count 0 copies the whole source";
    EXPECT_THROW(source.WriteBuffer("x", 1), EWriteError);
}

TEST(Stream, OpenErrorsCarryTheFileName) {
    try {
        TFileStream f("/nonexistent/dir/file.tif", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"/nonexistent/dir/file.tif\". No such file or directory");
    }
    EXPECT_THROW(TFileStream("/nonexistent/dir/file.tif", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead), EFOpenError);
}

} // namespace
