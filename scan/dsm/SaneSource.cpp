/*
 * Serves one SANE device as a TWAIN 1.x data source for the source manager. Entry takes each
 * triplet from the application, answers status queries itself and dispatches the rest by data
 * argument type. Any failure records a condition code that the next DAT_STATUS query returns and
 * clears. Capabilities travel as one-value containers in global memory and can be set only while
 * the source is open but not enabled (state 4). Enabling shows a settings dialog or requests a
 * start at once; the scan itself begins when a posted wake-up event comes back through
 * ProcessEvent. Each native transfer reads every frame of one page into a packed DIB, and
 * MSG_ENDXFER either starts the next feeder sheet (state 6) or ends the batch (state 5).
 */
#include "scan/dsm/SaneSource.h"

#include "scan/GlobalMemory.h"
#include "scan/dsm/SourceDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

// Only warnings and worse from this category are enabled by default; debug and info messages stay
// off unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcSource, "snapvane.scan.source", QtWarningMsg)

namespace scan {

using namespace twain;

namespace {

// A descriptor with no name, such as a group heading, never matches.
bool Matches(const char* Option, const char* Name) {
    return Option && std::strcmp(Option, Name) == 0;
}

bool ContainsNoCase(const std::string& Text, const char* Part) {
    // Both strings are lowercased copies, so "Automatic Document Feeder" contains "feeder" and
    // "ADF Front" contains "adf".
    std::string a = Text, b = Part;
    for (char& c : a)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// The value of a one-value container as its item type calls for.
bool OneValueItem(const TW_ONEVALUE& V, double& Out) {
    // Smaller types sit in the low bits of the 32-bit item and are sign-extended from there, so
    // TWTY_INT16 with raw 0x0000FFFF reads as -1.
    const uint32_t raw = V.Item;
    switch (V.ItemType) {
    case TWTY_INT8:
        Out = int8_t(raw & 0xFF);
        return true;
    case TWTY_UINT8:
        Out = raw & 0xFF;
        return true;
    case TWTY_INT16:
        Out = int16_t(raw & 0xFFFF);
        return true;
    case TWTY_UINT16:
    case TWTY_BOOL:
        Out = raw & 0xFFFF;
        return true;
    case TWTY_INT32:
        Out = int32_t(raw);
        return true;
    case TWTY_UINT32:
        Out = raw;
        return true;
    case TWTY_FIX32:
        // The whole part is in the low 16 bits and the fraction in the high 16, the same packing
        // Capability writes: 200.5 arrives as 0x800000C8.
        Out = FromFix32(TW_FIX32{int16_t(raw & 0xFFFF), uint16_t(raw >> 16)});
        return true;
    // An unknown item type makes SetCapability fail with TWCC_BADVALUE.
    default:
        return false;
    }
}

} // namespace

// No device is opened here; until Open succeeds FindOption returns -1, so every option lookup
// fails.
TSaneSource::TSaneSource(const TW_IDENTITY& Identity, std::string SaneName)
    : m_Identity(Identity), m_SaneName(std::move(SaneName)) {}

TSaneSource::~TSaneSource() {
    // Disabling first cancels any running scan and destroys the dialog while the SANE handle is
    // still open.
    ForceDisable();
    if (m_Handle)
        sane_close(m_Handle);
}

bool TSaneSource::Open() {
    const SANE_Status st = sane_open(m_SaneName.c_str(), &m_Handle);
    if (st != SANE_STATUS_GOOD) {
        m_Handle = nullptr;
        // Out-of-memory maps to TWCC_LOWMEMORY and every other failure to TWCC_NODS; the code
        // waits in m_Condition for the next status query.
        m_Condition = st == SANE_STATUS_NO_MEM ? TWCC_LOWMEMORY : TWCC_NODS;
        qCWarning(lcSource) << "cannot open" << m_SaneName.c_str() << sane_strstatus(st);
        return false;
    }
    // The device's current options become the capabilities' current values.
    if (const int i = FindOption(SANE_NAME_SCAN_SOURCE); i > 0) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
        // The first listed source naming a feeder or ADF becomes the feeder choice and the first
        // other one the flatbed choice. For example, "Flatbed", "ADF Front", "ADF Duplex" gives
        // flatbed "Flatbed" and feeder "ADF Front".
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
                const std::string v = *s;
                const bool adf = ContainsNoCase(v, "feeder") || ContainsNoCase(v, "adf");
                if (adf && m_FeederSource.empty())
                    m_FeederSource = v;
                else if (!adf && m_FlatbedSource.empty())
                    m_FlatbedSource = v;
            }
    }
    // The device's current resolution is the starting value; fixed-point options are converted
    // with SANE_UNFIX. A failed read keeps the existing setting.
    if (const int i = FindOption(SANE_NAME_SCAN_RESOLUTION); i > 0) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
        SANE_Word w = 0;
        if (sane_control_option(m_Handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) ==
            SANE_STATUS_GOOD)
            m_Settings.Resolution = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w;
    }
    if (const int i = FindOption(SANE_NAME_SCAN_MODE); i > 0) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
        // One extra zero byte past the descriptor's size keeps the string terminated even if the
        // device fills the whole buffer; the max guards a size of zero.
        std::vector<char> mode(size_t(std::max(d->size, 1)) + 1, 0);
        if (sane_control_option(m_Handle, i, SANE_ACTION_GET_VALUE, mode.data(), nullptr) ==
            SANE_STATUS_GOOD) {
            const std::string m = mode.data();
            // Only colour and line-art change the settings; any other mode keeps what m_Settings
            // already holds.
            if (m == SANE_VALUE_SCAN_MODE_COLOR) {
                m_Settings.PixelType = TWPT_RGB;
                m_Settings.BitDepth = 24;
            } else if (m == SANE_VALUE_SCAN_MODE_LINEART) {
                m_Settings.PixelType = TWPT_BW;
                m_Settings.BitDepth = 1;
            }
        }
    }
    return true;
}

