/*
 * Keeps three replaceable hooks and a fallback work queue, all guarded by one mutex. Each caller
 * copies the hook under the lock and calls it only after releasing it, so a hook may call these
 * functions again without deadlock. Work posted while no post hook is set waits in the queue until
 * ProcessMessages drains it.
 */
#include "platform/UiHooks.h"

#include <deque>
#include <mutex>

namespace platform {
namespace {

std::mutex g_Mutex;
std::function<void()> g_ProcessMessages;
std::function<void(std::function<void()>)> g_Post;
std::function<void(bool)> g_BusyCursor;
std::deque<std::function<void()>> g_Queue;

// Pops one item at a time under the lock and runs it unlocked, so work that posts more work is run
// in the same drain and the queue is empty on return.
void DrainQueue() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(g_Mutex);
            if (g_Queue.empty())
                return;
            work = std::move(g_Queue.front());
            g_Queue.pop_front();
        }
        work();
    }
}

} // namespace

void ProcessMessages() {
    std::function<void()> hook;
    {
        std::lock_guard lock(g_Mutex);
        hook = g_ProcessMessages;
    }
    DrainQueue();
    if (hook)
        hook();
}

void SetProcessMessagesHook(std::function<void()> Hook) {
    std::lock_guard lock(g_Mutex);
    g_ProcessMessages = std::move(Hook);
}

void PostToUiThread(std::function<void()> Work) {
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard lock(g_Mutex);
        // A post hook set later does not take over items already queued; they still wait for the
        // next ProcessMessages.
        if (!g_Post) {
            g_Queue.push_back(std::move(Work));
            return;
        }
        post = g_Post;
    }
    post(std::move(Work));
}

void SetPostToUiThreadHook(std::function<void(std::function<void()>)> Hook) {
    std::lock_guard lock(g_Mutex);
    g_Post = std::move(Hook);
}

void SetBusyCursorHook(std::function<void(bool)> Hook) {
    std::lock_guard lock(g_Mutex);
    g_BusyCursor = std::move(Hook);
}

void ShowBusyCursor(bool Busy) {
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(g_Mutex);
        hook = g_BusyCursor;
    }
    if (hook)
        hook(Busy);
}

} // namespace platform
