/*
 * Holds the bodies of the transform helpers: reading a row as blue-green-red bytes, masking a
 * palette index to what a pixel stores, creating a destination like its source, and the banded row
 * runner. RunRowBands hands out bands through a shared atomic counter to the calling thread and at
 * most one helper thread. Each finished band sets its own flag. Only the calling thread turns
 * those flags into RowDone calls, in band order, so progress stays ascending whichever thread
 * finishes first.
 */
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// True-colour rows already hold blue-green-red triples and are copied whole; other formats go
// through GetPixel one pixel at a time. Out needs room for Width * 3 bytes.
void ReadRowBgr(const TDibGraphic& Source, int Y, uint8_t* Out) {
    const int width = Source.Width();
    if (Source.ImageFormat() == ifTrueColor) {
        std::copy_n(Source.ScanLine(Y), size_t(width) * 3, Out);
        return;
    }
    for (int x = 0; x < width; ++x, Out += 3) {
        const TColor c = Source.GetPixel(x, Y);
        Out[0] = BlueOf(c);
        Out[1] = GreenOf(c);
        Out[2] = RedOf(c);
    }
}

// Example: Index 0x123 stores 0x3 on ifColor16 and 0x23 on 8-bit formats; on ifBlackWhite 0x100
// stores 0, since only the low byte is tested.
int StoredIndex(TImageFormat Format, int Index) {
    switch (Format) {
    case ifBlackWhite:
        return (Index & 0xFF) > 0 ? 1 : 0;
    case ifGray16:
    case ifColor16:
        return Index & 0x0F;
    default:
        return Index & 0xFF;
    }
}

void RunRowBands(int Rows, int64_t PixelsPerRow, const std::function<void(int, int)>& Body,
                 const std::function<void(int)>& RowDone, int BandRows) {
    if (Rows <= 0)
        return;
    // 256 rows of 256 pixels reach kParallelPixels and run threaded; 255 such rows stay on this
    // thread.
    const bool parallel = int64_t(Rows) * PixelsPerRow >= kParallelPixels && Rows >= 2 &&
                          std::thread::hardware_concurrency() >= 2;
    if (!parallel) {
        // Bands keep the same progress rhythm as the threaded path.
        for (int y = 0; y < Rows; ++y) {
            Body(y, y + 1);
            if (RowDone)
                RowDone(y);
        }
        return;
    }
    // Bands of roughly 64K pixels, at least one row.
    const int bandRows =
        BandRows > 0 ? BandRows
                     : int(std::clamp<int64_t>(65536 / std::max<int64_t>(PixelsPerRow, 1), 1, 256));
    // With BandRows 0 and 1000 pixels a row, bands are 65 rows, so 1000 rows make 16 bands; rows
    // of 100 pixels are clamped to 256-row bands.
    const int bands = (Rows + bandRows - 1) / bandRows;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto done = std::make_unique<std::atomic<bool>[]>(size_t(bands));
    for (int i = 0; i < bands; ++i)
        done[i].store(false, std::memory_order_relaxed);

    auto work = [&](bool reportRows, int& reported) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const int band = next.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands)
                return;
            const int first = band * bandRows;
            Body(first, std::min(Rows, first + bandRows));
            // This release store pairs with the acquire load in the reporting loop, so RowDone
            // sees every write Body made to that band.
            done[band].store(true, std::memory_order_release);
            if (reportRows) {
                // Report every row of the finished bands that precede any unfinished one.
                while (reported < bands && done[reported].load(std::memory_order_acquire)) {
                    const int end = std::min(Rows, (reported + 1) * bandRows);
                    if (RowDone)
                        for (int y = reported * bandRows; y < end; ++y)
                            RowDone(y);
                    ++reported;
                }
            }
        }
    };

    int reported = 0;
    int unused = 0;
    // A failure on either thread (an allocation in Body) stops both and is raised here,
    // after the helper is joined; without a helper thread this one does every band.
    std::exception_ptr helperFailure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                work(false, unused);
            } catch (...) {
                helperFailure = std::current_exception();
                // The stop flag is read only between bands, so the other thread finishes the band
                // it is in before quitting.
                stop.store(true);
            }
        });
    } catch (const std::system_error&) {
    }
    std::exception_ptr failure;
    try {
        work(true, reported);
    } catch (...) {
        failure = std::current_exception();
        stop.store(true);
    }
    if (helper.joinable())
        helper.join();
    // When both threads failed, this thread's exception is the one raised.
    if (!failure)
        failure = helperFailure;
    if (failure)
        std::rethrow_exception(failure);
    // The helper may have finished the last bands after this thread ran out of work.
    for (; reported < bands; ++reported) {
        const int end = std::min(Rows, (reported + 1) * bandRows);
        if (RowDone)
            for (int y = reported * bandRows; y < end; ++y)
                RowDone(y);
    }
}

void NewImageLike(const TDibGraphic& Source, TDibGraphic& Dest, int Width, int Height) {
    Dest.NewImage(Width, Height, Source.ImageFormat(),
                  Source.ImageFormat() == ifTrueColor ? nullptr : &Source.LogPalette,
                  static_cast<uint16_t>(Source.XDpi()), static_cast<uint16_t>(Source.YDpi()));
}
