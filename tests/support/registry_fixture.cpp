/*
 * Registry helpers and fixtures under HKEY_LOCAL_MACHINE. Plain functions open, create, write and
 * read keys, while ScratchKey, ReadOnlyKey and BorrowedKey set a key up in their constructors and
 * undo that in their destructors. BorrowedKey keeps the system's key under kScratchRoot\borrowed,
 * as one key named after the path with each backslash turned into "|", and copies it back on
 * destruction. A gtest ASSERT inside these void helpers returns only from the helper, so the
 * caller carries on after a failure.
 */
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace netprep::test {

namespace {

HKEY OpenForTest(const std::string& path, REGSAM access)
{
    HKEY key = nullptr;
    // Any failure gives null, so callers treat a key they may not open like a missing one.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Sets a DACL with one ACE for Everyone.
void SetEveryoneAccess(const std::string& path, DWORD everyoneAccess)
{
    HKEY key = OpenForTest(path, WRITE_DAC);
    ASSERT_NE(key, nullptr) << path;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                         &everyone));
    // Room for the ACL header, one allowed ACE and Everyone's SID.
    std::vector<BYTE> aclBytes(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    PACL acl = reinterpret_cast<PACL>(aclBytes.data());
    InitializeAcl(acl, static_cast<DWORD>(aclBytes.size()), ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, everyoneAccess, everyone);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The new DACL replaces the old one whole, so Everyone's single ACE is all that the key
    // grants.
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS) << path;
    FreeSid(everyone);
    RegCloseKey(key);
}

// Copies the tree at `from` to `to`, both under HKEY_LOCAL_MACHINE; `to` is
// created.
void CopyTree(const std::string& from, const std::string& to)
{
    HKEY source = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, from.c_str(), 0, KEY_READ, &source), ERROR_SUCCESS)
        << from;
    HKEY target = nullptr;
    // RegCreateKeyA also creates any missing parents of `to`.
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, to.c_str(), &target), ERROR_SUCCESS) << to;
    if (target != nullptr) {
        EXPECT_EQ(RegCopyTreeA(source, nullptr, target), ERROR_SUCCESS) << from << " -> " << to;
        RegCloseKey(target);
    }
    RegCloseKey(source);
}

}  // namespace

ScratchKey::ScratchKey(const std::string& name) : path_(std::string(kScratchRoot) + "\\" + name)
{
    // Deleted first, so a tree left by a test that died midway does not leak into this one.
    DeleteKeyTree(path_);
    CreateKey(path_);
}

ScratchKey::~ScratchKey() { DeleteKeyTree(path_); }

void CreateKey(const std::string& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS) << path;
    RegCloseKey(key);
}

void DeleteKeyTree(const std::string& path)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    // Errors are ignored, so a missing key is fine; this call removes the key itself if
    // RegDeleteTreeA left it.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

bool KeyExists(const std::string& path)
{
    HKEY key = OpenForTest(path, KEY_QUERY_VALUE);
    if (key == nullptr)
        return false;
    RegCloseKey(key);
    return true;
}

void SetValue(const std::string& path, const char* name, DWORD type, const void* data,
              DWORD cbData)
{
    HKEY key = nullptr;
    // Creates the key and any missing parents, so a test may write a value without calling
    // CreateKey first.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS) << path;
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), cbData),
              ERROR_SUCCESS)
        << path << " " << (name ? name : "(default)");
    RegCloseKey(key);
}

void SetStringValue(const std::string& path, const char* name, const std::string& value)
{
    // The +1 stores the closing zero.
    SetValue(path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void SetDwordValue(const std::string& path, const char* name, DWORD value)
{
    SetValue(path, name, REG_DWORD, &value, sizeof value);
}

bool ValueExists(const std::string& path, const char* name)
{
    HKEY key = OpenForTest(path, KEY_QUERY_VALUE);
    if (key == nullptr)
        return false;
    LONG result = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string ReadValueBytes(const std::string& path, const char* name, DWORD* type)
{
    HKEY key = OpenForTest(path, KEY_QUERY_VALUE);
    if (key == nullptr)
        return {};
    DWORD cb = 0;
    std::string bytes;
    // The first query gets the size and the second the bytes, with the size taken again from the
    // second call. A missing key, a missing value and an empty value all give an empty string.
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &cb) == ERROR_SUCCESS) {
        bytes.resize(cb);
        RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &cb);
        bytes.resize(cb);
    }
    RegCloseKey(key);
    return bytes;
}

ReadOnlyKey::ReadOnlyKey(const std::string& path) : path_(path)
{
    // WRITE_DAC and DELETE stay, so the test can undo this and clean up.
    SetEveryoneAccess(path_, KEY_READ | WRITE_DAC | DELETE);
}

ReadOnlyKey::~ReadOnlyKey() { SetEveryoneAccess(path_, KEY_ALL_ACCESS); }

BorrowedKey::BorrowedKey(std::string path) : path_(std::move(path))
{
    // Walks up from the deepest parent and stops at the first one that exists; end > 0 keeps end -
    // 1 from wrapping. For Services\Tcpip\Linkage with no Tcpip key, Tcpip is recorded and the
    // walk stops at Services.
    for (size_t end = path_.rfind('\\'); end != std::string::npos && end > 0;
         end = path_.rfind('\\', end - 1)) {
        const std::string parent = path_.substr(0, end);
        if (KeyExists(parent))
            break;
        createdParents_.push_back(parent);
    }
    if (KeyExists(path_)) {
        std::string flat = path_;
        std::replace(flat.begin(), flat.end(), '\\', '|');
        savedPath_ = std::string(kScratchRoot) + "\\borrowed\\" + flat;
        // A copy left by an earlier run that never reached its destructor is dropped first.
        DeleteKeyTree(savedPath_);
        CopyTree(path_, savedPath_);
    }
    DeleteKeyTree(path_);
    EXPECT_FALSE(KeyExists(path_)) << path_;
}

BorrowedKey::~BorrowedKey()
{
    DeleteKeyTree(path_);
    if (!savedPath_.empty()) {
        CopyTree(savedPath_, path_);
        DeleteKeyTree(savedPath_);
        // This fails while other saved copies remain under it.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kScratchRoot) + "\\borrowed").c_str());
    }
    // Fails harmlessly where another borrowed key still keeps a parent in use.
    for (const std::string& parent : createdParents_)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, parent.c_str());
}

}  // namespace netprep::test
