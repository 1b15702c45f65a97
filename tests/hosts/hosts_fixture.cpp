/*
 * Test helpers around the real hosts file. They place it by platform family, read and write its
 * bytes, list the side files an edit may leave, and save and restore it across a test, keeping its
 * attributes and the case of its name. DomainValue does the same for the Windows 95 TCP/IP Domain
 * value, deleting the key afterwards if it was created. IdentityOf and ExpectSameFile compare
 * volume, file index and times to show whether a file was replaced or written. A SavedHostsFile
 * must be built before SetHostsText changes the file, since it records what to put back.
 */
#include "tests/hosts/hosts_fixture.h"

#include "hosts/copy_back.h"
#include "include/netprep.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace netprep::test {

namespace {

// The top bit of GetVersion is set on the Windows 95 family and clear on the NT family.
bool Windows95Family() { return (GetVersion() & 0x80000000u) != 0; }

constexpr const char* kTcpipKeyPath = "SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP";
constexpr const char* kDomainValueName = "Domain";

void DeleteDomainValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTcpipKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, kDomainValueName);
        RegCloseKey(key);
    }
}

}  // namespace

std::string HostsFolder()
{
    // Windows 95 keeps HOSTS in the Windows directory itself; the NT family keeps it in
    // SYSTEM32\DRIVERS\ETC below it.
    return WindowsDirectory() + (Windows95Family() ? "" : "\\SYSTEM32\\DRIVERS\\ETC");
}

std::string HostsPath() { return HostsFolder() + "\\HOSTS"; }
std::string TempHostsPath() { return HostsFolder() + "\\HOSTSTMP.TMP"; }
std::string AsideHostsPath() { return HostsFolder() + "\\HOSTSOLD.TMP"; }

std::optional<std::string> HostsText()
{
    bool ok = false;
    // A failed read gives nullopt, so a missing file is told apart from an empty one.
    std::string bytes = ReadFileBytes(HostsPath(), &ok);
    if (!ok)
        return std::nullopt;
    return bytes;
}

void SetHostsText(const std::optional<std::string>& text)
{
    RemoveFile(HostsPath());
    if (text)
        WriteFileBytes(HostsPath(), *text);
}

std::vector<std::string> SideFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Matches are gathered pattern by pattern, as bare names without the folder.
    for (const char* pattern : {"\\HOSTSOLD.TMP", "\\hst*.tmp"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof name;
    // On failure the zeroed buffer yields an empty name.
    EXPECT_TRUE(GetComputerNameA(name, &cch));
    return name;
}

const EditingExport kEditingExports[3] = {
    {"InsertHostName", InsertHostName, true},
    {"RemoveHostName", RemoveHostName, false},
    {"RemoveOldHostName", RemoveOldHostName, false},
};

std::string UpdatedHostsText(const EditingExport& edit, const std::string& before)
{
    const std::string serverLine = "127.0.0.1 server\r\n";
    std::string after = before;
    after.erase(after.find(serverLine), serverLine.size());
    return edit.inserts ? "127.0.0.1\tserver\r\n" + after : after;
}

void ExpectWholeAndReported(const EditingExport& edit, int result, const std::string& before)
{
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(result == 0 || result == 1) << result;
    EXPECT_EQ(HostsText(), result == 1 ? UpdatedHostsText(edit, before) : before);
}

void RemoveLeftovers()
{
    RemoveFile(TempHostsPath());
    for (const std::string& name : SideFilesIn(HostsFolder()))
        RemoveFile(HostsFolder() + "\\" + name);
}

SavedHostsFile::SavedHostsFile()
    : text_(HostsText()), attributes_(GetFileAttributesA(HostsPath().c_str()))
{
    // The file system underneath keeps the case of names; the hosts file is
    // put back under the name it had, not the one the library spells.
    WIN32_FIND_DATAA found;
    // FindFirstFileA reports the name as stored, so a lowercase "hosts" is kept. When the file is
    // absent, name_ stays empty, and text_ is nullopt so it is never used.
    HANDLE search = FindFirstFileA(HostsPath().c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        name_ = found.cFileName;
        FindClose(search);
    }
    RemoveLeftovers();
}

SavedHostsFile::~SavedHostsFile()
{
    // The current file is removed first, so the restored one takes the saved spelling of its name.
    SetHostsText(std::nullopt);
    if (text_) {
        const std::string path = HostsFolder() + "\\" + name_;
        WriteFileBytes(path, *text_);
        // Attributes go back only after the write, so a saved read-only attribute cannot block it.
        SetFileAttributesA(path.c_str(), attributes_);
    }
    RemoveLeftovers();
}

DomainValue::DomainValue(const std::optional<std::string>& domain)
    : keyExisted_(KeyExists(kTcpipKeyPath))
{
    DWORD type = 0;
    if (ValueExists(kTcpipKeyPath, kDomainValueName)) {
        bytes_ = ReadValueBytes(kTcpipKeyPath, kDomainValueName, &type);
        type_ = type;
    }
    if (domain)
        SetStringValue(kTcpipKeyPath, kDomainValueName, *domain);
    else
        DeleteDomainValue();
}

DomainValue::~DomainValue()
{
    // With no saved value, the value the constructor set is deleted again.
    if (bytes_)
        SetValue(kTcpipKeyPath, kDomainValueName, type_, bytes_->data(),
                 static_cast<DWORD>(bytes_->size()));
    else
        DeleteDomainValue();
    if (!keyExisted_)
        DeleteKeyTree(kTcpipKeyPath);
}

void* OpenFileToReadFrom(const std::string& path) { return OpenFileToRead(path.c_str()); }

void* CreateFileToWriteTo(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

namespace {

unsigned long long TimeValue(const FILETIME& time)
{
    // Joins the two 32-bit halves into one 64-bit count.
    return static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity identity;
    // Access 0 asks only for metadata, and full sharing lets the open succeed while others hold
    // the file.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(GetFileInformationByHandle(file, &info)) << GetLastError();
        CloseHandle(file);
    }
    // When the open fails, info stays zeroed and the identity is all zeros.
    identity.volume = info.dwVolumeSerialNumber;
    identity.indexHigh = info.nFileIndexHigh;
    identity.indexLow = info.nFileIndexLow;
    identity.created = TimeValue(info.ftCreationTime);
    identity.written = TimeValue(info.ftLastWriteTime);
    return identity;
}

void ExpectSameFile(const FileIdentity& before, const FileIdentity& after)
{
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.indexHigh, before.indexHigh);
    EXPECT_EQ(after.indexLow, before.indexLow);
    EXPECT_EQ(after.created, before.created) << "creation time changed";
    EXPECT_EQ(after.written, before.written) << "last write time changed";
}

void SetDatedHostsText(const std::string& bytes)
{
    SetHostsText(bytes);
    SYSTEMTIME old = {};
    old.wYear = 2001;
    old.wMonth = 2;
    old.wDay = 3;
    old.wHour = 4;
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&old, &time));
    HANDLE file = CreateFileA(HostsPath().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    // Creation and last-write times are both set back; last access is left alone.
    EXPECT_TRUE(SetFileTime(file, &time, nullptr, &time));
    CloseHandle(file);
}

}  // namespace netprep::test
