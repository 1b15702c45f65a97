// Which file the edits change: the one Windows reads. On the NT family the
// TCP/IP settings may name another folder for it (DataBasePath, as some
// administrators and imaging tools set it); Windows 95 never reads that
// value. And the hosts file keeps its own spelling when it is replaced.
// Through the finished DLL, built into both test programs.
#include "frame/platform_family.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/paths.h"
#include "tests/support/registry_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr const char* kDataBasePath = "DataBasePath";

// The DataBasePath value set (raw bytes and type) while it lives, and put
// back as it was afterwards.
class DataBasePathValue {
public:
    DataBasePathValue(DWORD type, const std::string& bytes)
        : keyExisted_(test::KeyExists(kParametersKey)), existed_(test::ValueExists(kParametersKey, kDataBasePath))
    {
        if (existed_)
            bytes_ = test::ReadValueBytes(kParametersKey, kDataBasePath, &type_);
        test::SetValue(kParametersKey, kDataBasePath, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    ~DataBasePathValue()
    {
        if (existed_) {
            test::SetValue(kParametersKey, kDataBasePath, type_, bytes_.data(), static_cast<DWORD>(bytes_.size()));
        } else if (!keyExisted_) {
            test::DeleteKeyTree(kParametersKey);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, kDataBasePath);
                RegCloseKey(key);
            }
        }
    }
    DataBasePathValue(const DataBasePathValue&) = delete;
    DataBasePathValue& operator=(const DataBasePathValue&) = delete;

private:
    bool keyExisted_;
    bool existed_;
    std::string bytes_;
    DWORD type_ = 0;
};

std::string Text(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

TEST(HostsLocation, TheEditChangesTheHostsFileInTheFolderTheSettingsName)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(insert);
    const std::string drive = test::WindowsDirectory().substr(0, 2);
    const std::string otherFolder = drive + "\\netprep-etc";
    const DWORD one = 1;
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
        bool folderExists;
        bool usesOther;  // on the NT family; Windows 95 never does
    } kCases[] = {
        {"ExpandedFolder", REG_EXPAND_SZ, Text("%SystemDrive%\\netprep-etc"), true, true},
        {"PlainFolderWithTrailingBackslash", REG_SZ, Text(otherFolder + "\\"), true, true},
        {"StoredWithoutTerminator", REG_SZ, otherFolder, true, true},
        {"FolderMissing", REG_EXPAND_SZ, Text("%SystemDrive%\\netprep-etc"), false, false},
        {"Empty", REG_EXPAND_SZ, Text(""), true, false},
        {"NotAString", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), sizeof one), true, false},
    };
    const std::string before = "127.0.0.1 localhost\r\n";
    const std::string inserted = "127.0.0.1\tserver\r\n" + before;
    test::SavedHostsFile saved;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const DataBasePathValue value(c.type, c.bytes);
        if (c.folderExists)
            CreateDirectoryA(otherFolder.c_str(), nullptr);
        const std::string otherHosts = otherFolder + "\\HOSTS";
        if (c.folderExists)
            test::WriteFileBytes(otherHosts, before);
        test::SetHostsText(before);

        EXPECT_EQ(insert("server"), 1);

        const bool usesOther = c.usesOther && !IsWindows95Family();
        EXPECT_EQ(test::HostsText(), usesOther ? before : inserted);
        if (c.folderExists) {
            EXPECT_EQ(test::ReadFileBytes(otherHosts), usesOther ? inserted : before);
            test::RemoveFile(otherHosts);
            RemoveDirectoryA(otherFolder.c_str());
        }
    }
}

std::string NameInFolder(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "(none)";
    FindClose(search);
    return found.cFileName;
}

// Under Wine, on a disk that keeps the case of names, a replace under the
// library's spelling would rename "hosts" to "HOSTS"; Windows may keep
// whichever name the rename gives too.
TEST(HostsLocation, TheHostsFileKeepsItsOwnSpelling)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    test::SavedHostsFile saved;
    for (const char* name : {"hosts", "Hosts", "HOSTS"}) {
        SCOPED_TRACE(name);
        test::SetHostsText(std::nullopt);
        test::WriteFileBytes(test::HostsFolder() + "\\" + name, "127.0.0.1 localhost\r\n");

        EXPECT_EQ(insert("server"), 1);
        EXPECT_EQ(NameInFolder(test::HostsPath()), name);
        EXPECT_EQ(remove("server"), 1);
        EXPECT_EQ(NameInFolder(test::HostsPath()), name);
        EXPECT_EQ(test::HostsText(), "127.0.0.1 localhost\r\n");
    }
}

}  // namespace
}  // namespace netprep
