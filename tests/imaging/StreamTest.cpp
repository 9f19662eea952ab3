/*
 * Tests the stream classes. One shared routine checks position, read, write and resize rules on
 * both a memory stream and a file stream. Other tests cover partial and whole copying from
 * read-only memory, the text of open errors, and FIFOs and pipes, which cannot seek but must read
 * like files.
 */
#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string TempName() {
    char name[] = "/tmp/streamtestXXXXXX";
    // mkstemp creates the file and opens it. Only the descriptor is closed, so the name stays
    // taken until the test removes it.
    const int fd = mkstemp(name);
    close(fd);
    return name;
}

// The same position rules for both kinds of writable stream.
void CheckPositionSemantics(TStream& s) {
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Position(), 6);
    // Seeking -2 from the end of 6 bytes lands at 4, and the new position is returned.
    EXPECT_EQ(s.Seek(-2, soEnd), 4);
    char two[2];
    s.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "ef");
    // At the end, Read returns 0 bytes, while ReadBuffer throws EReadError when it cannot fill the
    // whole request.
    EXPECT_EQ(s.Read(two, 2), 0) << "nothing past the end";
    EXPECT_THROW(s.ReadBuffer(two, 1), EReadError);
    // Position 8 lies past the size of 6. Writing there gives size 9 and fills bytes 6 and 7 with
    // zeros, which the gap read checks.
    s.SetPosition(8);
    s.WriteBuffer("Z", 1);
    EXPECT_EQ(s.Size(), 9) << "writing past the end extends";
    s.SetPosition(6);
    char gap[2] = {1, 1};
    s.ReadBuffer(gap, 2);
    EXPECT_EQ(gap[0], 0);
    // Shrinking to 3 also pulls the position back to 3 or less.
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_LE(s.Position(), 3);
    s.SetPosition(1);
    EXPECT_EQ(s.Seek(1, soCurrent), 2);
}

TEST(Stream, MemoryStreamPositions) {
    TMemoryStream m;
    CheckPositionSemantics(m);
    // After the resize the memory holds only the first three bytes written.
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
    // The truncation to 3 bytes reached the file itself.
    EXPECT_EQ(copy.Size(), 3);
    std::remove(name.c_str());
}

TEST(Stream, CopyFromAndReadOnlyMemory) {
    const char text[] = "0123456789";
    TReadOnlyMemoryStream source(text, 10);
    source.SetPosition(4);
    TMemoryStream dest;
    // Copying starts at the source's current position 4, so it takes "456".
    EXPECT_EQ(dest.CopyFrom(source, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.Memory()), 3), "456");
    TMemoryStream all;
    // Although the position is now 7, all 10 bytes are copied, so a count of 0 copies from the
    // start of the source.
    EXPECT_EQ(all.CopyFrom(source, 0), 10) << "Count 0 copies the whole source";
    EXPECT_THROW(source.WriteBuffer("x", 1), EWriteError);
}

TEST(Stream, OpenErrorsCarryTheFileName) {
    try {
        TFileStream f("/nonexistent/dir/file.tif", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        // The message carries the quoted path and the system's error text.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"/nonexistent/dir/file.tif\". No such file or directory");
    }
    EXPECT_THROW(TFileStream("/nonexistent/dir/file.tif", fmCreate), EFCreateError);
    // Opening a directory for reading also raises EFOpenError.
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead), EFOpenError);
}

// Input that cannot seek (a FIFO by name, a pipe by descriptor) reads like a file: the
// readers' seeks work and nothing waits for more input once the writer is done.
TEST(Stream, FifosAndPipesReadLikeFiles) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += char('a' + i % 26); // more than a pipe holds at once
    auto check = [&](TFileStream& s, const char* what) {
        EXPECT_EQ(s.Size(), int64_t(text.size())) << what;
        EXPECT_EQ(s.Seek(-3, soEnd), int64_t(text.size()) - 3) << what;
        char tail[3];
        s.ReadBuffer(tail, 3);
        EXPECT_EQ(std::string(tail, 3), text.substr(text.size() - 3)) << what;
        s.SetPosition(26);
        char head[4];
        s.ReadBuffer(head, 4);
        EXPECT_EQ(std::string(head, 4), "abcd") << what;
        // Write on a read-only stream reports 0 bytes written instead of throwing.
        EXPECT_EQ(s.Write("x", 1), 0) << what;
    };

    const std::string fifo = TempName() + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the writer runs on its own
    // thread while TFileStream opens the read end.
    std::thread writer([&] {
        FILE* out = std::fopen(fifo.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
    });
    {
        TFileStream s(fifo, fmOpenRead);
        // Joining first means the writer has closed its end, so end of file is reached and Size
        // can count every byte.
        writer.join();
        check(s, "FIFO");
    }
    std::remove(fifo.c_str());

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread feeder([&] {
        EXPECT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size()));
        // Closing the write end lets the reader see end of file.
        close(ends[1]);
    });
    // This constructor takes an open descriptor plus a name instead of a path.
    TFileStream s(ends[0], "pipe", fmOpenRead);
    feeder.join();
    check(s, "pipe");
}

} // namespace
