#pragma once

#include "imaging/ImageFormat.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TDibGraphic;

// Where a palette builder leaves its result. Shared by the worker and the graphic;
// the worker writes Palette and Finished under Mutex, the user-interface thread
// reads them and clears Owner when the graphic goes away.
struct TPaletteBuildSlot {
    std::mutex Mutex;
    bool Finished = false;
    uint64_t Generation = 0; // the graphic's ImageGeneration the build was made for
    bool Failed = false;     // stopped or out of memory: Finished without a palette
    TLogPalette Palette;
    TDibGraphic* Owner = nullptr; // user-interface thread only
};

// Builds a 256-colour display palette for a true-colour graphic on a thread of its
// own, owned by the process's set of builders: joined when the next builder starts
// and at exit (StopPaletteBuilders), so none outlives the program's statics. Its own
// failures (memory) end the build, not the process: the slot is then Finished and
// Failed, and the graphic is drawn without the palette. It works on a copy of the
// pixels taken when it is created, so a FreeImage or NewImage of the graphic
// meanwhile cannot pull the buffer from under it; the result is handed back by
// posting to the user-interface thread, which applies it only if the graphic still
// holds the image it was made for (same ImageGeneration) and still exists (Owner set).
class TQuantizeThread {
public:
    // Copies Graphic's pixels; call on the thread that owns Graphic.
    explicit TQuantizeThread(const TDibGraphic& Graphic);
    ~TQuantizeThread();

    std::shared_ptr<TPaletteBuildSlot> Slot() const { return m_Slot; }
    // Starts the worker, which the set of builders then owns. When no thread can be
    // had, the slot is Finished and Failed at once.
    static void Start(std::unique_ptr<TQuantizeThread> Builder);

    // The worker's body; Stop ends it at its next progress step.
    void Run(const std::atomic<bool>& Stop);
    // Finished without a palette.
    void Fail();

private:
    std::unique_ptr<TDibGraphic> m_Snapshot;
    std::shared_ptr<TPaletteBuildSlot> m_Slot;
};

// Stops every running builder at its next progress step and joins them all. Runs at
// exit by itself; builders started afterwards run as usual.
void StopPaletteBuilders();

// Starts a builder for Graphic and returns its slot.
std::shared_ptr<TPaletteBuildSlot> StartQuantizeThread(TDibGraphic& Graphic);

enum TPaletteBuildState { pbRunning, pbReady, pbStale };
// Ready: Palette holds the result made for Generation. Stale: made for another image.
TPaletteBuildState CollectPaletteBuild(TPaletteBuildSlot& Slot, uint64_t Generation,
                                       TLogPalette& Palette);
// The graphic is going away: a late result is dropped.
void DetachPaletteBuild(TPaletteBuildSlot& Slot);
