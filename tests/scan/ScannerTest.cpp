// TScanner against our source manager and SANE's real test backend: pages compared
// with scanimage's, feeder batches, faults in the middle of a batch, the source's
// dialog, the selection dialog, and the scanner's own error paths.
#include "scan/Scanner.h"
#include "ScanTestSupport.h"
#include "scan/GlobalMemory.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace scan_test;

namespace {

struct TPage {
    std::unique_ptr<TDibGraphic> Graphic;
    int XDpi, YDpi;
    void* Context;
};

// Collects every page handed over.
struct TCollector {
    std::vector<TPage> Pages;
    int ThrowOnPage = 0; // 1-based; 0: never
    TScanPageEvent Handler() {
        return [this](void* Dib, int X, int Y, void* Context) {
            if (int(Pages.size()) + 1 == ThrowOnPage)
                throw ELumivorError("page handler failed");
            size_t size = 0;
            const uint8_t* bytes = DibBytes(Dib, size);
            ASSERT_NE(bytes, nullptr);
            auto g = std::make_unique<TDibGraphic>();
            g->LoadFromDib(bytes, size);
            Pages.push_back({std::move(g), X, Y, Context});
        };
    }
};

// Presses a button of the top-level window named Window once it shows, after Setup
// has had its go at the window.
void AnswerWindow(const QString& Window, const QString& Button,
                  std::function<void(QWidget*)> Setup = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == Window && w->isVisible()) {
                auto* b = w->findChild<QPushButton*>(Button);
                if (!b || !b->isEnabled())
                    return;
                if (Setup)
                    Setup(w);
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
    });
    timer->start();
}

class Scanner : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    std::unique_ptr<TScanner> S = std::make_unique<TScanner>();
    TCollector Got;
    int Context = 0;

    void ScanHidden(int ImageType, int Dpi, bool Feeder) {
        S->SetShowUI(false);
        S->SetImageType(ImageType);
        S->SetXResolution(int16_t(Dpi));
        S->SetYResolution(int16_t(Dpi));
        S->SetUseFeeder(Feeder);
        S->Acquire(&Context, Got.Handler());
    }
};

} // namespace

TEST_F(Scanner, ListsTheSaneDevicesAndFollowsTheDefault) {
    ASSERT_TRUE(S->IsAvailable());
    EXPECT_EQ(S->Sources(), (std::vector<std::string>{"test:0", "test:1"}));
    EXPECT_EQ(S->SourceIndex(), 0);
    EXPECT_TRUE(S->TwainWindowEnabled());
}

TEST_F(Scanner, OnlyOneScannerAtATime) {
    try {
        TScanner second;
        FAIL() << "a second scanner was made";
    } catch (const EScannerError& e) {
        EXPECT_STREQ(e.what(), "Only one scanner object is permitted");
    }
    // The refused one leaves the mark with the first; once that goes, a new one is fine.
    EXPECT_TRUE(S->IsAvailable());
    S.reset();
    EXPECT_NO_THROW(TScanner());
}

TEST_F(Scanner, WithoutTheManagerOrWithoutDevicesNothingIsAvailable) {
    S->UnloadSourceManager();
    const std::string manager = getenv("SNAPVANE_TWAIN_DSM");
    setenv("SNAPVANE_TWAIN_DSM", "/nonexistent/libsvdsm.so", 1);
    EXPECT_FALSE(S->IsAvailable());
    EXPECT_FALSE(S->IsLoaded());
    try {
        S->LoadSourceManager();
        FAIL();
    } catch (const EScannerError& e) {
        EXPECT_STREQ(e.what(), "LoadLibrary(/nonexistent/libsvdsm.so) failed");
    }
    setenv("SNAPVANE_TWAIN_DSM", manager.c_str(), 1);
    {
        // A configuration with no backend at all: the manager opens but has no source.
        TSaneBackends none("");
        try {
            S->LoadSourceManager();
            ADD_FAILURE() << "loaded without a source";
        } catch (const EScannerError& e) {
            EXPECT_STREQ(e.what(), "Unable to get TWAIN default source");
        }
        EXPECT_FALSE(S->IsLoaded());
    }
    // Each call tries afresh.
    EXPECT_TRUE(S->IsAvailable());
}

