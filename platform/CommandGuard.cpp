/*
 * Sends exceptions from user commands to one replaceable handler held in g_Handler. RunGuarded
 * catches them, and HandleCommandException passes them on or prints them.
 */
#include "platform/CommandGuard.h"

#include <cstdio>

namespace platform {
namespace {
std::function<void(std::exception_ptr)> g_Handler;
}

void RunGuarded(const std::function<void()>& Command) {
    try {
        Command();
    } catch (...) {
        HandleCommandException(std::current_exception());
    }
}

void HandleCommandException(std::exception_ptr Error) {
    if (g_Handler) {
        g_Handler(Error);
        return;
    }
    // Rethrown only to reach the message of a std::exception; any other type prints a fixed text.
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown error\n");
    }
}

void SetCommandExceptionHandler(std::function<void(std::exception_ptr)> Handler) {
    g_Handler = std::move(Handler);
}

} // namespace platform
