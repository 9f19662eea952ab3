/*
 * Reads and writes JPEG through libjpeg, using a source and destination manager over TStream and
 * an error manager that turns library errors into exceptions. Every library call goes through
 * CallJpeg, whose setjmp receives the error exit's longjmp and rethrows the formatted message.
 * Reading caps the scan count and the memory, and rejects headers out of proportion to the stream.
 * It then decodes row by row into grey or true colour, converting CMYK by hand. Writing compresses
 * grey or true-colour rows straight from the pixel buffer, and TDecompressor and TCompressor
 * destroy the library objects once they were created.
 */
#include "imaging/formats/JpegGraphic.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The number of bytes moved between the stream and the library per read or write.
constexpr size_t kBufferSize = 4096;
// A progressive file is a series of scans over the whole image; more than this many
// only make a damaged file decode for minutes.
constexpr int kMaxScans = 1000;

// The error manager: the library's error exit jumps back to CallJpeg with the
// formatted message; warnings are only counted. Only libjpeg's frames and the trivial
// lambdas run by CallJpeg are left by the jump, so no destructor is skipped.
struct TErrorManager {
    // Must be the first member, because the callbacks cast the library's err pointer back to the
    // whole struct.
    jpeg_error_mgr Pub;
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    int Warnings = 0;
};

// The library calls this on a fatal error. It must not return, so it jumps back to the setjmp in
// CallJpeg.
void ErrorExit(j_common_ptr Info) {
    auto* err = reinterpret_cast<TErrorManager*>(Info->err);
    (*Info->err->format_message)(Info, err->Message);
    std::longjmp(err->Jump, 1);
}

// A level below zero marks a warning, and trace messages are dropped.
void EmitMessage(j_common_ptr Info, int Level) {
    if (Level < 0)
        ++reinterpret_cast<TErrorManager*>(Info->err)->Warnings;
}

void OutputMessage(j_common_ptr) {}

void InitErrorManager(TErrorManager& Err) {
    jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = ErrorExit;
    Err.Pub.emit_message = EmitMessage;
    Err.Pub.output_message = OutputMessage;
    Err.Message[0] = 0;
}

// setjmp lives in this frame, which stays active while Work runs, so the jump is valid. The throw
// happens only after setjmp has returned a second time, outside the jump. A failed call leaves the
// library object to the owner's destructor.
template <class F> void CallJpeg(TErrorManager& Err, F&& Work) {
    bool failed = false;
    if (setjmp(Err.Jump) == 0)
        Work();
    else
        failed = true;
    if (failed)
        throw Exception(Err.Message);
}

// ---- source manager over a TStream

struct TSource {
    // The first member, so Info->src casts back to the whole struct.
    jpeg_source_mgr Pub;
    TStream* Stream;
    JOCTET Buffer[kBufferSize];
};

void InitSource(j_decompress_ptr) {}