// One flatbed page in each mode equals scanimage's page with the same options.
TEST_F(Scanner, FlatbedPagesEqualScanimagePages) {
    struct {
        int ImageType;
        TImageFormat Format;
        const char* Options;
    } cases[] = {
        {0, ifBlackWhite, "--mode Gray --depth 1"},
        {2, ifGray256, "--mode Gray --depth 8"},
        {5, ifTrueColor, "--mode Color --depth 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options);
        Got.Pages.clear();
        ScanHidden(c.ImageType, 75, false);
        ASSERT_EQ(Got.Pages.size(), 1u);
        const TPage& p = Got.Pages[0];
        EXPECT_EQ(p.Graphic->ImageFormat(), c.Format);
        EXPECT_EQ(p.XDpi, 75);
        EXPECT_EQ(p.YDpi, 75);
        EXPECT_EQ(p.Graphic->XDpi(), 75);
        EXPECT_EQ(p.Context, &Context);
        ExpectSamePixels(
            *p.Graphic,
            ScanimagePage(Folder, std::string(c.Options) + " --resolution 75 --source Flatbed"));
    }
    EXPECT_TRUE(S->TwainWindowEnabled());
}

TEST_F(Scanner, FeederBatchEndsWhenTheFeederIsEmpty) {
    ScanHidden(2, 50, true);
    ASSERT_EQ(Got.Pages.size(), 10u);
    for (const TPage& p : Got.Pages)
        EXPECT_EQ(p.Context, &Context);
    EXPECT_EQ(S->LastTransferFailure(), 0);
    // A second acquisition opens the source again and gets a full feeder again.
    Got.Pages.clear();
    ScanHidden(2, 50, false);
    EXPECT_EQ(Got.Pages.size(), 1u);
}

// A jam or a cancel in the middle of a batch ends it; the pages before stay handed over.
TEST_F(Scanner, JamOrCancelInTheMiddleOfABatchKeepsTheEarlierPages) {
    struct {
        const char* Fault;
        size_t Pages;
        uint16_t Failure;
        bool Cancelled;
    } cases[] = {{"jam:4", 3, 20 /* TWCC_PAPERJAM */, false}, {"cancel:3", 2, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        S->UnloadSourceManager();
        TSaneBackends fault("fault", c.Fault);
        Got.Pages.clear();
        ScanHidden(5, 50, true);
        EXPECT_EQ(Got.Pages.size(), c.Pages);
        EXPECT_EQ(S->LastTransferFailure(), c.Failure);
        EXPECT_EQ(S->LastTransferCancelled(), c.Cancelled);
        S->UnloadSourceManager();
    }
}

TEST_F(Scanner, AFailingPageHandlerPassesOutAndTheSourceIsClosed) {
    Got.ThrowOnPage = 2;
    try {
        ScanHidden(2, 50, true);
        FAIL() << "no error";
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "page handler failed");
    }
    EXPECT_EQ(Got.Pages.size(), 1u);
    EXPECT_TRUE(S->TwainWindowEnabled());
    Got.ThrowOnPage = 0;
    Got.Pages.clear();
    ScanHidden(2, 50, false); // the source opens again: it was closed
    EXPECT_EQ(Got.Pages.size(), 1u);
}

TEST_F(Scanner, SettingErrorsBeforeAndAfterOpeningTheSource) {
    ASSERT_TRUE(S->IsAvailable());
    S->SetImageType(6);
    S->SetShowUI(false);
    try {
        S->Acquire(&Context, Got.Handler());
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_STREQ(e.what(), "Invalid image type");
    }
    S->SetSourceIndex(-1);
    EXPECT_THROW(S->Acquire(&Context, Got.Handler()), ELumivorError);
    // Both left the source closed.
    S->SetSourceIndex(1);
    ScanHidden(5, 50, false);
    EXPECT_EQ(Got.Pages.size(), 1u);
}

TEST_F(Scanner, SourceDialogScansWithItsSettingsOrCancels) {
    ASSERT_TRUE(S->IsAvailable());
    AnswerWindow("SourceDialog", "Cancel");
    S->Acquire(&Context, Got.Handler());
    EXPECT_TRUE(Got.Pages.empty());

    AnswerWindow("SourceDialog", "Scan", [](QWidget* Dialog) {
        auto* mode = Dialog->findChild<QComboBox*>("Mode");
        mode->setCurrentIndex(mode->findText("Colour"));
        Dialog->findChild<QSpinBox*>("Resolution")->setValue(60);
        auto* source = Dialog->findChild<QComboBox*>("PaperSource");
        source->setCurrentIndex(source->findText("Document feeder"));
    });
    S->Acquire(&Context, Got.Handler());
    ASSERT_EQ(Got.Pages.size(), 10u);
    EXPECT_EQ(Got.Pages[0].Graphic->ImageFormat(), ifTrueColor);
    EXPECT_EQ(Got.Pages[0].XDpi, 60);
    // The dialog is gone with the acquisition.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "SourceDialog" && w->isVisible());
}

TEST_F(Scanner, SelectSourceCancelKeepsTheDefaultAndAChoiceBecomesIt) {
    ASSERT_TRUE(S->IsAvailable());
    AnswerWindow("SelectSourceDialog", "Cancel");
    EXPECT_FALSE(S->SelectSource());
    EXPECT_EQ(S->SourceIndex(), 0);

    AnswerWindow("SelectSourceDialog", "Select", [](QWidget* Dialog) {
        Dialog->findChild<QListWidget*>("Sources")->setCurrentRow(1);
    });
    EXPECT_TRUE(S->SelectSource());
    EXPECT_EQ(S->SourceIndex(), 1);
}