// Options are numbered from 1 until the descriptor list ends. A named option that is inactive or
// not settable counts as absent, so every setter below skips it.
int TSaneSource::FindOption(const char* Name) const {
    if (!m_Handle)
        return -1;
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
        if (!d)
            return -1;
        if (Matches(d->name, Name))
            return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap) ? i : -1;
    }
}

bool TSaneSource::StringAllowed(const char* Name, const std::string& Value) const {
    // An absent option rejects every value; a string or integer option without a list constraint
    // accepts any value.
    const int i = FindOption(Name);
    if (i < 0)
        return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
    if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
            if (Value == *s)
                return true;
        return false;
    }
    if (d->type == SANE_TYPE_INT && d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        // word_list[0] holds the count of entries that follow. The text is parsed as an integer,
        // so "1" matches a list of {1, 8}.
        const int v = std::atoi(Value.c_str());
        for (int k = 1; k <= d->constraint.word_list[0]; ++k)
            if (d->constraint.word_list[k] == v)
                return true;
        return false;
    }
    return true;
}

bool TSaneSource::SetStringOption(const char* Name, const std::string& Value) {
    const int i = FindOption(Name);
    if (i < 0)
        return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
    // The buffer is at least the descriptor's size, because the device may read that many bytes,
    // and grows to fit a longer value. Zero filling keeps the string terminated.
    std::vector<char> buffer(size_t(std::max<int>(d->size, int(Value.size()) + 1)), 0);
    std::memcpy(buffer.data(), Value.c_str(), Value.size());
    return sane_control_option(m_Handle, i, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

bool TSaneSource::SetNumberOption(const char* Name, double Value) {
    const int i = FindOption(Name);
    if (i < 0)
        return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
    // Integer options get the nearest whole number, so 299.6 becomes 300. The info flags are not
    // requested, so a device that adjusts the value does not report it; StartBatch reads the
    // resolution back for that reason.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(Value) : SANE_Word(std::lround(Value));
    return sane_control_option(m_Handle, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// With IsRange true the result is {min, max}; with IsRange false it is the list of allowed values.
// A device without the option gives a one-point range at the current resolution, and an
// unconstrained option gives 1 to 9600.
std::vector<int> TSaneSource::Resolutions(bool& IsRange) const {
    IsRange = true;
    const int i = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0)
        return {int(m_Settings.Resolution), int(m_Settings.Resolution)};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
    auto value = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w)) : w; };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE)
        return {std::max(1, value(d->constraint.range->min)), value(d->constraint.range->max)};
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        IsRange = false;
        std::vector<int> list;
        for (int k = 1; k <= d->constraint.word_list[0]; ++k)
            list.push_back(value(d->constraint.word_list[k]));
        return list;
    }
    return {1, 9600};
}

