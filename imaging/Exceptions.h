#pragma once

#include <exception>
#include <string>

// The exception classes of the image library. Every one derives directly from
// Exception, the general exception base that carries the message text shown to the
// user; format classes add their own (ETiffError, EJpegError, ...) the same way.

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : m_Message(std::move(Message)) {}
    const char* what() const noexcept override { return m_Message.c_str(); }
    const std::string& Message() const noexcept { return m_Message; }

private:
    std::string m_Message;
};

#define LUMIVOR_EXCEPTION_CLASS(Name)                                                              \
    class Name : public Exception {                                                                \
    public:                                                                                        \
        using Exception::Exception;                                                                \
    }

LUMIVOR_EXCEPTION_CLASS(ELumivorError);
LUMIVOR_EXCEPTION_CLASS(EInvalidGraphic);
LUMIVOR_EXCEPTION_CLASS(EOutOfResources);
// Stream failures, with the texts of the stream classes.
LUMIVOR_EXCEPTION_CLASS(EReadError);
LUMIVOR_EXCEPTION_CLASS(EWriteError);
LUMIVOR_EXCEPTION_CLASS(EFOpenError);
LUMIVOR_EXCEPTION_CLASS(EFCreateError);
// A silent abort: ends a command without a message.
LUMIVOR_EXCEPTION_CLASS(EAbort);

// printf-style formatting into a std::string, for the message texts.
std::string Format(const char* Pattern, ...) __attribute__((format(printf, 1, 2)));
