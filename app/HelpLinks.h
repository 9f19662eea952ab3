#pragma once

#include <QString>
#include <QStringList>

// Texts of the Help commands and the about box.
namespace help {

inline const QString kSalesAddress = QStringLiteral("sales@snapvane.example");
inline const QString kWebAddress = QStringLiteral("www.snapvane.example");
inline const QString kNotice =
    QStringLiteral("Copyright \u00A9 2002-2026 Snapvane developers. All rights reserved.");

// "mailto:" + address + "?subject=" + Subject + "&Body=" + Body, nothing escaped.
QString MailLink(const QString& Subject, const QString& Body);
QString BugReportLink();
QString FeatureRequestLink();

// The update checker's command line: with the program in folder D (trailing
// separator included) it is "D + ZAVCHECKER.EXE " SNAPVANE.EXE "" with the quotes
// as written.
QString UpdateCheckerCommandLine(const QString& ProgramFolder);

// Program and arguments of that command line, split by the quoting rules it was
// written for: the quoted program name loses its trailing blank; the arguments are
// "SNAPVANE.EXE" and an empty one.
void SplitCommandLine(const QString& CommandLine, QString& Program, QStringList& Arguments);

} // namespace help
