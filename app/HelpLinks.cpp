/*
 * Builds the texts behind the Help commands: mail links with a fixed subject and body, the update
 * checker's command line, and a splitter that breaks such a line into a program and its arguments
 * by its quoting.
 */
#include "app/HelpLinks.h"

namespace help {

QString MailLink(const QString& Subject, const QString& Body) {
    return "mailto:" + kSalesAddress + "?subject=" + Subject + "&Body=" + Body;
}

QString BugReportLink() {
    return MailLink("ZAV Bug Report", "Please provide detail information about computer, OS and "
                                      "applications running during discovery of bug.");
}

QString FeatureRequestLink() {
    return MailLink("ZAV Feature Request",
                    "Please provide detailed information for feature request.  All feature "
                    "requests will be consider for implementation.");
}

QString UpdateCheckerCommandLine(const QString& ProgramFolder) {
    return "\"" + ProgramFolder + "ZAVCHECKER.EXE \" SNAPVANE.EXE \"\"";
}

void SplitCommandLine(const QString& CommandLine, QString& Program, QStringList& Arguments) {
    QStringList parts;
    QString current;
    bool quoted = false, any = false;
    // Quote characters toggle quoting and are not copied, and an unquoted space ends a part. The
    // any flag lets a bare "" pair yield an empty argument while repeated spaces add nothing. For
    // example, "a b " c "" gives "a b ", "c" and "".
    for (QChar c : CommandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                parts << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        parts << current;
    // Only the program is trimmed; arguments keep their blanks. An empty line gives an empty
    // program and no arguments.
    Program = parts.isEmpty() ? QString() : parts.takeFirst().trimmed();
    Arguments = parts;
}

} // namespace help
