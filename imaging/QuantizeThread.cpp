/*
 * Builds palettes on background threads and hands results back through a shared slot. The
 * constructor copies the graphic's pixels and records its generation; Start gives the builder to a
 * process-wide registry whose thread runs Run, which fills the slot under its mutex and posts a
 * callback to the user-interface thread. CollectPaletteBuild rejects results for another
 * generation, and the registry joins finished threads on each start and all threads at exit.
 */
#include "imaging/QuantizeThread.h"

#include "imaging/DibGraphic.h"
#include "imaging/OptimizedPalette.h"
#include "platform/UiHooks.h"

#include <thread>
#include <vector>

TQuantizeThread::TQuantizeThread(const TDibGraphic& Graphic)
    : m_Snapshot(std::make_unique<TDibGraphic>()), m_Slot(std::make_shared<TPaletteBuildSlot>()) {
    m_Snapshot->CopyImage(Graphic);
    m_Slot->Generation = Graphic.ImageGeneration();
}

TQuantizeThread::~TQuantizeThread() = default;

namespace {

// Thrown from the progress event when the builders are stopped.
struct TStopped {};

// Every builder thread the process started and has not yet joined.
class TBuilders {
public:
    // The function-local static is destroyed at exit, so every worker is stopped and joined during
    // static destruction.
    ~TBuilders() { StopAll(); }

    void Start(std::unique_ptr<TQuantizeThread> Builder) {
        std::lock_guard lock(m_Mutex);
        ReapFinished();
        TQuantizeThread* builder = Builder.get();
        try {
            // Once the thread exists the push must not throw: a joinable std::thread destroyed
            // during unwinding calls std::terminate.
            m_Running.reserve(m_Running.size() + 1); // the push below cannot throw
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::thread thread([this, builder, done] {
                builder->Run(m_Stop);
                // Release pairs with the acquire in ReapFinished, so a reaped thread's writes are
                // visible.
                done->store(true, std::memory_order_release);
            });
            m_Running.push_back({std::move(thread), std::move(done), std::move(Builder)});
        } catch (...) { // no thread or no memory for one: this graphic gets no palette
            // The move into the entry never happened, so Builder still owns the builder and frees
            // it on return.
            builder->Fail();
        }
    }

    void StopAll() {
        std::vector<TEntry> running;
        {
            std::lock_guard lock(m_Mutex);
            m_Stop = true;
            running.swap(m_Running);
        }
        // Joins outside the lock; Stop stays set so each worker unwinds at its next progress step.
        for (TEntry& e : running)
            e.Thread.join();
        std::lock_guard lock(m_Mutex);
        // A builder started during the joins reads the same flag, so Stop is cleared only when
        // none was.
        if (m_Running.empty())
            m_Stop = false;
    }

private:
    struct TEntry {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
        std::unique_ptr<TQuantizeThread> Builder;
    };

    void ReapFinished() {
        for (auto it = m_Running.begin(); it != m_Running.end();) {
            if (it->Done->load(std::memory_order_acquire)) {
                it->Thread.join();
                it = m_Running.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_Mutex;
    std::atomic<bool> m_Stop{false};
    std::vector<TEntry> m_Running;
};

TBuilders& Builders() {
    static TBuilders builders;
    return builders;
}

} // namespace

void TQuantizeThread::Start(std::unique_ptr<TQuantizeThread> Builder) {
    Builders().Start(std::move(Builder));
}

void StopPaletteBuilders() {
    Builders().StopAll();
}

void TQuantizeThread::Fail() {
    std::lock_guard lock(m_Slot->Mutex);
    m_Slot->Failed = true;
    m_Slot->Finished = true;
}

void TQuantizeThread::Run(const std::atomic<bool>& Stop) {
    TLogPalette palette;
    try {
        int lastPercent = 255;
        // The event throws TStopped to unwind out of the build when Stop is set; progress fires
        // only during farthest-point selection, so a build with few candidates finishes without
        // checking Stop.
        BuildOptimizedPalette(*m_Snapshot, palette, 256, lastPercent, [&Stop](TObject*, uint8_t) {
            if (Stop.load(std::memory_order_relaxed))
                throw TStopped{};
        });
    } catch (...) { // stopped, or out of memory: this build ends, the program goes on
        Fail();
        return;
    }
    {
        std::lock_guard lock(m_Slot->Mutex);
        m_Slot->Palette = palette;
        m_Slot->Finished = true;
    }
    // A weak pointer keeps the posted callback from holding the slot alive.
    std::weak_ptr<TPaletteBuildSlot> weak = m_Slot;
    try {
        platform::PostToUiThread([weak] {
            if (auto slot = weak.lock(); slot && slot->Owner != nullptr)
                slot->Owner->TakeFinishedPalette();
        });
    } catch (...) { // the palette waits in the slot for the next draw
    }
}

std::shared_ptr<TPaletteBuildSlot> StartQuantizeThread(TDibGraphic& Graphic) {
    auto builder = std::make_unique<TQuantizeThread>(Graphic);
    std::shared_ptr<TPaletteBuildSlot> slot = builder->Slot();
    // Owner is set before the thread starts, so no posted callback can run ahead of it.
    slot->Owner = &Graphic;
    TQuantizeThread::Start(std::move(builder));
    return slot;
}

TPaletteBuildState CollectPaletteBuild(TPaletteBuildSlot& Slot, uint64_t Generation,
                                       TLogPalette& Palette) {
    std::lock_guard lock(Slot.Mutex);
    if (!Slot.Finished)
        return pbRunning;
    // A failed build and one made for another generation both count as stale; only a finished,
    // unfailed build for Generation copies its palette.
    if (Slot.Failed || Slot.Generation != Generation)
        return pbStale;
    Palette = Slot.Palette;
    return pbReady;
}

void DetachPaletteBuild(TPaletteBuildSlot& Slot) {
    // Cleared without the slot's mutex, since only the user-interface thread reads Owner.
    Slot.Owner = nullptr;
}
