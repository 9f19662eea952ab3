#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

struct TXErrorDispatcher {
    std::mutex Mutex;
    std::vector<TXErrorTrap*> Traps;
    XErrorHandler Previous = nullptr;

    static TXErrorDispatcher& Instance() {
        static TXErrorDispatcher dispatcher;
        return dispatcher;
    }

    // Called by Xlib on the thread that reads the error from the connection, which is
    // the thread that owns the connection. Never calls Xlib under the mutex.
    static int Handle(Display* D, XErrorEvent* Event) {
        TXErrorDispatcher& self = Instance();
        XErrorHandler previous = nullptr;
        {
            std::lock_guard lock(self.Mutex);
            // The newest trap first: a nested trap on the same connection owns its requests.
            for (auto it = self.Traps.rbegin(); it != self.Traps.rend(); ++it) {
                TXErrorTrap& trap = **it;
                if (trap.m_Display != D || Event->serial < trap.m_First ||
                    (trap.m_Last != 0 && Event->serial > trap.m_Last))
                    continue;
                if (trap.m_Error == 0)
                    trap.m_Error = Event->error_code;
                return 0;
            }
            previous = self.Previous;
        }
        return previous != nullptr ? previous(D, Event) : 0;
    }

    void Add(TXErrorTrap* Trap) {
        static std::once_flag installed;
        std::call_once(installed, [this] {
            XErrorHandler previous = XSetErrorHandler(&TXErrorDispatcher::Handle);
            std::lock_guard lock(Mutex);
            Previous = previous;
        });
        std::lock_guard lock(Mutex);
        Traps.push_back(Trap);
    }

    void Remove(TXErrorTrap* Trap) {
        std::lock_guard lock(Mutex);
        Traps.erase(std::remove(Traps.begin(), Traps.end(), Trap), Traps.end());
    }
};

TXErrorTrap::TXErrorTrap(Display* D) : m_Display(D), m_First(NextRequest(D)) {
    TXErrorDispatcher::Instance().Add(this);
}

TXErrorTrap::~TXErrorTrap() {
    TXErrorDispatcher::Instance().Remove(this);
}

int TXErrorTrap::Finish() {
    TXErrorDispatcher& dispatcher = TXErrorDispatcher::Instance();
    const unsigned long last = NextRequest(m_Display) - 1;
    XSync(m_Display, False);
    std::lock_guard lock(dispatcher.Mutex);
    // A trap with no request of its own claims nothing.
    m_Last = last >= m_First ? last : m_First;
    if (last < m_First)
        m_First = m_Last + 1;
    return m_Error;
}

int TXErrorTrap::ErrorCode() const {
    std::lock_guard lock(TXErrorDispatcher::Instance().Mutex);
    return m_Error;
}

} // namespace platform
