/*
 * Implements the byte streams. TStream builds size, exact-length reads and writes, and copying on
 * the virtual Read, Write and Seek of its subclasses. TMemoryStream owns a growing malloc'd block,
 * TReadOnlyMemoryStream reads a caller's bytes, and TFileStream wraps a POSIX descriptor and sends
 * every call to an in-memory copy when an input opened for reading cannot seek. ReplaceFileWith
 * builds a file through a temporary that platform::TAtomicReplace commits, but writes FIFOs and
 * devices directly from a memory copy.
 */
#include "imaging/Stream.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/ReadLimits.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int64_t TStream::Size() {
    // Finds the size by seeking to the end, then puts the position back, so a caller's position
    // survives the call.
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    // A short count of any size raises the error; a Count of 0 never calls Read at all.
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    // Count 0 means the whole of Source, so Source is rewound first and copied from its start.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    const int64_t total = Count;
    // The buffer holds at most 1 MiB (1 << 20 bytes), so a large copy goes through in chunks of
    // that size.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
    while (Count > 0) {
        const int64_t chunk = std::min<int64_t>(Count, static_cast<int64_t>(buffer.size()));
        Source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        Count -= chunk;
    }
    return total;
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream() { std::free(m_Data); }

void TMemoryStream::Reserve(int64_t Capacity) {
    if (Capacity <= m_Capacity)
        return;
    // Growth is at least half the old capacity, rounded up to 8192 bytes: from 10000 bytes, a need
    // of 10001 gives max(10001, 15000) = 15000, which rounds to 16384.
    int64_t grown = std::max<int64_t>(Capacity, m_Capacity + m_Capacity / 2);
    grown = (grown + 8191) & ~int64_t(8191);
    // realloc keeps the old block when it fails, so m_Data stays valid after the throw.
    auto* data = static_cast<uint8_t*>(std::realloc(m_Data, static_cast<size_t>(grown)));
    if (data == nullptr)
        throw EWriteError("Out of memory while expanding memory stream");
    m_Data = data;
    m_Capacity = grown;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || m_Position >= m_Size)
        return 0;
    const int64_t n = std::min(Count, m_Size - m_Position);
    std::memcpy(Buffer, m_Data + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    const int64_t end = m_Position + Count;
    if (end > m_Size) {
        Reserve(end);
        // A write after a seek past the end leaves a gap between the old size and the position; it
        // is zeroed so no uninitialised bytes become part of the stream.
        if (m_Position > m_Size)
            std::memset(m_Data + m_Size, 0, static_cast<size_t>(m_Position - m_Size));
        m_Size = end;
    }
    std::memcpy(m_Data + m_Position, Buffer, static_cast<size_t>(Count));
    m_Position = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? m_Position : m_Size;
    // A seek before the start stops at 0; there is no upper bound, so the position may pass
    // m_Size.
    m_Position = std::max<int64_t>(0, base + Offset);
    return m_Position;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    NewSize = std::max<int64_t>(0, NewSize);
    Reserve(NewSize);
    // Bytes added by growing are zeroed; shrinking keeps the capacity and only lowers m_Size.
    if (NewSize > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(NewSize - m_Size));
    m_Size = NewSize;
    // The position is pulled back to the new end when the stream shrank below it.
    m_Position = std::min(m_Position, m_Size);
}

void TMemoryStream::Clear() {
    std::free(m_Data);
    m_Data = nullptr;
    // Releases the block as well as emptying the stream, so the next write allocates again.
    m_Size = m_Capacity = m_Position = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
    Source.SetPosition(0);
    const int64_t size = Source.Size();
    // SetSize allocates the whole block before reading, so ReadBuffer can write straight into
    // m_Data.
    SetSize(size);
    Source.ReadBuffer(m_Data, size);
    m_Position = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Dest) { Dest.WriteBuffer(m_Data, m_Size); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
    // The bytes go through ReplaceFileWith, so a failed save leaves the old file in place.
    ReplaceFileWith(FileName, [this](TStream& File) { SaveToStream(File); });
}

// ---- TReadOnlyMemoryStream

int64_t TReadOnlyMemoryStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || m_Position >= m_Size)
        return 0;
    const int64_t n = std::min(Count, m_Size - m_Position);
    std::memcpy(Buffer, m_Data + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

// Always reports 0 bytes written, so WriteBuffer on this stream raises EWriteError.
int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? m_Position : m_Size;
    m_Position = std::max<int64_t>(0, base + Offset);
    return m_Position;
}

void TReadOnlyMemoryStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

// ---- TFileStream

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : m_FileName(FileName) {
    // O_CLOEXEC keeps the descriptor from being inherited by child processes.
    int flags = O_CLOEXEC;
    switch (Mode) {
    // Only fmCreate creates and truncates; the open modes require an existing file.
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    }
    // The 0666 mode applies only when O_CREAT creates the file, and the process umask is taken
    // from it.
    m_Handle = ::open(FileName.c_str(), flags, 0666);
    if (m_Handle < 0) {
        const char* reason = std::strerror(errno);
        if (Mode == fmCreate)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName.c_str(), reason));
        throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName.c_str(), reason));
    }
    struct stat info {};
    // A directory can open read-only without error, so it is refused here with the EISDIR text
    // instead.
    if (::fstat(m_Handle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(m_Handle);
        m_Handle = -1;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName.c_str(),
                                 std::strerror(EISDIR)));
    }
    BufferWhenUnseekable(Mode);
}

