#pragma once

/* Public interface of libzav_sv, the screen recorder library.
 *
 * A client registers a progress callback with ZAVProcessor, starts a recording with
 * RecordStart (which returns at once), asks it to end with StopRecord and waits until
 * the callback has received 100. Everything the library reports on its own (errors,
 * questions) is a message box shown from the recording thread; ZAVMessageHandler lets
 * the host show those itself.
 *
 * All exports may be called from any thread. Callbacks run on the recording thread.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZAV_EXPORT __attribute__((visibility("default")))

/* Percentage done (0 to 100) of the recording's finishing work. Return 0 to go on;
 * any other value cancels a merge of sound and video in progress. */
typedef int32_t (*RecordProgressProc)(int32_t Percent);

/* Message box flags passed to a TZavMessageProc (the conventional values). */
#define ZAV_MB_OK 0x00
#define ZAV_MB_YESNO 0x04
#define ZAV_MB_ICONERROR 0x10
#define ZAV_MB_ICONWARNING 0x30
/* Answers a TZavMessageProc returns. */
#define ZAV_IDOK 1
#define ZAV_IDYES 6
#define ZAV_IDNO 7

/* Shows Text under Caption with the buttons and icon of Flags and returns the answer.
 * Called on the recording thread, which waits for the answer. */
typedef int32_t (*TZavMessageProc)(const char* Text, const char* Caption, int32_t Flags);

/* Starts recording the screen rectangle Left..Right x Top..Bottom (inclusive; Right or
 * Bottom <= 0 means the whole screen) on a thread of the library's own. The flags look
 * at their lowest byte only. WaveFormat indexes the sound format table (values above
 * 10 select the default). FileName is copied.
 * Returns the screen width in pixels, or 0 when a recording is already running (in that
 * case nothing changes and the running recording goes on undisturbed). */
ZAV_EXPORT int32_t RecordStart(int32_t FramesPerSecond, int32_t MillisecondsPerFrame,
                               int32_t KeyFrameEvery, const char* FileName, int32_t UseCompression,
                               int32_t CaptureCursor, int32_t RecordAudio, int32_t Left,
                               int32_t Top, int32_t Right, int32_t Bottom, int32_t WaveFormat);

/* Asks the running recording to end; does not wait. Always returns 0. */
ZAV_EXPORT int32_t StopRecord(void);

/* Bits per pixel of the screen; 0 without an X server. */
ZAV_EXPORT int32_t ColorDepth(void);

/* Registers the progress callback for this and later recordings (NULL: none). */
ZAV_EXPORT void ZAVProcessor(RecordProgressProc Proc);

/* Installs the host's message handler (NULL: the library's own X11 dialog). */
ZAV_EXPORT void ZAVMessageHandler(TZavMessageProc Proc);

#ifdef __cplusplus
}
#endif
