#pragma once

#include <exception>
#include <functional>

// The one place where an exception that leaves a user command ends up. The program
// installs a handler that shows it; without one the message goes to stderr. Qt-free.
namespace platform {

// Runs Command; whatever it raises goes to the installed exception handler.
void RunGuarded(const std::function<void()>& Command);

// Hands Error to the installed exception handler.
void HandleCommandException(std::exception_ptr Error);

void SetCommandExceptionHandler(std::function<void(std::exception_ptr)> Handler);

} // namespace platform