TFileStream::TFileStream(int Handle, const std::string& FileName, TFileMode Mode)
    : m_FileName(FileName), m_Handle(Handle) {
    BufferWhenUnseekable(Mode);
}

// The readers seek freely, so input that cannot seek is taken into memory once. The
// limit is that of the readers' allocations: no image they accept needs more.
const int64_t TFileStream::kMaxUnseekableBytes = readlimits::kFreeBytes;

void TFileStream::BufferWhenUnseekable(TFileMode Mode) {
    // Buffers only inputs opened for reading whose lseek fails with ESPIPE; a seekable file, or
    // any other failure, keeps working on the descriptor.
    if (Mode != fmOpenRead || ::lseek(m_Handle, 0, SEEK_CUR) >= 0 || errno != ESPIPE)
        return;
    auto buffer = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t n = ::read(m_Handle, chunk.data(), chunk.size());
        // A read interrupted by a signal is retried rather than taken as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(m_Handle);
            m_Handle = -1;
            throw EReadError(
                Format("Cannot read \"%s\". %s", m_FileName.c_str(), std::strerror(error)));
        }
        if (n == 0)
            break;
        // The limit is checked before the chunk is stored, so the memory copy never grows past
        // kMaxUnseekableBytes.
        if (buffer->Size() + n > kMaxUnseekableBytes) {
            ::close(m_Handle);
            m_Handle = -1;
            throw EReadError(Format("Cannot read \"%s\". More than %lld MB from a pipe",
                                    m_FileName.c_str(), (long long)(kMaxUnseekableBytes >> 20)));
        }
        buffer->WriteBuffer(chunk.data(), n);
    }
    // The copy is rewound so reading starts at its first byte.
    buffer->SetPosition(0);
    m_Buffer = std::move(buffer);
}

TFileStream::~TFileStream() {
    if (m_Handle >= 0)
        ::close(m_Handle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    if (m_Buffer)
        return m_Buffer->Read(Buffer, Count);
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    while (done < Count) {
        // Loops because read may return fewer bytes than asked; end of file or an error stops the
        // loop and returns the short count.
        const ssize_t n = ::read(m_Handle, out + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    // Nothing is written to a buffered input, so WriteBuffer raises EWriteError.
    if (m_Buffer)
        return 0;
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::write(m_Handle, in + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (m_Buffer)
        return m_Buffer->Seek(Offset, Origin);
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_Handle, Offset, whence);
    if (position >= 0)
        return position;
    // A refused move leaves the position where it was; a file without positions (a
    // pipe written to) stays at 0 for its readers' purposes.
    const off_t current = ::lseek(m_Handle, 0, SEEK_CUR);
    return current >= 0 ? current : 0;
}

void TFileStream::SetSize(int64_t NewSize) {
    if (m_Buffer)
        throw EWriteError("Stream write error");
    if (::ftruncate(m_Handle, std::max<int64_t>(0, NewSize)) != 0)
        throw EWriteError("Stream write error");
    // Sets the position to the new end when truncation left it beyond the file.
    if (Position() > NewSize)
        Seek(0, soEnd);
}

int64_t TFileStream::Size() {
    if (m_Buffer)
        return m_Buffer->Size();
    struct stat info {};
    // A failed fstat reports size 0.
    if (::fstat(m_Handle, &info) != 0)
        return 0;
    return info.st_size;
}

void TFileStream::Flush() {
    // EINVAL from fsync is ignored, so flushing a file that cannot be synced does not raise.
    if (::fsync(m_Handle) != 0 && errno != EINVAL)
        throw EWriteError("Stream write error");
}

// ---- replacing files

void ReplaceFileWith(const std::string& FileName, const std::function<void(TStream&)>& Write) {
    struct stat info {};
    const std::string target = platform::ResolveWriteTarget(FileName);
    // Only an existing target that is neither a regular file nor a directory takes this path; a
    // missing target goes through the atomic replace.
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        TMemoryStream copy;
        Write(copy);
        // fmOpenWrite neither creates nor truncates, so the copy is written over the special file
        // from its start.
        TFileStream out(FileName, fmOpenWrite);
        copy.SaveToStream(out);
        return;
    }
    platform::TAtomicReplace replace(FileName);
    if (!replace.IsOpen())
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", FileName.c_str(), replace.Error().c_str()));
    // Takes a duplicate of the descriptor, because TFileStream closes what it holds and the
    // replace object keeps its own.
    const int handle = ::fcntl(replace.Handle(), F_DUPFD_CLOEXEC, 0);
    if (handle < 0)
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", FileName.c_str(), std::strerror(errno)));
    {
        TFileStream stream(handle, replace.TemporaryName(), fmOpenReadWrite);
        Write(stream);
    }
    // An exception from Write returns before Commit, so the target is left as it was.
    if (!replace.Commit())
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", FileName.c_str(), replace.Error().c_str()));
}
