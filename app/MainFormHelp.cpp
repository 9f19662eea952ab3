// The Help commands: mail links, the update checker and the about box.
#include "app/AboutBox.h"
#include "app/HelpLinks.h"
#include "app/LvMainForm.h"

#include <QProcess>

void TLVMainForm::ReportBug1Click() {
    OpenWithShell(help::BugReportLink());
}

void TLVMainForm::FeatureRequest1Click() {
    OpenWithShell(help::FeatureRequestLink());
}

void TLVMainForm::CheckforUpdates1Click() {
    QString program;
    QStringList arguments;
    help::SplitCommandLine(help::UpdateCheckerCommandLine(ProgramFolder()), program, arguments);
    // Not waited for; a checker that is missing or does not start is not reported.
    QProcess::startDetached(program, arguments);
    Exit1Click();
}

void TLVMainForm::AboutMenuClick() {
    TAboutBox box(this);
    box.exec();
}
