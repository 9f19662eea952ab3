#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;
struct TGraphicClass;

// The registry's filter string ("Description (*.x)|*.x|...") as a Qt name filter.
QString QtNameFilter(const std::string& Filter);

// The picture-open dialog: every registered format in its filter and a preview of
// the selected picture. Returns the chosen name, or "" on Cancel.
std::string OpenPictureDialog(QWidget* Parent);

// A save dialog over the formats of BaseClass and its descendants. DefaultSuffix
// is added to a name typed without one (empty: no default). MustExist: only an
// existing file may be chosen. Asks no overwrite question. "" on Cancel.
std::string SavePictureDialog(QWidget* Parent, const QString& Title, const TGraphicClass* BaseClass,
                              bool MustExist, const QString& DefaultSuffix = QString());

// Lets tests answer the file dialogs: Answer gets the dialog's title ("Open" for the
// picture-open dialog) and returns the chosen name or "" for Cancel. Empty: the real
// dialogs.
void SetFileDialogAnswerForTests(std::function<std::string(const QString& Title)> Answer);
