// NETPREP_LOG set for the life of the object, naming a file that starts
// out missing and is removed again; the variable is cleared afterwards.
#pragma once

#include "tests/support/files.h"

#include <windows.h>

#include <string>
#include <vector>

namespace netprep::test {

constexpr const char* kSupportLogVariable = "NETPREP_LOG";

class SupportLogFile {
public:
    explicit SupportLogFile(std::string path) : path_(std::move(path))
    {
        RemoveFile(path_);
        SetEnvironmentVariableA(kSupportLogVariable, path_.c_str());
    }
    ~SupportLogFile()
    {
        SetEnvironmentVariableA(kSupportLogVariable, nullptr);
        RemoveFile(path_);
    }
    SupportLogFile(const SupportLogFile&) = delete;
    SupportLogFile& operator=(const SupportLogFile&) = delete;

    const std::string& path() const { return path_; }
    std::string Text() const { return ReadFileBytes(path_); }
    // The lines, each without its CR LF.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

private:
    std::string path_;
};

}  // namespace netprep::test
