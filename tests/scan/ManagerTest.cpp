// Our source manager spoken to directly: the answers and condition codes of each
// triplet in the states where the protocol allows it and where it does not.
#include "scan/GlobalMemory.h"
#include "scan/Twain.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

using namespace twain;

namespace {

// The fixture loads the manager library and resolves DSM_Entry. It fills in an application
// identity for protocol 1.5 with the control and image groups, and TearDown closes the manager
// only if it is still open.
class Manager : public ::testing::Test {
protected:
    // Kept loaded, as the scanner keeps it (see TScanner::LoadSourceManager).
    void* Library = dlopen(SNAPVANE_DSM_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    DSMENTRYPROC Entry = nullptr;
    TW_IDENTITY App{};
    TW_IDENTITY Source{};
    void* Parent = nullptr;

    void SetUp() override {
        // Library is set by its member initializer before SetUp runs, so a failed load is reported
        // here with dlerror's text.
        ASSERT_NE(Library, nullptr) << dlerror();
        Entry = reinterpret_cast<DSMENTRYPROC>(dlsym(Library, "DSM_Entry"));
        ASSERT_NE(Entry, nullptr);
        App.ProtocolMajor = 1;
        App.ProtocolMinor = 5;
        App.SupportedGroups = DG_CONTROL | DG_IMAGE;
    }
    void TearDown() override {
        // A nonzero App.Id means the manager was opened and not closed; the test clears it after
        // its own close so the manager is not closed twice.
        if (App.Id)
            Entry(&App, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &Parent);
        dlclose(Library);
    }
    // The return code and the condition code read right after it.
    std::pair<int, int> Ask(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                            void* Data) {
        // Every triplet is followed at once by a status request to the same destination, which
        // reads the condition code the triplet left.
        const int rc = Entry(&App, Dest, DG, DAT, MSG, Data);
        // The structure is pre-filled so that a status call which writes nothing does not pass for
        // a condition code of 0.
        TW_STATUS status{0xEEEE, 0};
        EXPECT_EQ(Entry(&App, Dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return {rc, status.ConditionCode};
    }
    std::pair<int, int> SetOne(TW_UINT16 Cap, TW_UINT16 Type, uint32_t Value) {
        // The one-value container is built in global memory, unlocked before the call, and freed
        // afterwards; the caller owns it.
        void* block = GlobalAlloc(sizeof(TW_ONEVALUE));
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block));
        one->ItemType = Type;
        one->Item = Value;
        GlobalUnlock(block);
        TW_CAPABILITY cap{Cap, TWON_ONEVALUE, block};
        auto r = Ask(&Source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        GlobalFree(block);
        return r;
    }
    uint32_t GetOne(TW_UINT16 Cap) {
        // For MSG_GET the manager allocates the container, and the caller reads the item and frees
        // it.
        TW_CAPABILITY cap{Cap, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Entry(&App, &Source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
        EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
        const uint32_t v = static_cast<TW_ONEVALUE*>(GlobalLock(cap.hContainer))->Item;
        GlobalFree(cap.hContainer);
        return v;
    }
};

using Answer = std::pair<int, int>;

} // namespace

// The test walks the manager from state 2 up to state 5 and back, and checks in each state which
// triplets are refused and with which code.
TEST_F(Manager, WalksTheStatesAndRefusesWhatTheyDoNotAllow) {
    TW_IDENTITY id{};
    // State 2: only the status and MSG_OPENDSM.
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id),
              Answer(TWRC_FAILURE, TWCC_SEQERROR));
    // With no application identity, the status request itself fails.
    EXPECT_EQ(Entry(nullptr, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &id), TWRC_FAILURE);
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &Parent), Answer(TWRC_SUCCESS, 0));
    // Opening the manager assigns the application an id.
    EXPECT_NE(App.Id, 0u);
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &Parent),
              Answer(TWRC_FAILURE, TWCC_SEQERROR));

    // State 3: the list, then ENDOFLIST with a clean status.
    std::vector<std::string> names;
    // Enumeration stops at the first answer that is not success; the test backend offers two
    // devices.
    for (int rc = Entry(&App, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
         rc == TWRC_SUCCESS; rc = Entry(&App, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
        names.push_back(id.ProductName);
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
    // Another GETNEXT after the end of the list still answers ENDOFLIST and leaves a clean status.
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), Answer(TWRC_ENDOFLIST, 0));
    // An unknown message is a protocol error rather than a sequence error.
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, 0x0999, &id),
              Answer(TWRC_FAILURE, TWCC_BADPROTOCOL));
    // Sources are opened by product name, so an unknown name gives NODS.
    std::strcpy(Source.ProductName, "no such device");
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &Source),
              Answer(TWRC_FAILURE, TWCC_NODS));
    // The identity is cleared so that only the name selects the device; a successful open fills in
    // the id and the manufacturer.
    Source = TW_IDENTITY{};
    std::strcpy(Source.ProductName, "test:1");
    ASSERT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &Source), Answer(TWRC_SUCCESS, 0));
    EXPECT_NE(Source.Id, 0u);
    EXPECT_STREQ(Source.Manufacturer, "Noname");

    // State 4: capabilities; nothing of the later states.
    TW_IMAGEINFO info{};
    TW_PENDINGXFERS pending{};
    TW_USERINTERFACE ui{0, 0, nullptr}; // wake-ups then go to the application object
    // A copy of the open source with a different id is an unknown destination.
    TW_IDENTITY stranger = Source;
    stranger.Id += 100;
    // In state 4, triplets for later states are sequence errors, an unknown DAT is a protocol
    // error, null data is a bad value, and an unknown destination is BADDEST.
    const struct {
        TW_IDENTITY* Dest;
        TW_UINT32 DG;
        TW_UINT16 DAT, MSG;
        void* Data;
        Answer Expected;
    } refused[] = {
        {&Source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, {TWRC_FAILURE, TWCC_SEQERROR}},
        {&Source,
         DG_CONTROL,
         DAT_PENDINGXFERS,
         MSG_ENDXFER,
         &pending,
         {TWRC_FAILURE, TWCC_SEQERROR}},
        {&Source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, {TWRC_FAILURE, TWCC_SEQERROR}},
        {&Source, DG_CONTROL, 0x0077, MSG_GET, &info, {TWRC_FAILURE, TWCC_BADPROTOCOL}},
        {&Source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, nullptr, {TWRC_FAILURE, TWCC_BADVALUE}},
        {&stranger, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, {TWRC_FAILURE, TWCC_BADDEST}},
    };
    for (const auto& r : refused)
        EXPECT_EQ(Ask(r.Dest, r.DG, r.DAT, r.MSG, r.Data), r.Expected) << r.DAT << "/" << r.MSG;
    // A transfer count of 0 is rejected; all ones written as INT16 is -1, meaning any number of
    // pages, and it reads back as 0xFFFF in the low 16 bits.
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 0), Answer(TWRC_FAILURE, TWCC_BADVALUE));
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 0xFFFFFFFF), Answer(TWRC_SUCCESS, 0));
    EXPECT_EQ(GetOne(CAP_XFERCOUNT) & 0xFFFF, 0xFFFFu);
    // The palette pixel type is refused; with RGB, bit depth 24 is accepted and 16 is not.
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_PALETTE),
              Answer(TWRC_FAILURE, TWCC_BADVALUE));
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), Answer(TWRC_SUCCESS, 0));
    EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 24), Answer(TWRC_SUCCESS, 0));
    EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), Answer(TWRC_FAILURE, TWCC_BADVALUE));
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 150), Answer(TWRC_SUCCESS, 0));
    // Setting the X resolution also changes the Y resolution, which reads back the same value.
    EXPECT_EQ(GetOne(ICAP_YRESOLUTION), 150u);
    // Above the device's range: the nearest value, said so with CHECKSTATUS.
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 5000).first, TWRC_CHECKSTATUS);
    // The value is clamped to 1200, the top of the device's range.
    EXPECT_EQ(GetOne(ICAP_XRESOLUTION), 1200u);
    EXPECT_EQ(GetOne(CAP_FEEDERLOADED), 1u);
    // An unknown capability number answers BADCAP.
    EXPECT_EQ(SetOne(0x9999, TWTY_UINT16, 0), Answer(TWRC_FAILURE, TWCC_BADCAP));

    // State 5: no capability changes, no closing.
    ASSERT_EQ(Ask(&Source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui),
              Answer(TWRC_SUCCESS, 0));
    // Once the source is enabled (state 5), capability changes are sequence errors.
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 1), Answer(TWRC_FAILURE, TWCC_SEQERROR));
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &Source),
              Answer(TWRC_FAILURE, TWCC_SEQERROR));
    EXPECT_EQ(Ask(&Source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
              Answer(TWRC_FAILURE, TWCC_SEQERROR));
    // Disabling returns the source to state 4, after which closing it succeeds.
    EXPECT_EQ(Ask(&Source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui),
              Answer(TWRC_SUCCESS, 0));
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &Source),
              Answer(TWRC_SUCCESS, 0));
    // After closing, the old source identity is an unknown destination.
    EXPECT_EQ(Ask(&Source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info),
              Answer(TWRC_FAILURE, TWCC_BADDEST));
    EXPECT_EQ(Ask(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &Parent), Answer(TWRC_SUCCESS, 0));
    // Cleared so that TearDown does not send CLOSEDSM a second time.
    App.Id = 0;
}
