// IpLoaded on Windows NT, against bind lists written into the prefix's own
// TCP/IP Linkage key (saved and put back around each test).
#include "include/netprep.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netprep {
namespace {

using namespace std::string_literals;

// The key IpLoaded reads on NT; each test borrows it, so it starts out missing and the machine's
// own key is put back afterwards.
constexpr char kLinkagePath[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";

void WriteBindList(const std::string& path, const std::string& bytes)
{
    // The byte count is the string's size, so embedded zeros are written as the case spells them,
    // which is why the cases use the s suffix.
    test::SetValue(path, "Bind", REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Card entries of 16 bytes each, zero included, then the closing zero.
std::string CardBindList(size_t cbTotal)
{
    std::string list;
    // Each entry is \Device\El and five digits, 15 characters plus a zero. For 254: 16 entries
    // make 256 bytes, which are cut to 253 and closed to 254. For 255: the same 256 bytes are cut
    // to 254 and closed to 255.
    for (int card = 0; list.size() + 1 < cbTotal; ++card) {
        char entry[32];
        snprintf(entry, sizeof entry, "\\Device\\El%05d", card % 100000);
        list += entry;
        list += '\0';
    }
    list.resize(cbTotal - 1, 'x');
    list += '\0';
    return list;
}

// NdisWan4 beside El90x1 is two entries against one WAN and gives 1, while WanArpWan1 beside
// El90x1 counts WAN twice and gives 0. The lone ndiswan4 also gives 0, so WAN is matched without
// regard to case.
TEST(IpLoadedWindowsNT, AnswersOneOnlyWhenEntriesOutnumberTheirWans)
{
    const struct {
        const char* name;
        std::optional<std::string> bind;  // nullopt: the key without the value
        int expected;
    } cases[] = {
        {"one dial-up entry", "\\Device\\NdisWan4\0\0"s, 0},
        {"one dial-up entry, lower case", "\\Device\\ndiswan4\0\0"s, 0},
        {"a card beside the dial-up entry", "\\Device\\NdisWan4\0\\Device\\El90x1\0\0"s, 1},
        {"WAN twice in one of two entries", "\\Device\\WanArpWan1\0\\Device\\El90x1\0\0"s, 0},
        {"one card", "\\Device\\El90x1\0\0"s, 1},
        {"empty value", ""s, 0},
        {"only the closing zero", "\0"s, 0},
        {"254 bytes still fit", CardBindList(254), 1},
        {"255 bytes do not", CardBindList(255), 0},
        {"no Bind value", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside the loop, so each case starts from a missing key and no value carries over from
        // the case before.
        test::BorrowedKey linkage(kLinkagePath);
        // Created even when no value follows, so the nullopt case has a key without Bind rather
        // than no key.
        test::CreateKey(linkage.path());
        if (c.bind)
            WriteBindList(linkage.path(), *c.bind);
        EXPECT_EQ(IpLoaded(), c.expected);
    }
}

TEST(IpLoadedWindowsNT, NoLinkageKeyAnswersZero)
{
    test::BorrowedKey linkage(kLinkagePath);
    EXPECT_EQ(IpLoaded(), 0);
}

TEST(IpLoadedWindowsNT, ReadOnlyLinkageKeyCountsAsMissing)
{
    test::BorrowedKey linkage(kLinkagePath);
    WriteBindList(linkage.path(), "\\Device\\El90x1\0\0"s);
    // Asserted first, so the 0 below comes from the key's access and not from the list.
    ASSERT_EQ(IpLoaded(), 1);
    // Declared after linkage, so access is restored before BorrowedKey deletes the key.
    test::ReadOnlyKey readOnly(linkage.path());
    EXPECT_EQ(IpLoaded(), 0);
}

// The code tells a 0 that answers from one that could not look.
TEST(IpLoadedWindowsNT, ThroughTheDll)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    auto ipLoaded = dll.Export<int(__cdecl*)()>("IpLoaded");
    ASSERT_NE(ipLoaded, nullptr);
    const struct {
        const char* name;
        std::optional<std::string> bind;  // nullopt: the key without the value
        bool readOnly;
        test::Outcome outcome;
    } cases[] = {
        {"a card beside the dial-up entry", "\\Device\\NdisWan4\0\\Device\\El90x1\0\0"s, false,
         {1, ERROR_SUCCESS}},
        {"one dial-up entry", "\\Device\\NdisWan4\0\0"s, false, {0, ERROR_SUCCESS}},
        {"no Bind value", std::nullopt, false, {0, ERROR_FILE_NOT_FOUND}},
        {"a bind list of 255 bytes", CardBindList(255), false, {0, ERROR_MORE_DATA}},
        {"a key that cannot be opened for writing", "\\Device\\El90x1\0\0"s, true,
         {0, ERROR_ACCESS_DENIED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::BorrowedKey linkage(kLinkagePath);
        test::CreateKey(linkage.path());
        if (c.bind)
            WriteBindList(linkage.path(), *c.bind);
        // Declared after linkage for the same reason: access comes back before the key is put
        // back.
        std::optional<test::ReadOnlyKey> readOnly;
        if (c.readOnly)
            readOnly.emplace(linkage.path());
        // kPlantedCode is set first, so a case expecting ERROR_SUCCESS also checks that the export
        // sets the code instead of leaving it.
        EXPECT_EQ(test::CallPlanted(ipLoaded), c.outcome);
    }
    {
        SCOPED_TRACE("no Linkage key");
        test::BorrowedKey linkage(kLinkagePath);
        // The extra parentheses keep the braced initializer's comma from splitting the macro's
        // arguments.
        EXPECT_EQ(test::CallPlanted(ipLoaded), (test::Outcome{0, ERROR_FILE_NOT_FOUND}));
    }
}

}  // namespace
}  // namespace netprep
