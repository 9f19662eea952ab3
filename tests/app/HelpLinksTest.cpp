/*
 * Tests the help mail links and the update-checker command line, the About box labels, the autorun
 * entry object, and the handover between program instances. The autorun and instance tests work
 * inside a TTestFolder, so the desktop entry files and the instance name stay under that folder.
 */
#include "app/HelpLinks.h"
#include "TestFolder.h"
#include "app/AboutBox.h"
#include "app/AppInstances.h"
#include "app/ZavAutoRun.h"
#include "platform/AutoRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace testing_app;

TEST(HelpLinks, MailLinksKeepTheirBlanks) {
    // Both links are compared character for character, double blank included, so any change to
    // their wording fails here.
    EXPECT_EQ(help::BugReportLink(),
              "mailto:" + help::kSalesAddress +
                  "?subject=ZAV Bug Report&Body=Please provide detail information about "
                  "computer, OS and applications running during discovery of bug.");
    EXPECT_EQ(help::FeatureRequestLink(),
              "mailto:" + help::kSalesAddress +
                  "?subject=ZAV Feature Request&Body=Please provide detailed information for "
                  "feature request.  All feature requests will be consider for implementation.");
}

TEST(HelpLinks, UpdateCheckerCommandLine) {
    // The install folder contains a space and ends in a slash. The expected line quotes the
    // program path with a trailing blank that SplitCommandLine drops, and the empty quoted last
    // argument comes back as an empty string.
    const QString line = help::UpdateCheckerCommandLine("/opt/snap vane/");
    EXPECT_EQ(line, "\"/opt/snap vane/ZAVCHECKER.EXE \" SNAPVANE.EXE \"\"");
    QString program;
    QStringList arguments;
    help::SplitCommandLine(line, program, arguments);
    EXPECT_EQ(program, "/opt/snap vane/ZAVCHECKER.EXE");
    EXPECT_EQ(arguments, QStringList({"SNAPVANE.EXE", ""}));
}

TEST(AboutBox, ShowsNameVersionAndLinks) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.findChild<QLabel*>("ProductName")->text(), "Snapvane");
    EXPECT_EQ(box.findChild<QLabel*>("Version")->text(), "Version 2.07");
    EXPECT_EQ(box.findChild<QLabel*>("MailLink")->text(), help::kSalesAddress);
    EXPECT_EQ(box.findChild<QLabel*>("ProgramIcon")->pixmap().size(), QSize(42, 49));
}

TEST(ZAVAutoRun, PathDescribesTheEntryAndFollowsTheProperties) {
    TTestFolder folder;
    platform::TXdgAutoRun service(folder.StdPath("user"), folder.StdPath("system"));
    ZAVAutoRun autoRun(service, "/usr/bin/snapvane");
    autoRun.SetKeyValue("Snapvane");
    EXPECT_EQ(autoRun.Path(), folder.StdPath("system/Snapvane.desktop") + " --- /usr/bin/snapvane");
    // Path() reports the entry file chosen by the properties, then " --- ", then the command.
    // Switching to the current user and to run-once moves the entry to the user folder with a
    // .once suffix.
    autoRun.SetRegistryLocation(rlCurrentUser);
    autoRun.SetRun(ruRunOnce);
    autoRun.SetAppSelf(false);
    autoRun.SetApplicationName("other");
    EXPECT_EQ(autoRun.Path(), folder.StdPath("user/Snapvane.once.desktop") + " --- other");
    // SetPath leaves Path() unchanged, because the reported path is derived from the other
    // properties.
    autoRun.SetPath("ignored");
    EXPECT_EQ(autoRun.Path(), folder.StdPath("user/Snapvane.once.desktop") + " --- other");

    autoRun.SetAction(acAdd);
    autoRun.SetActive(true);
    // With the add action, setting Active writes the entry file, yet Active still reads false.
    EXPECT_FALSE(autoRun.Active());
    EXPECT_TRUE(QFile::exists(folder.Path("user/Snapvane.once.desktop")));
    autoRun.SetActive(false); // does nothing
    EXPECT_TRUE(QFile::exists(folder.Path("user/Snapvane.once.desktop")));
    autoRun.SetAction(acDelete);
    // With the delete action, setting Active removes the entry file.
    autoRun.SetActive(true);
    EXPECT_FALSE(QFile::exists(folder.Path("user/Snapvane.once.desktop")));
}

TEST(AppInstances, LaterStartHandsItsCommandLineToTheFirst) {
    TTestFolder folder;
    const QString name = folder.Path("instance");
    TAppInstances first(name);
    // The first instance finds no running one. The spy is attached before the second instance
    // starts, so no handover is missed.
    ASSERT_FALSE(first.HandOverToRunningInstance({"snapvane"}));
    QSignalSpy started(&first, &TAppInstances::InstanceStarted);

    TAppInstances second(name);
    EXPECT_TRUE(second.HandOverToRunningInstance({"snapvane", "picture one.tif"}));
    QElapsedTimer clock;
    clock.start();
    // Events are processed for up to five seconds, because the handed-over command line arrives
    // asynchronously.
    while (started.isEmpty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][0].toStringList(), QStringList({"snapvane", "picture one.tif"}));
}

TEST(AppInstances, LeftoverSocketOfADeadInstanceIsTakenOver) {
    TTestFolder folder;
    const QString name = folder.Path("instance");
    WriteText(name, ""); // what a crashed instance leaves
    TAppInstances first(name);
    // The first instance must succeed in spite of the leftover file, and a later instance must
    // then be able to hand over to it.
    EXPECT_FALSE(first.HandOverToRunningInstance({"snapvane"}));
    TAppInstances second(name);
    EXPECT_TRUE(second.HandOverToRunningInstance({"snapvane"}));
}