// Every failure path goes through here so the condition is ready for the application's next
// DAT_STATUS query.
TW_UINT16 TSaneSource::Fail(TW_UINT16 Condition) {
    m_Condition = Condition;
    return TWRC_FAILURE;
}

// Jams and memory get their own codes; cover, busy and I/O errors ask the user to check the
// device, and anything else is an operation error.
TW_UINT16 TSaneSource::ConditionFor(SANE_Status Status) {
    switch (Status) {
    case SANE_STATUS_JAMMED:
        return TWCC_PAPERJAM;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_COVER_OPEN:
    case SANE_STATUS_DEVICE_BUSY:
    case SANE_STATUS_IO_ERROR:
        return TWCC_CHECKDEVICEONLINE;
    default:
        return TWCC_OPERATIONERROR;
    }
}

// These are the bits per pixel of the DIB built for a page: 1 for black and white, 24 for colour,
// and 4 or 8 for grey or any other type.
int TSaneSource::DibBitCount() const {
    switch (m_Settings.PixelType) {
    case TWPT_BW:
        return 1;
    case TWPT_RGB:
        return 24;
    default:
        return m_Settings.BitDepth == 4 ? 4 : 8;
    }
}

TW_UINT16 TSaneSource::Entry(TW_IDENTITY*, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                             TW_MEMREF Data) {
    // Status is answered before anything else so that querying it cannot overwrite the stored
    // condition. Reading the condition clears it, so a second query reports TWCC_SUCCESS.
    if (DG == DG_CONTROL && DAT == DAT_STATUS) {
        if (MSG != MSG_GET && MSG != MSG_CHECKSTATUS)
            return Fail(TWCC_BADPROTOCOL);
        if (!Data)
            return Fail(TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(Data);
        status->ConditionCode = m_Condition;
        status->Reserved = 0;
        m_Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // Only these pairs reach the handlers, so the default case of the switch below can only be
    // DAT_IMAGENATIVEXFER, whose data is a pointer to a TW_HANDLE.
    const bool known =
        (DG == DG_CONTROL && (DAT == DAT_CAPABILITY || DAT == DAT_EVENT ||
                              DAT == DAT_PENDINGXFERS || DAT == DAT_USERINTERFACE)) ||
        (DG == DG_IMAGE && (DAT == DAT_IMAGEINFO || DAT == DAT_IMAGENATIVEXFER));
    if (!known)
        return Fail(TWCC_BADPROTOCOL);
    if (!Data)
        return Fail(TWCC_BADVALUE);
    try {
        switch (DAT) {
        case DAT_CAPABILITY:
            return Capability(MSG, *static_cast<TW_CAPABILITY*>(Data));
        case DAT_USERINTERFACE:
            return UserInterface(MSG, *static_cast<TW_USERINTERFACE*>(Data));
        case DAT_EVENT:
            if (MSG != MSG_PROCESSEVENT)
                return Fail(TWCC_BADPROTOCOL);
            return ProcessEvent(*static_cast<TW_EVENT*>(Data));
        case DAT_PENDINGXFERS:
            return PendingTransfers(MSG, *static_cast<TW_PENDINGXFERS*>(Data));
        case DAT_IMAGEINFO:
            if (MSG != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            return ImageInfo(*static_cast<TW_IMAGEINFO*>(Data));
        default:
            if (MSG != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            return NativeTransfer(*static_cast<TW_HANDLE*>(Data));
        }
    } catch (const std::bad_alloc&) {
        return Fail(TWCC_LOWMEMORY);
    } catch (const std::exception& e) {
        qCWarning(lcSource) << m_SaneName.c_str() << e.what();
        return Fail(TWCC_BUMMER);
    }
}

// ---- capabilities

TW_UINT16 TSaneSource::Capability(TW_UINT16 MSG, TW_CAPABILITY& Cap) {
    // Capabilities can be changed only in state 4, after opening and before enabling; reading them
    // is allowed in any state.
    if (MSG == MSG_SET) {
        if (m_State != 4)
            return Fail(TWCC_SEQERROR);
        return SetCapability(Cap);
    }
    if (MSG != MSG_GET && MSG != MSG_GETCURRENT)
        return Fail(TWCC_BADPROTOCOL);
    TW_UINT16 type;
    uint32_t item;
    switch (Cap.Cap) {
    case CAP_XFERCOUNT:
        type = TWTY_INT16;
        // The count is stored as a 16-bit signed value, so -1 (all pages) is sent as 0xFFFF and
        // reads back as -1 through OneValueItem.
        item = uint16_t(m_Settings.XferCount);
        break;
    case ICAP_COMPRESSION:
    case ICAP_UNITS:
    case ICAP_XFERMECH:
        type = TWTY_UINT16;
        // No compression, inches and native transfer are all value 0, the only values this source
        // offers.
        item = 0;
        break;
    case ICAP_PIXELTYPE:
        type = TWTY_UINT16;
        item = m_Settings.PixelType;
        break;
    case ICAP_BITDEPTH:
        type = TWTY_UINT16;
        item = m_Settings.BitDepth;
        break;
    case CAP_FEEDERENABLED:
        type = TWTY_BOOL;
        item = m_Settings.Feeder ? 1 : 0;
        break;
    case CAP_FEEDERLOADED:
        type = TWTY_BOOL;
        item = HasFeeder() ? 1 : 0;
        break;
    case CAP_INDICATORS:
        type = TWTY_BOOL;
        item = m_Settings.Indicators ? 1 : 0;
        break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        type = TWTY_FIX32;
        const TW_FIX32 f = ToFix32(m_Settings.Resolution);
        // For example, 300 dpi gives whole 300 and fraction 0, so the item is 300.
        item = uint16_t(f.Whole) | uint32_t(f.Frac) << 16;
        break;
    }
    default:
        return Fail(TWCC_BADCAP);
    }
    // The container goes to the caller through hContainer; this source keeps no reference to the
    // block.
    void* block = GlobalAlloc(sizeof(TW_ONEVALUE));
    if (!block)
        return Fail(TWCC_LOWMEMORY);
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block));
    one->ItemType = type;
    one->Item = item;
    GlobalUnlock(block);
    Cap.ConType = TWON_ONEVALUE;
    Cap.hContainer = block;
    return TWRC_SUCCESS;
}

TW_UINT16 TSaneSource::SetCapability(TW_CAPABILITY& Cap) {
    // The size check comes before the copy, so a block smaller than a one-value record is rejected
    // rather than read past its end.
    if (Cap.ConType != TWON_ONEVALUE || GlobalSize(Cap.hContainer) < sizeof(TW_ONEVALUE))
        return Fail(TWCC_BADVALUE);
    TW_ONEVALUE one;
    std::memcpy(&one, GlobalLock(Cap.hContainer), sizeof one);
    GlobalUnlock(Cap.hContainer);
    double v;
    if (!OneValueItem(one, v))
        return Fail(TWCC_BADVALUE);
    switch (Cap.Cap) {
    case CAP_XFERCOUNT:
        // Only -1 (as many pages as come) or 1 to 32767 are accepted.
        if (v != -1 && !(v >= 1 && v <= 32767))
            return Fail(TWCC_BADVALUE);
        m_Settings.XferCount = int16_t(v);
        return TWRC_SUCCESS;
    case ICAP_UNITS:
    case ICAP_XFERMECH:
    case ICAP_COMPRESSION:
        return v == 0 ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PIXELTYPE:
        // Colour is refused only when the mode option lists its values and colour is not among
        // them.
        if (v == TWPT_RGB && !StringAllowed(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR))
            return Fail(TWCC_BADVALUE);
        if (v != TWPT_BW && v != TWPT_GRAY && v != TWPT_RGB)
            return Fail(TWCC_BADVALUE); // SANE has no palette frames
        m_Settings.PixelType = uint16_t(v);
        // Choosing a pixel type resets the depth: 1 for black and white, 8 for grey and 24 for
        // RGB.
        m_Settings.BitDepth = v == TWPT_BW ? 1 : v == TWPT_GRAY ? 8 : 24;
        return TWRC_SUCCESS;
    case ICAP_BITDEPTH: {
        // Only grey actually changes the stored depth; 1 for black and white and 8 or 24 for RGB
        // are accepted while the stored value stays the same.
        const uint16_t pt = m_Settings.PixelType;
        if (pt == TWPT_BW && v == 1)
            return TWRC_SUCCESS;
        if (pt == TWPT_GRAY && (v == 4 || v == 8)) {
            m_Settings.BitDepth = uint16_t(v);
            return TWRC_SUCCESS;
        }
        if (pt == TWPT_RGB && (v == 8 || v == 24))
            return TWRC_SUCCESS;
        return Fail(TWCC_BADVALUE);
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        if (!(v > 0))
            return Fail(TWCC_BADVALUE);
        bool range;
        const std::vector<int> allowed = Resolutions(range);
        double chosen = v;
        if (range) {
            // A range clamps the request: in 75 to 1200, a request for 2400 becomes 1200. A list
            // picks the nearest entry, keeping the earlier one on a tie: from {150, 300, 600}, 400
            // gives 300.
            chosen = std::clamp(v, double(allowed[0]), double(allowed[1]));
        } else if (!allowed.empty()) {
            chosen = allowed[0];
            for (int r : allowed)
                if (std::abs(r - v) < std::abs(chosen - v))
                    chosen = r;
        }
        // One resolution for both directions: the device has a single option.
        m_Settings.Resolution = chosen;
        // A resolution other than the one asked for is still stored, and TWRC_CHECKSTATUS tells
        // the application to read the value back.
        return chosen == v ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    }
    case CAP_FEEDERENABLED:
        // The feeder can be switched on only when the device has one; switching it off always
        // succeeds.
        if (v != 0 && !HasFeeder())
            return Fail(TWCC_BADVALUE);
        m_Settings.Feeder = v != 0;
        return TWRC_SUCCESS;
    case CAP_INDICATORS:
        m_Settings.Indicators = v != 0;
        return TWRC_SUCCESS;
    case CAP_FEEDERLOADED:
        return Fail(TWCC_BADVALUE); // read only
    default:
        return Fail(TWCC_BADCAP);
    }
}

// ---- user interface and events

TW_UINT16 TSaneSource::UserInterface(TW_UINT16 MSG, TW_USERINTERFACE& Ui) {
    // Enabling is allowed only from state 4 and clears everything left from the previous session.
    if (MSG == MSG_ENABLEDS) {
        if (m_State != 4)
            return Fail(TWCC_SEQERROR);
        m_ShowUI = Ui.ShowUI != 0;
        m_Parent = static_cast<QObject*>(Ui.hParent);
        m_Notification = MSG_NULL;
        m_PagesDone = 0;
        m_PendingError = SANE_STATUS_GOOD;
        if (m_ShowUI) {
            // The dialog needs a widget application; a failure here leaves the source in state 4.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return Fail(TWCC_OPERATIONERROR); // no widgets in this program
            m_Dialog = std::make_unique<TSourceDialog>(*this);
            m_Dialog->show();
        } else {
            // Without a dialog the scan is only requested here; it starts when the application
            // forwards the posted wake-up event back through ProcessEvent.
            m_StartRequested = true;
            PostWakeUp();
        }
        m_State = 5;
        return TWRC_SUCCESS;
    }
    if (MSG == MSG_DISABLEDS) {
        // Disabling is accepted in states 5, 6 and 7.
        if (m_State < 5)
            return Fail(TWCC_SEQERROR);
        ForceDisable();
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

void TSaneSource::ForceDisable() {
    // Below state 5 there is nothing to undo, so the destructor can call this in any state.
    if (m_State < 5)
        return;
    // Accepted in 6 and 7 too, as "reset, then disable": the application's closing
    // steps run also when its page handler failed in the middle of a transfer.
    EndBatch();
    m_Dialog.reset();
    m_StartRequested = false;
    m_Notification = MSG_NULL;
    // Back in state 4, capabilities can be set again and the source can be enabled again.
    m_State = 4;
}

void TSaneSource::PostWakeUp() {
    // The wake-up is queued for the parent given at enabling, or else the application object, so
    // it is handled later by the event loop and never synchronously. Qt takes ownership of the
    // posted event.
    QObject* target = m_Parent ? m_Parent : QCoreApplication::instance();
    if (target)
        QCoreApplication::postEvent(target, new QEvent(QEvent::Type(kWakeUpEventType)));
}

void TSaneSource::Notify(TW_UINT16 Message) {
    // There is one slot for messages, so a second notification before the next wake-up is handled
    // replaces the first.
    m_Notification = Message;
    PostWakeUp();
}

void TSaneSource::DialogScan(const TSourceSettings& Chosen) {
    // The dialog's choices count only while the source is enabled and idle. The transfer count and
    // indicators are left unchanged, and the feeder is kept only if the device has one.
    if (m_State != 5)
        return;
    m_Settings.PixelType = Chosen.PixelType;
    m_Settings.BitDepth = Chosen.BitDepth;
    m_Settings.Resolution = Chosen.Resolution;
    m_Settings.Feeder = Chosen.Feeder && HasFeeder();
    m_StartRequested = true;
    PostWakeUp();
}

void TSaneSource::DialogCancel() {
    // A cancel during a scan (state 6 or 7) is ignored.
    if (m_State == 5)
        Notify(MSG_CLOSEDSREQ);
}

TW_UINT16 TSaneSource::ProcessEvent(TW_EVENT& Event) {
    // Clearing the message first means every early return hands back MSG_NULL.
    Event.TWMessage = MSG_NULL;
    if (m_State < 5)
        return Fail(TWCC_SEQERROR);
    const auto* platform = static_cast<const TTwainQtEvent*>(Event.pEvent);
    const auto* qevent = platform ? static_cast<const QEvent*>(platform->Event) : nullptr;
    // Any event other than our wake-up belongs to the application, and TWRC_NOTDSEVENT tells it to
    // handle the event itself.
    if (!qevent || int(qevent->type()) != kWakeUpEventType)
        return TWRC_NOTDSEVENT;
    // A start request is acted on only in state 5. On success the application receives
    // MSG_XFERREADY in state 6. With the dialog open, a failure is shown there and the source
    // stays in state 5 so the user can try again.
    if (m_StartRequested && m_State == 5) {
        m_StartRequested = false;
        const SANE_Status st = StartBatch();
        if (st == SANE_STATUS_GOOD) {
            m_State = 6;
            m_Notification = MSG_XFERREADY;
            if (m_Dialog)
                m_Dialog->SetBusy(true, QString());
        } else if (m_Dialog) {
            m_Dialog->SetBusy(false, QString::fromUtf8(sane_strstatus(st)));
        } else {
            // Nothing to scan with the dialog hidden: the session ends.
            qCWarning(lcSource) << m_SaneName.c_str() << sane_strstatus(st);
            m_Condition = ConditionFor(st);
            m_Notification = MSG_CLOSEDSREQ;
        }
    }
    // Every wake-up is claimed as a source event, even when the message is MSG_NULL; the message
    // is cleared so it is delivered only once.
    Event.TWMessage = m_Notification;
    m_Notification = MSG_NULL;
    return TWRC_DSEVENT;
}

// ---- the batch

SANE_Status TSaneSource::StartBatch() {
    // The source option is set only when the device lists any sources; otherwise the device keeps
    // its own.
    if (!m_FeederSource.empty() || !m_FlatbedSource.empty())
        SetStringOption(SANE_NAME_SCAN_SOURCE,
                        m_Settings.Feeder ? m_FeederSource : m_FlatbedSource);
    // The results of these setters are ignored, so a device that refuses a value keeps its
    // previous setting. Grey, and any other type, falls to the default case.
    switch (m_Settings.PixelType) {
    case TWPT_RGB:
        SetStringOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
        SetNumberOption(SANE_NAME_BIT_DEPTH, 8);
        break;
    case TWPT_BW:
        if (StringAllowed(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART)) {
            SetStringOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
        } else {
            // Without a line-art mode: grey at one bit, else grey thresholded here.
            SetStringOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
            if (!StringAllowed(SANE_NAME_BIT_DEPTH, "1") ||
                !SetNumberOption(SANE_NAME_BIT_DEPTH, 1))
                SetNumberOption(SANE_NAME_BIT_DEPTH, 8);
        }
        break;
    default:
        SetStringOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
        SetNumberOption(SANE_NAME_BIT_DEPTH, 8);
        break;
    }
    // The device may adjust the requested resolution, so it is read back: a device that turns 250
    // into 300 leaves Resolution at 300, and the image information and DIB use that.
    SetNumberOption(SANE_NAME_SCAN_RESOLUTION, m_Settings.Resolution);
    if (const int i = FindOption(SANE_NAME_SCAN_RESOLUTION); i > 0) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_Handle, i);
        SANE_Word w = 0;
        if (sane_control_option(m_Handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) ==
            SANE_STATUS_GOOD)
            m_Settings.Resolution = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w;
    }
    m_PagesDone = 0;
    m_PendingError = SANE_STATUS_GOOD;
    const SANE_Status st = sane_start(m_Handle);
    if (st != SANE_STATUS_GOOD) {
        // Cancelling returns the device to idle; m_Scanning stays false, so EndBatch has nothing
        // to cancel.
        sane_cancel(m_Handle);
        return st;
    }
    // The flag is set before the parameters are read, so a later EndBatch still cancels the
    // started scan if reading them fails.
    m_Scanning = true;
    return sane_get_parameters(m_Handle, &m_Parameters);
}

void TSaneSource::EndBatch() {
    // EndBatch can be called any number of times; the device is cancelled only while a scan is
    // running.
    if (m_Scanning) {
        sane_cancel(m_Handle);
        m_Scanning = false;
    }
    m_PendingError = SANE_STATUS_GOOD;
    if (m_Dialog)
        m_Dialog->SetBusy(false, QString());
}

TW_UINT16 TSaneSource::ImageInfo(TW_IMAGEINFO& Info) {
    // Image information exists only once a page is ready or has been transferred. A stored start
    // failure for the next sheet is reported here as a failure.
    if (m_State != 6 && m_State != 7)
        return Fail(TWCC_SEQERROR);
    if (m_PendingError != SANE_STATUS_GOOD)
        return Fail(ConditionFor(m_PendingError));
    std::memset(&Info, 0, sizeof Info);
    Info.XResolution = Info.YResolution = ToFix32(m_Settings.Resolution);
    // These come from the current frame's SANE parameters, where lines can be -1 when the device
    // does not know the length ahead of time.
    Info.ImageWidth = m_Parameters.pixels_per_line;
    Info.ImageLength = m_Parameters.lines;
    const int bits = DibBitCount();
    // Colour gives three 8-bit samples of 24 bits in all; grey or black and white gives one sample
    // of 8, 4 or 1 bit.
    const bool colour = bits == 24;
    Info.SamplesPerPixel = colour ? 3 : 1;
    for (int c = 0; c < Info.SamplesPerPixel; ++c)
        Info.BitsPerSample[c] = int16_t(colour ? 8 : bits);
    Info.BitsPerPixel = int16_t(bits);
    Info.Planar = 0;
    Info.PixelType = int16_t(m_Settings.PixelType);
    Info.Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 TSaneSource::NativeTransfer(TW_HANDLE& Handle) {
    // The handle is cleared first, so every failure returns no block.
    Handle = nullptr;
    if (m_State != 6)
        return Fail(TWCC_SEQERROR);
    if (m_PendingError != SANE_STATUS_GOOD)
        return Fail(ConditionFor(m_PendingError));
    // One page can come as several SANE frames, each ending in EOF, until a frame is marked last;
    // all of them are passed together to SaneFramesToDib.
    std::vector<TSaneFrame> frames;
    SANE_Status st = SANE_STATUS_GOOD;
    for (;;) {
        TSaneFrame f;
        f.Kind = m_Parameters.format;
        f.BytesPerLine = m_Parameters.bytes_per_line;
        f.PixelsPerLine = m_Parameters.pixels_per_line;
        f.Lines = m_Parameters.lines;
        f.Depth = m_Parameters.depth;
        if (f.Lines > 0 && f.BytesPerLine > 0)
            f.Data.reserve(size_t(f.Lines) * size_t(f.BytesPerLine));
        // The 64 KiB buffer is reused for every read; each chunk is appended to the frame.
        uint8_t buffer[64 * 1024];
        for (;;) {
            SANE_Int got = 0;
            st = sane_read(m_Handle, buffer, sizeof buffer, &got);
            if (st != SANE_STATUS_GOOD)
                break;
            f.Data.insert(f.Data.end(), buffer, buffer + got);
        }
        // Only EOF ends a frame normally; any other status stops the whole page.
        if (st != SANE_STATUS_EOF)
            break;
        // last_frame is read now because starting the next frame overwrites m_Parameters.
        const bool last = m_Parameters.last_frame;
        frames.push_back(std::move(f));
        if (last)
            break;
        st = sane_start(m_Handle);
        if (st == SANE_STATUS_GOOD)
            st = sane_get_parameters(m_Handle, &m_Parameters);
        if (st != SANE_STATUS_GOOD)
            break;
    }
    // Cancelling moves to state 7, so the application's MSG_ENDXFER finds no running scan and
    // returns to state 5.
    if (st == SANE_STATUS_CANCELLED) {
        EndBatch();
        m_State = 7;
        return TWRC_CANCEL;
    }
    // On a read error the batch ends but the state stays 6; MSG_ENDXFER or a reset from there
    // returns to state 5.
    if (st != SANE_STATUS_EOF) {
        qCWarning(lcSource) << m_SaneName.c_str() << "page" << m_PagesDone + 1
                            << sane_strstatus(st);
        EndBatch();
        return Fail(ConditionFor(st));
    }
    const int dpi = int(std::lround(m_Settings.Resolution));
    std::vector<uint8_t> dib;
    try {
        // A page the converter rejects becomes TWCC_OPERATIONERROR; any other exception reaches
        // the handlers in Entry.
        dib = SaneFramesToDib(frames, DibBitCount(), dpi, dpi);
    } catch (const std::invalid_argument& e) {
        qCWarning(lcSource) << m_SaneName.c_str() << "unusable page:" << e.what();
        EndBatch();
        return Fail(TWCC_OPERATIONERROR);
    }
    // The raw frames are freed before the global block is allocated, so the page is held at most
    // twice in memory at once.
    frames.clear();
    void* block = GlobalAlloc(dib.size());
    if (!block) {
        EndBatch();
        return Fail(TWCC_LOWMEMORY);
    }
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    Handle = block;
    // The block now belongs to the application, and state 7 waits for MSG_ENDXFER.
    m_State = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 TSaneSource::PendingTransfers(TW_UINT16 MSG, TW_PENDINGXFERS& Pending) {
    Pending.Reserved = 0;
    // A reset drops every remaining page and is accepted only in state 6.
    if (MSG == MSG_RESET) {
        if (m_State != 6)
            return Fail(TWCC_SEQERROR);
        EndBatch();
        Pending.Count = 0;
        m_State = 5;
        return TWRC_SUCCESS;
    }
    if (MSG != MSG_ENDXFER)
        return Fail(TWCC_BADPROTOCOL);
    if (m_State != 6 && m_State != 7)
        return Fail(TWCC_SEQERROR);
    // In state 6 the pending page is dropped, and with it the batch.
    bool more = false;
    // A page is counted only after a successful transfer while the scan is still running; a cancel
    // or an error has already ended the batch.
    if (m_State == 7 && m_Scanning) {
        ++m_PagesDone;
        // A count of -1 means no limit. With a count of 2, the second page brings m_PagesDone to 2
        // and the batch stops.
        const bool limit = m_Settings.XferCount > 0 && m_PagesDone >= m_Settings.XferCount;
        // A flatbed batch is always one page; only the feeder moves on to the next sheet.
        if (!limit && m_Settings.Feeder) {
            // SANE_STATUS_NO_DOCS means the feeder is empty, and the batch ends normally.
            const SANE_Status st = sane_start(m_Handle);
            if (st == SANE_STATUS_GOOD) {
                more = sane_get_parameters(m_Handle, &m_Parameters) == SANE_STATUS_GOOD;
            } else if (st != SANE_STATUS_NO_DOCS) {
                // The next page cannot come: say it is pending and fail its transfer,
                // so the application ends through its failure path with the status.
                m_PendingError = st;
                more = true;
            }
        }
    }
    if (more) {
        // 0xFFFF tells the application that more pages follow but not how many.
        Pending.Count = 0xFFFF;
        m_State = 6;
    } else {
        EndBatch();
        Pending.Count = 0;
        m_State = 5;
    }
    return TWRC_SUCCESS;
}

} // namespace scan
