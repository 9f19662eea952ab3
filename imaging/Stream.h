#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The byte streams the readers and writers work on. Positions and sizes are in
// bytes from the start of the stream. Seeking past the end is allowed; reading
// there returns 0 bytes and writing there extends the stream (a memory stream fills
// the gap with zeros).

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads or writes up to Count bytes and returns how many moved.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Moves the position and returns the new one.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    // Truncates or extends the stream; the position is clamped to the new size.
    virtual void SetSize(int64_t NewSize) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, soBeginning); }

    // Move exactly Count bytes or raise EReadError "Stream read error" /
    // EWriteError "Stream write error".
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);

    // Copies Count bytes from Source's position; Count 0 copies all of Source from
    // its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t Size() override { return m_Size; }

    uint8_t* Memory() { return m_Data; }
    const uint8_t* Memory() const { return m_Data; }
    void Clear();
    void LoadFromStream(TStream& Source);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Dest);
    void SaveToFile(const std::string& FileName);

private:
    void Reserve(int64_t Capacity);

    uint8_t* m_Data = nullptr;
    int64_t m_Size = 0;
    int64_t m_Capacity = 0;
    int64_t m_Position = 0;
};

// A stream over a caller's bytes, read-only; the bytes must outlive the stream.
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* Data, int64_t Size)
        : m_Data(static_cast<const uint8_t*>(Data)), m_Size(Size) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t Size() override { return m_Size; }

private:
    const uint8_t* m_Data;
    int64_t m_Size;
    int64_t m_Position = 0;
};

enum TFileMode { fmCreate, fmOpenRead, fmOpenWrite, fmOpenReadWrite };

// A file on disk. Opening failures raise EFOpenError "Cannot open file "%s". %s",
// creating failures EFCreateError "Cannot create file "%s". %s" with the system's text.
// A file opened for reading that cannot seek (a pipe, a FIFO, a terminal) is read whole
// into memory when opened, up to kMaxUnseekableBytes (more raises EReadError), and the
// stream then works on that copy.
class TFileStream : public TStream {
public:
    static const int64_t kMaxUnseekableBytes;

    TFileStream(const std::string& FileName, TFileMode Mode);
    // Takes over the open descriptor Handle, opened with Mode's access; FileName is for
    // messages only.
    TFileStream(int Handle, const std::string& FileName, TFileMode Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t Size() override;

    const std::string& FileName() const { return m_FileName; }
    // Flushes the file's data to the disk; raises EWriteError on failure.
    void Flush();

private:
    void BufferWhenUnseekable(TFileMode Mode);

    std::string m_FileName;
    int m_Handle = -1;
    std::unique_ptr<TMemoryStream> m_Buffer; // the contents of an unseekable input
};

// Writes FileName through Write, so that a failure leaves what was there before: the
// stream Write gets is a new file in FileName's folder that replaces FileName only when
// Write returned and the data is on the disk (platform::TAtomicReplace: the mode of the
// file replaced is kept, a symbolic link is followed to its file and stays a link).
// A FileName that names a FIFO or a device is written directly, from a copy made in
// memory first. Errors of Write propagate; a file that cannot be made raises
// EFCreateError "Cannot create file "%s". %s".
void ReplaceFileWith(const std::string& FileName, const std::function<void(TStream&)>& Write);
