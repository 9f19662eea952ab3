#include "imaging/QuantizeThread.h"

#include "imaging/DibGraphic.h"
#include "imaging/OptimizedPalette.h"
#include "platform/UiHooks.h"

#include <thread>

TQuantizeThread::TQuantizeThread(const TDibGraphic& Graphic)
    : m_Snapshot(std::make_unique<TDibGraphic>()), m_Slot(std::make_shared<TPaletteBuildSlot>()) {
    m_Snapshot->CopyImage(Graphic);
    m_Slot->Generation = Graphic.ImageGeneration();
}

TQuantizeThread::~TQuantizeThread() = default;

void TQuantizeThread::Start() {
    std::thread([this] {
        Run();
        delete this;
    }).detach();
}

void TQuantizeThread::Run() {
    TLogPalette palette;
    int lastPercent = 255;
    BuildOptimizedPalette(*m_Snapshot, palette, 256, lastPercent, nullptr);
    {
        std::lock_guard lock(m_Slot->Mutex);
        m_Slot->Palette = palette;
        m_Slot->Finished = true;
    }
    std::weak_ptr<TPaletteBuildSlot> weak = m_Slot;
    platform::PostToUiThread([weak] {
        if (auto slot = weak.lock(); slot && slot->Owner != nullptr)
            slot->Owner->TakeFinishedPalette();
    });
}

std::shared_ptr<TPaletteBuildSlot> StartQuantizeThread(TDibGraphic& Graphic) {
    auto* thread = new TQuantizeThread(Graphic);
    std::shared_ptr<TPaletteBuildSlot> slot = thread->Slot();
    slot->Owner = &Graphic;
    thread->Start();
    return slot;
}

TPaletteBuildState CollectPaletteBuild(TPaletteBuildSlot& Slot, uint64_t Generation,
                                       TLogPalette& Palette) {
    std::lock_guard lock(Slot.Mutex);
    if (!Slot.Finished)
        return pbRunning;
    if (Slot.Generation != Generation)
        return pbStale;
    Palette = Slot.Palette;
    return pbReady;
}

void DetachPaletteBuild(TPaletteBuildSlot& Slot) { Slot.Owner = nullptr; }
