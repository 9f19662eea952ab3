#include "viewer/ReadGraphicThread.h"

#include "imaging/formats/GraphicRegistry.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

// A graphic taken out of the slot is freed after the lock is released: freeing a
// large picture must not hold up the user-interface thread waiting on Busy().

uint64_t TReadAheadSlot::NewRequest() {
    std::unique_ptr<TDibGraphic> old;
    std::lock_guard lock(m_Lock);
    old = std::move(m_Graphic);
    m_Busy = true;
    return ++m_Generation;
}

void TReadAheadSlot::Cancel() {
    std::unique_ptr<TDibGraphic> old;
    std::lock_guard lock(m_Lock);
    old = std::move(m_Graphic);
    m_Busy = false;
    ++m_Generation;
    m_Done.notify_all();
}

void TReadAheadSlot::Deliver(uint64_t Generation, std::unique_ptr<TDibGraphic> Graphic) {
    std::lock_guard lock(m_Lock);
    if (Generation == m_Generation)
        std::swap(m_Graphic, Graphic);
}

std::unique_ptr<TDibGraphic> TReadAheadSlot::Take() {
    std::lock_guard lock(m_Lock);
    return std::move(m_Graphic);
}

bool TReadAheadSlot::HasGraphic() const {
    std::lock_guard lock(m_Lock);
    return m_Graphic != nullptr;
}

bool TReadAheadSlot::Busy() const {
    std::lock_guard lock(m_Lock);
    return m_Busy;
}

bool TReadAheadSlot::IsCurrent(uint64_t Generation) const {
    std::lock_guard lock(m_Lock);
    return Generation == m_Generation;
}

void TReadAheadSlot::Finished(uint64_t Generation) {
    std::lock_guard lock(m_Lock);
    if (Generation == m_Generation) {
        m_Busy = false;
        m_Done.notify_all();
    }
}

bool TReadAheadSlot::WaitWhileBusy(std::chrono::milliseconds Timeout) {
    std::unique_lock lock(m_Lock);
    return m_Done.wait_for(lock, Timeout, [this] { return !m_Busy; });
}

namespace {

// The worker's body. Every failure ends in silence: the viewer reads the file itself
// when it is opened and reports the error then.
void ReadGraphic(TReadAheadSlot& Slot, uint64_t Generation, const std::string& FileName,
                 bool LowPriority) {
    // Nice 19 for this thread only (Linux threads have their own nice value); without
    // the right to lower it the worker simply runs at normal priority.
    if (LowPriority)
        setpriority(PRIO_PROCESS, id_t(gettid()), 19);
    try {
        std::error_code error;
        if (!std::filesystem::exists(FileName, error) || GetGraphicClass(FileName) == nullptr)
            return;
        std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
        // A request superseded while the worker waited for the processor: skip the load.
        if (!Slot.IsCurrent(Generation))
            return;
        // A new instance reads the first image only and reports no progress.
        graphic->LoadFromFile(FileName);
        Slot.Deliver(Generation, std::move(graphic));
    } catch (...) {
        // A damaged file, a class without a constructor, memory: nothing is delivered.
    }
}

} // namespace

void StartReadGraphicThread(std::shared_ptr<TReadAheadSlot> Slot, uint64_t Generation,
                            const std::string& FileName, bool LowPriority) {
    try {
        std::thread([Slot, Generation, FileName, LowPriority] {
            ReadGraphic(*Slot, Generation, FileName, LowPriority);
            Slot->Finished(Generation);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the request ends as a failed read would.
        Slot->Finished(Generation);
    }
}
