#pragma once

#include "imaging/DibGraphic.h"

#include <cstdint>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// The viewer's read-ahead: a worker that loads the first page of a file in the
// background so that opening it later is instant.
//
// The slot is shared by the viewer and its workers. Each request gets a new
// generation; a worker delivers its graphic only when its generation is still the
// slot's current one, so a superseded request or a viewer that is gone (which
// calls Cancel) never receives a late result. The viewer and every worker hold the
// slot through a std::shared_ptr, so it outlives whichever lets go last. All methods
// are thread-safe.
class TReadAheadSlot {
public:
    // Starts a new request: frees a graphic still in the slot and returns the
    // generation the worker must deliver with.
    uint64_t NewRequest();
    // Invalidates every running request and frees a graphic still in the slot.
    void Cancel();
    // Stores Graphic when Generation is current; otherwise Graphic is freed.
    void Deliver(uint64_t Generation, std::unique_ptr<TDibGraphic> Graphic);
    // Takes the delivered graphic (nullptr when none is there).
    std::unique_ptr<TDibGraphic> Take();
    bool HasGraphic() const;
    // True while the current request's worker has not finished.
    bool Busy() const;
    // False once a newer request or Cancel superseded Generation: the worker need not
    // load at all.
    bool IsCurrent(uint64_t Generation) const;
    // Marks the worker of Generation as finished (with or without a result).
    void Finished(uint64_t Generation);
    // Waits until the current request's worker has finished, at most Timeout; false
    // when it still runs.
    bool WaitWhileBusy(std::chrono::milliseconds Timeout);

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Done;
    uint64_t m_Generation = 0;
    bool m_Busy = false;
    std::unique_ptr<TDibGraphic> m_Graphic;
};

// Starts a detached worker at the lowest thread priority that loads the first image
// of FileName with its registered class (LoadFromFile, no progress) and delivers it
// to Slot under Generation, then marks Generation finished. A missing file, an
// unregistered extension or a failed load ends the worker with nothing delivered and
// nothing reported; no exception leaves the worker. The priority is the thread's own
// nice value 19, or normal when LowPriority is off (a file the user is waiting for).
void StartReadGraphicThread(std::shared_ptr<TReadAheadSlot> Slot, uint64_t Generation,
                            const std::string& FileName, bool LowPriority = true);