// The library calls this whenever its buffer runs dry. Stream exceptions must not cross libjpeg's
// C frames, so they are caught and treated as end of data.
boolean FillInputBuffer(j_decompress_ptr Info) {
    auto* src = reinterpret_cast<TSource*>(Info->src);
    int64_t got = 0;
    try {
        got = src->Stream->Read(src->Buffer, kBufferSize);
    } catch (...) {
        got = 0;
    }
    if (got <= 0) {
        // Like the library's file source: warn and end the image here.
        WARNMS(Info, JWRN_JPEG_EOF);
        // A fake end-of-image marker lets the library finish with what it has instead of failing.
        src->Buffer[0] = 0xFF;
        src->Buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
    auto* src = reinterpret_cast<TSource*>(Info->src);
    if (Count <= 0)
        return;
    // A skip may span several refills. After end of data each refill yields two bytes, so the loop
    // still ends.
    while (Count > long(src->Pub.bytes_in_buffer)) {
        Count -= long(src->Pub.bytes_in_buffer);
        FillInputBuffer(Info);
    }
    src->Pub.next_input_byte += Count;
    src->Pub.bytes_in_buffer -= size_t(Count);
}

void TermSource(j_decompress_ptr) {}

// ---- destination manager over a TStream

struct TDestination {
    jpeg_destination_mgr Pub;
    TStream* Stream;
    JOCTET Buffer[kBufferSize];
};

void InitDestination(j_compress_ptr Info) {
    auto* dest = reinterpret_cast<TDestination*>(Info->dest);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = kBufferSize;
}

bool WriteOut(TDestination* Dest, size_t Count) {
    try {
        return Dest->Stream->Write(Dest->Buffer, int64_t(Count)) == int64_t(Count);
    } catch (...) {
        return false;
    }
}

// The library calls this only when the buffer is full, so all kBufferSize bytes are written.
boolean EmptyOutputBuffer(j_compress_ptr Info) {
    auto* dest = reinterpret_cast<TDestination*>(Info->dest);
    if (!WriteOut(dest, kBufferSize))
        ERREXIT(Info, JERR_FILE_WRITE);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = kBufferSize;
    return TRUE;
}

// Flushes the partly filled last buffer, and a failed write jumps back to CallJpeg through
// ERREXIT.
void TermDestination(j_compress_ptr Info) {
    auto* dest = reinterpret_cast<TDestination*>(Info->dest);
    const size_t count = kBufferSize - dest->Pub.free_in_buffer;
    if (count > 0 && !WriteOut(dest, count))
        ERREXIT(Info, JERR_FILE_WRITE);
}

struct TScanLimit {
    jpeg_progress_mgr Pub;
};

// Installed as the progress monitor, so the library calls it while decoding. A progressive file
// past kMaxScans fails through the same jump as a library error.
void CheckScans(j_common_ptr Info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(Info);
    if (Info->is_decompressor && d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<TErrorManager*>(Info->err);
        std::snprintf(err->Message, sizeof err->Message, "Corrupt JPEG data: too many scans");
        std::longjmp(err->Jump, 1);
    }
}

// Created is set only after the create call returns, so a create that failed is never destroyed.
struct TDecompressor {
    jpeg_decompress_struct Info{};
    bool Created = false;
    ~TDecompressor() {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
};
struct TCompressor {
    jpeg_compress_struct Info{};
    bool Created = false;
    ~TCompressor() {
        if (Created)
            jpeg_destroy_compress(&Info);
    }
};

} // namespace

void TJpegGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TErrorManager err;
    InitErrorManager(err);
    TDecompressor d;
    j_decompress_ptr cinfo = &d.Info;
    // The error manager has to be in place before the create call, because that call already
    // reports through it.
    cinfo->err = &err.Pub;
    CallJpeg(err, [&] { jpeg_create_decompress(cinfo); });
    d.Created = true;

    TSource source{};
    source.Stream = &Stream;
    source.Pub.init_source = InitSource;
    source.Pub.fill_input_buffer = FillInputBuffer;
    source.Pub.skip_input_data = SkipInputData;
    source.Pub.resync_to_restart = jpeg_resync_to_restart;
    source.Pub.term_source = TermSource;
    // The callbacks find TSource through this pointer, so source must outlive every library call
    // below.
    cinfo->src = &source.Pub;
    TScanLimit scanLimit{};
    scanLimit.Pub.progress_monitor = CheckScans;
    cinfo->progress = &scanLimit.Pub;
    // Whole-image buffers (progressive files) may not outgrow what the file justifies.
    cinfo->mem->max_memory_to_use =
        long(Min<int64_t>(readlimits::kFreeBytes + Stream.Size() * 1024, int64_t(1) << 31));

    CallJpeg(err, [&] { jpeg_read_header(cinfo, TRUE); });
    bool cmyk = false;
    // The decoder turns YCbCr and RGB into blue-green-red itself, while CMYK and YCCK come out as
    // four channels that are converted below.
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo->out_color_space = JCS_EXT_BGR; // the pixel buffer's own order
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        throw EJpegError("Unsupported color space");
    }

    // The size of the decoded pixel buffer, checked against the stream's size before any image is
    // allocated.
    const int64_t decoded =
        BytesPerLineOf(cinfo->image_width,
                       cmyk || cinfo->out_color_space != JCS_GRAYSCALE ? 24 : 8) *
        int64_t(cinfo->image_height);
    if (!readlimits::Plausible(decoded, Stream.Size(), 1024))
        throw EJpegError("Invalid JPEG file structure: image larger than its data");

    CallJpeg(err, [&] { jpeg_start_decompress(cinfo); });
    uint16_t xdpi = 0, ydpi = 0;
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre becomes
    // lround(299.72) = 300, capped at 65535. Any other unit leaves 0.
    if (cinfo->density_unit == 1) {
        xdpi = cinfo->X_density;
        ydpi = cinfo->Y_density;
    } else if (cinfo->density_unit == 2) {
        xdpi = uint16_t(Min(std::lround(cinfo->X_density * 2.54), 65535L));
        ydpi = uint16_t(Min(std::lround(cinfo->Y_density * 2.54), 65535L));
    }
    const int width = int(cinfo->output_width);
    const int height = int(cinfo->output_height);
    const int components = cinfo->output_components;

    if (!cmyk) {
        TImageFormat format;
        if (components == 1)
            format = ifGray256;
        else if (components == 3)
            format = ifTrueColor;
        else
            throw EJpegError("Invalid number of samples, " + std::to_string(components));
        NewImage(width, height, format, nullptr, xdpi, ydpi);
        for (int row = 0; row < height; ++row) {
            JSAMPROW line = ScanLine(row);
            // Each row goes through CallJpeg, so a corrupt stream stops at the row it fails on.
            CallJpeg(err, [&] { jpeg_read_scanlines(cinfo, &line, 1); });
            previous = FireProgress(this, row, 0, previous, height - 1, OnProgress);
        }
    } else {
        if (components != 4)
            throw EJpegError("Invalid number of samples, " + std::to_string(components));
        NewImage(width, height, ifTrueColor, nullptr, xdpi, ydpi);
        std::vector<JSAMPLE> buffer(size_t(width) * 4);
        for (int row = 0; row < height; ++row) {
            JSAMPROW line = buffer.data();
            CallJpeg(err, [&] { jpeg_read_scanlines(cinfo, &line, 1); });
            uint8_t* out = ScanLine(row);
            for (int x = 0; x < width; ++x) {
                // Each output channel is max(0, ink + k - 255): c 200 with k 100 gives 45, and 255
                // with 255 gives 255.
                const int c = line[4 * x], m = line[4 * x + 1], y = line[4 * x + 2],
                          k = line[4 * x + 3];
                out[3 * x + 2] = uint8_t(Max(0, c + k - 255));
                out[3 * x + 1] = uint8_t(Max(0, m + k - 255));
                out[3 * x + 0] = uint8_t(Max(0, y + k - 255));
            }
            previous = FireProgress(this, row, 0, previous, height - 1, OnProgress);
        }
    }
    CallJpeg(err, [&] { jpeg_finish_decompress(cinfo); });
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TJpegGraphic::SaveToStream(TStream& Stream) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    const TImageFormat format = ImageFormat();
    // Only 8-bit grey and 24-bit true-colour rows match the input formats set below.
    if (IsEmpty() || (format != ifGray256 && format != ifTrueColor))
        throw EJpegError("JPEG image must be gray scale or true color");

    TErrorManager err;
    InitErrorManager(err);
    TCompressor c;
    j_compress_ptr cinfo = &c.Info;
    cinfo->err = &err.Pub;
    CallJpeg(err, [&] { jpeg_create_compress(cinfo); });
    c.Created = true;

    TDestination dest{};
    dest.Stream = &Stream;
    dest.Pub.init_destination = InitDestination;
    dest.Pub.empty_output_buffer = EmptyOutputBuffer;
    dest.Pub.term_destination = TermDestination;
    cinfo->dest = &dest.Pub;

    const int height = Height();
    cinfo->image_width = JDIMENSION(Width());
    cinfo->image_height = JDIMENSION(height);
    // True colour goes in as blue-green-red, the pixel buffer's own order.
    cinfo->input_components = format == ifGray256 ? 1 : 3;
    cinfo->in_color_space = format == ifGray256 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // jpeg_set_defaults resets the density, so the resolution is set after it, and every setting
    // comes before jpeg_start_compress. They share one CallJpeg because any of them can raise the
    // library error.
    CallJpeg(err, [&] {
        jpeg_set_defaults(cinfo);
        cinfo->density_unit = 1;
        cinfo->X_density = UINT16(XDpi());
        cinfo->Y_density = UINT16(YDpi());
        // Quality above 100 is cut to 100, and force-baseline TRUE keeps the quantisation values
        // within 8 bits.
        jpeg_set_quality(cinfo, Min<int>(Quality, 100), TRUE);
        if (Progressive)
            jpeg_simple_progression(cinfo);
        cinfo->optimize_coding = OptimizeCoding ? TRUE : FALSE;
        jpeg_start_compress(cinfo, TRUE);
    });
    for (int row = 0; row < height; ++row) {
        JSAMPROW line = ScanLine(row);
        CallJpeg(err, [&] { jpeg_write_scanlines(cinfo, &line, 1); });
        previous = FireProgress(this, row, 0, previous, height - 1, OnProgress);
    }
    CallJpeg(err, [&] { jpeg_finish_compress(cinfo); });
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
