#pragma once

// TScanner acquires pages from scanners through a TWAIN 1.x source manager: on Linux
// our own library (scan/dsm) whose sources are the SANE devices, loaded by path.
// Each page arrives as a packed DIB in a global memory block (scan/GlobalMemory.h).
//
// Only one TScanner may exist at a time. Threads: the user-interface thread only;
// Acquire runs its own event loop on it until the acquisition ends.

#include "imaging/Exceptions.h"
#include "scan/Twain.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

LUMIVOR_EXCEPTION_CLASS(EScannerError); // setting up the source manager
LUMIVOR_EXCEPTION_CLASS(ETwainError);   // working with a source

// The page handler: Dib is a global memory handle holding a packed DIB that belongs to
// the scanner and is freed when the handler returns; the resolutions are the whole
// dots per inch of the page; Context is the one given to Acquire.
using TScanPageEvent =
    std::function<void(void* Dib, int XResolution, int YResolution, void* Context)>;

// The bytes of a page handed to a TScanPageEvent (nullptr and 0 for a bad handle).
const uint8_t* DibBytes(void* Dib, size_t& Size);

class TTwainWindow;

class TScanner {
public:
    TScanner();
    ~TScanner();
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    bool IsAvailable();
    void LoadSourceManager();
    void UnloadSourceManager();
    bool IsLoaded() const { return m_Entry != nullptr; }
    bool SelectSource();
    void GetDefaultSource();
    void Acquire(void* Context, const TScanPageEvent& OnPage);

    // The library LoadSourceManager loads: SNAPVANE_TWAIN_DSM when set, otherwise
    // lib/snapvane/libsvdsm.so beside the program's folder (bin/../lib/snapvane).
    // Raises EScannerError "GetWindowsDirectory failed" when the program's own folder
    // cannot be found.
    static std::string SourceManagerPath();

    // Names of the sources (their ProductName) and the one Acquire opens.
    const std::vector<std::string>& Sources() const { return m_SourceNames; }
    int SourceIndex() const { return m_SourceIndex; }
    void SetSourceIndex(int Value) { m_SourceIndex = Value; }

    void SetShowUI(bool Value) { m_ShowUI = Value; }
    void SetXResolution(int16_t Value) { m_XResolution = Value; }
    void SetYResolution(int16_t Value) { m_YResolution = Value; }
    void SetImageType(int Value) { m_ImageType = Value; }
    void SetShowIndicators(bool Value) { m_ShowIndicators = Value; }
    void SetUseFeeder(bool Value) { m_UseFeeder = Value; }
    // The hidden window's enabled state, disabled while an acquisition runs.
    bool TwainWindowEnabled() const;

    // How the last acquisition's transfers ended, for callers that report it (the
    // acquisition itself raises no error for them): the condition code of a failed
    // transfer (0: none failed) and whether the source cancelled one.
    uint16_t LastTransferFailure() const { return m_LastTransferFailure; }
    bool LastTransferCancelled() const { return m_LastTransferCancelled; }

private:
    struct TCallResult {
        bool Ok;
        twain::TW_UINT16 Code;
        twain::TW_UINT16 Condition;
    };
    TCallResult Call(twain::TW_IDENTITY* Dest, twain::TW_UINT32 DG, twain::TW_UINT16 DAT,
                     twain::TW_UINT16 MSG, void* Data);
    TCallResult CallSource(twain::TW_UINT32 DG, twain::TW_UINT16 DAT, twain::TW_UINT16 MSG,
                           void* Data) {
        return Call(&m_SourceId, DG, DAT, MSG, Data);
    }
    void SetOneValue(twain::TW_UINT16 Cap, twain::TW_UINT16 ItemType, uint32_t Value);
    void SetFeeder();
    void RunEventLoop(void* Context, const TScanPageEvent& OnPage);
    void RunTransfers(void* Context, const TScanPageEvent& OnPage);
    void EndTransfer(bool& Pending);
    void ResetTransfers();
    friend class TTwainEventFilter;
    bool ForwardEvent(void* Receiver, void* Event);

    bool m_OwnsInstance = false;
    void* m_Library = nullptr;
    twain::DSMENTRYPROC m_Entry = nullptr;
    std::unique_ptr<TTwainWindow> m_Window;
    twain::TW_IDENTITY m_AppId{};
    twain::TW_IDENTITY m_SourceId{};
    std::vector<std::string> m_SourceNames;
    std::vector<twain::TW_IDENTITY> m_SourceIdentities;
    int m_SourceIndex = -1;
    bool m_ShowUI = true;
    int16_t m_XResolution = 200;
    int16_t m_YResolution = 200;
    int m_ImageType = 0;
    bool m_ShowIndicators = true;
    bool m_UseFeeder = false;
    // The event loop of an acquisition.
    bool m_Over = false;
    bool m_XferReady = false;
    bool m_Forwarding = false;
    uint16_t m_LastTransferFailure = 0;
    bool m_LastTransferCancelled = false;
};
