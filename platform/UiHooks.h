#pragma once

#include <functional>

// Services of the user-interface toolkit that code below the widgets needs: the
// program installs Qt-backed hooks at start; without them (tools, tests) each has a
// plain default.
namespace platform {

// Runs pending user-interface work. Default: runs what PostToUiThread queued.
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> Hook);

// Queues Work to run on the user-interface thread. Thread-safe. Default: kept in a
// queue that ProcessMessages drains on whichever thread calls it.
void PostToUiThread(std::function<void()> Work);
void SetPostToUiThreadHook(std::function<void(std::function<void()>)> Hook);

// Shows (true) or restores (false) the hour-glass cursor. Default: nothing.
void SetBusyCursorHook(std::function<void(bool Busy)> Hook);
void ShowBusyCursor(bool Busy);

} // namespace platform
