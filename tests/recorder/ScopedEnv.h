#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_recorder {

// Sets (or, with nullptr, unsets) an environment variable for the object's lifetime.
class TScopedEnv {
public:
    TScopedEnv(const char* Name, const char* Value) : m_Name(Name) {
        if (const char* old = std::getenv(Name))
            m_Old = old;
        if (Value != nullptr)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~TScopedEnv() {
        if (m_Old)
            setenv(m_Name.c_str(), m_Old->c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};

} // namespace testing_recorder
