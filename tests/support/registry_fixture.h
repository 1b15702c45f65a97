// Registry fixtures: scratch keys under HKLM\SOFTWARE\netprep-tests\<name>,
// created fresh for a test and deleted with everything below it afterwards,
// and system keys borrowed for one test and put back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace netprep::test {

constexpr const char* kScratchRoot = "SOFTWARE\\netprep-tests";

class ScratchKey {
public:
    explicit ScratchKey(const std::string& name);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // Path relative to HKEY_LOCAL_MACHINE.
    const std::string& path() const { return path_; }
    std::string Sub(const std::string& relative) const { return path_ + "\\" + relative; }

private:
    std::string path_;
};

// Every path below is relative to HKEY_LOCAL_MACHINE.
void CreateKey(const std::string& path);
void DeleteKeyTree(const std::string& path);
bool KeyExists(const std::string& path);
void SetValue(const std::string& path, const char* name, DWORD type, const void* data,
              DWORD cbData);
void SetStringValue(const std::string& path, const char* name, const std::string& value);
void SetDwordValue(const std::string& path, const char* name, DWORD value);
bool ValueExists(const std::string& path, const char* name);
// The value's bytes as stored; empty when it is missing.
std::string ReadValueBytes(const std::string& path, const char* name, DWORD* type = nullptr);

// While it lives, Everyone may read the key but not write it, so every open
// that asks for write access fails with ERROR_ACCESS_DENIED.
class ReadOnlyKey {
public:
    explicit ReadOnlyKey(const std::string& path);
    ~ReadOnlyKey();
    ReadOnlyKey(const ReadOnlyKey&) = delete;
    ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

private:
    std::string path_;
};

// A key of the system's, taken over for one test, for code that reads fixed
// keys under HKEY_LOCAL_MACHINE rather than a scratch key. While it lives, the key at `path` (relative to HKEY_LOCAL_MACHINE) starts
// out missing: whatever the prefix held there is copied aside first. On
// destruction everything the test wrote there is deleted, the saved copy is
// put back, and parent keys that did not exist before are removed again.
class BorrowedKey {
public:
    explicit BorrowedKey(std::string path);
    ~BorrowedKey();
    BorrowedKey(const BorrowedKey&) = delete;
    BorrowedKey& operator=(const BorrowedKey&) = delete;

    const std::string& path() const { return path_; }
    std::string Sub(const std::string& relative) const { return path_ + "\\" + relative; }

private:
    std::string path_;
    std::string savedPath_;  // empty when there was nothing to save
    std::vector<std::string> createdParents_;  // deepest first
};

}  // namespace netprep::test
