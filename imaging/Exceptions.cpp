/*
 * Printf-style formatting into a std::string sized by a first measuring pass.
 */
#include "imaging/Exceptions.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* Pattern, ...) {
    va_list args;
    va_start(args, Pattern);
    va_list copy;
    va_copy(copy, args);
    // A va_list is read once per pass, hence the copy; a negative length gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, Pattern, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, Pattern, args);
    va_end(args);
    return text;
}
