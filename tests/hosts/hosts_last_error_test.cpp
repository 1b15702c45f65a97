// The last-error code each hosts export leaves, read through netprep.dll as
// an installation script would read it after the call: ERROR_SUCCESS with
// every answer that is not a failure, and the reason with every failure.
// Built into both test programs; the faults of the disk and of a locked or
// protected hosts file carry their codes in their own tables.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

const std::string kBefore = "127.0.0.1 localhost\r\n127.0.0.1 server\r\n";

TEST(HostsLastError, EachAnswerLeavesItsCode)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    const auto removeOld = dll.Export<Export>("RemoveOldHostName");
    const auto check = dll.Export<Export>("CheckValidHostname");
    ASSERT_TRUE(insert && remove && removeOld && check);
    // One character over what each export takes.
    const std::string tooLongToInsert(501, 'n');
    const std::string tooLongToRemove(512, 'n');
    const struct {
        const char* name;
        Export call;
        std::string argument;
        std::optional<std::string> hosts;  // nullopt: no hosts file
        int result;
        DWORD error;
    } kCases[] = {
        {"InsertTakesAName", insert, "server", kBefore, 1, ERROR_SUCCESS},
        {"InsertMakesAMissingHostsFile", insert, "server", std::nullopt, 1, ERROR_SUCCESS},
        {"InsertRefusesALineFeed", insert, "a\nb", kBefore, 0, ERROR_INVALID_NAME},
        {"InsertRefusesBlanksAlone", insert, "   ", kBefore, 0, ERROR_INVALID_NAME},
        {"InsertRefusesALongName", insert, tooLongToInsert, kBefore, 0, ERROR_BUFFER_OVERFLOW},
        {"RemoveFindsTheLine", remove, "server", kBefore, 1, ERROR_SUCCESS},
        // A 0 that is an answer, not a failure: the caller tells them apart.
        {"RemoveFindsNoLine", remove, "other", kBefore, 0, ERROR_SUCCESS},
        {"RemoveWithoutAHostsFile", remove, "server", std::nullopt, 0, ERROR_FILE_NOT_FOUND},
        {"RemoveRefusesAnEndOfFileMark", remove, "a\x1A", kBefore, 0, ERROR_INVALID_NAME},
        {"RemoveRefusesALongName", remove, tooLongToRemove, kBefore, 0, ERROR_BUFFER_OVERFLOW},
        {"RemoveOldFindsTheLine", removeOld, "server", kBefore, 1, ERROR_SUCCESS},
        {"RemoveOldFindsNoLine", removeOld, "other", kBefore, 0, ERROR_SUCCESS},
        {"RemoveOldWithoutAHostsFile", removeOld, "server", std::nullopt, 0, ERROR_FILE_NOT_FOUND},
        {"CheckTakesAName", check, "server", kBefore, 1, ERROR_SUCCESS},
        {"CheckAnswersAnAddress", check, "10.0.0.1", kBefore, 0, ERROR_SUCCESS},
        {"CheckRefusesATab", check, "a\tb", kBefore, 0, ERROR_INVALID_NAME},
        {"CheckRefusesALongName", check, tooLongToInsert, kBefore, 0, ERROR_BUFFER_OVERFLOW},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::RemoveLeftovers();
        test::SetHostsText(entry.hosts);

        SetLastError(0xdeadbeef);
        const int result = entry.call(entry.argument.c_str());
        const DWORD error = GetLastError();

        EXPECT_EQ(result, entry.result);
        EXPECT_EQ(error, entry.error);
    }
}

}  // namespace
}  // namespace netprep
