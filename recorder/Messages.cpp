/*
 * Shows a message through the host's registered handler, or otherwise through the platform dialog.
 */
#include "recorder/Messages.h"

#include "platform/MessageDialog.h"
#include "recorder/RecordState.h"

namespace recorder {

int ShowMessage(const std::string& Text, const std::string& Caption, int Flags) {
    if (TZavMessageProc proc = RecordState().MessageProc.load())
        return proc(Text.c_str(), Caption.c_str(), Flags);
    // The low four bits pick the buttons, and any value there other than Yes/No gets a single OK
    // button.
    const bool yesNo = (Flags & 0x0f) == ZAV_MB_YESNO;
    return platform::ShowMessageDialog(Text, Caption, yesNo ? platform::dbYesNo : platform::dbOk);
}

} // namespace recorder
