#pragma once

#include <string>

// A small owner-less message dialog drawn with plain Xlib, for code that has no
// toolkit (the screen recorder library). Qt-free.
namespace platform {

enum TDialogButtons { dbOk, dbYesNo };

enum TDialogAnswer { daOk = 1, daYes = 6, daNo = 7 };

// Shows Text (lines split at '\n') under the title Caption with the given buttons and
// blocks the calling thread until a button is clicked or the window is closed.
// Closing the window answers daOk, or daNo for a Yes/No question. Without an X
// server the message goes to stderr and the same default answer is returned.
// Thread-safe: every call opens its own connection.
TDialogAnswer ShowMessageDialog(const std::string& Text, const std::string& Caption,
                                TDialogButtons Buttons);

} // namespace platform
