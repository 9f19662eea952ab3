/*
 * Holds the process-wide recording state, built on first use, and forwards progress to the
 * registered callback.
 */
#include "recorder/RecordState.h"

namespace recorder {

TRecordState& RecordState() {
    static TRecordState state;
    return state;
}

int32_t ReportProgress(int32_t Percent) {
    if (RecordProgressProc proc = RecordState().ProgressProc.load())
        return proc(Percent);
    return 0;
}

} // namespace recorder
