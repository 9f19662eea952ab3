#pragma once

// One TWAIN data source over one SANE device, inside our source manager library.
// Entry has the shape of DS_Entry; the manager routes every triplet addressed to the
// source here. States 4 (open) to 7 (transferring) are tracked here; the manager
// owns states 1 to 3.
//
// Threads: the application's user-interface thread only (the dialog lives there).

#include "scan/SaneDib.h"
#include "scan/Twain.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <memory>
#include <string>
#include <vector>

class QObject;

namespace scan {

class TSourceDialog;

// What the source scans with, as TWAIN capabilities see it.
struct TSourceSettings {
    uint16_t PixelType = twain::TWPT_GRAY;
    uint16_t BitDepth = 8;
    double Resolution = 200; // dots per inch, both directions
    bool Feeder = false;
    int16_t XferCount = -1;
    bool Indicators = true;
};

class TSaneSource {
public:
    TSaneSource(const twain::TW_IDENTITY& Identity, std::string SaneName);
    ~TSaneSource();
    TSaneSource(const TSaneSource&) = delete;
    TSaneSource& operator=(const TSaneSource&) = delete;

    // sane_open and the options; false with ConditionCode set when that fails.
    bool Open();
    twain::TW_UINT16 Entry(twain::TW_IDENTITY* Origin, twain::TW_UINT32 DG, twain::TW_UINT16 DAT,
                           twain::TW_UINT16 MSG, twain::TW_MEMREF Data);

    const twain::TW_IDENTITY& Identity() const { return m_Identity; }
    const std::string& SaneName() const { return m_SaneName; }
    int State() const { return m_State; }
    // Back to state 4 from any later state, for a manager that closes a source the
    // application left enabled.
    void ForceDisable();

    // The dialog's part.
    void DialogScan(const TSourceSettings& Chosen);
    void DialogCancel();
    const TSourceSettings& Settings() const { return m_Settings; }
    bool HasFeeder() const { return !m_FeederSource.empty(); }
    // Resolutions the device allows: a list, or {min, max} with IsRange.
    std::vector<int> Resolutions(bool& IsRange) const;

private:
    twain::TW_UINT16 Fail(twain::TW_UINT16 Condition);
    twain::TW_UINT16 Capability(twain::TW_UINT16 MSG, twain::TW_CAPABILITY& Cap);
    twain::TW_UINT16 SetCapability(twain::TW_CAPABILITY& Cap);
    twain::TW_UINT16 UserInterface(twain::TW_UINT16 MSG, twain::TW_USERINTERFACE& Ui);
    twain::TW_UINT16 ProcessEvent(twain::TW_EVENT& Event);
    twain::TW_UINT16 ImageInfo(twain::TW_IMAGEINFO& Info);
    twain::TW_UINT16 NativeTransfer(twain::TW_HANDLE& Handle);
    twain::TW_UINT16 PendingTransfers(twain::TW_UINT16 MSG, twain::TW_PENDINGXFERS& Pending);

    // Applies the settings to the device and starts the first page of a batch.
    SANE_Status StartBatch();
    void EndBatch();
    void PostWakeUp();
    void Notify(twain::TW_UINT16 Message);
    int FindOption(const char* Name) const;
    bool SetStringOption(const char* Name, const std::string& Value);
    bool SetNumberOption(const char* Name, double Value);
    bool StringAllowed(const char* Name, const std::string& Value) const;
    int DibBitCount() const;
    static twain::TW_UINT16 ConditionFor(SANE_Status Status);

    twain::TW_IDENTITY m_Identity;
    std::string m_SaneName;
    SANE_Handle m_Handle = nullptr;
    int m_State = 4;
    twain::TW_UINT16 m_Condition = twain::TWCC_SUCCESS;
    TSourceSettings m_Settings;
    std::string m_FeederSource;  // the device's ADF source value, "" without one
    std::string m_FlatbedSource; // its other source value
    // The batch.
    bool m_ShowUI = false;
    QObject* m_Parent = nullptr;
    twain::TW_UINT16 m_Notification = twain::MSG_NULL;
    bool m_StartRequested = false;
    bool m_Scanning = false; // sane_start succeeded, sane_cancel not yet called
    SANE_Status m_PendingError = SANE_STATUS_GOOD; // the next page failed to start
    SANE_Parameters m_Parameters{};
    int m_PagesDone = 0;
    std::unique_ptr<TSourceDialog> m_Dialog;
};

} // namespace scan
