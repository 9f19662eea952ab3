#pragma once

#include <cstdint>

// Makes the recorder library's messages (shown from its recording thread) appear as
// the program's own message boxes on the user-interface thread; the recording thread
// waits for the answer. Call once on the user-interface thread after the application
// object exists.
void InstallRecorderMessageHandler();

// The message box the handler shows, for the flags of ZavSv.h; returns ZAV_IDOK,
// ZAV_IDYES or ZAV_IDNO. User-interface thread only.
int ShowRecorderMessage(const char* Text, const char* Caption, int Flags);

// The handler itself, as the library calls it: on any thread, waits for the answer.
int32_t RecorderMessageProc(const char* Text, const char* Caption, int32_t Flags);
