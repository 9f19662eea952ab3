#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_recorder {

// A private folder under the system temporary folder, removed with the object.
class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/zavtest.XXXXXX";
        m_Path = mkdtemp(pattern.data());
    }
    ~TTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& Name) const { return m_Path + "/" + Name; }

private:
    std::string m_Path;
};

} // namespace testing_recorder
