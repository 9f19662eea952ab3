#pragma once

#include <QStringList>

namespace scan {

// The manager's source selection dialog: a list of the sources with Select and
// Cancel. Modal. Returns the chosen index, or -1 for Cancel.
int SelectSourceFromList(const QStringList& Names, int Preselect);

} // namespace scan
