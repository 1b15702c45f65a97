// CopyFileBack on files of its own in a scratch folder. Built into both test
// programs: the NT family replaces the destination in one step, Windows 95
// moves it aside first, and both must give the same outcomes. The half-way
// failures are made by answering the library's kernel calls in the test
// program's import table.
#include "hosts/copy_back.h"

#include "frame/platform_family.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/file_faults.h"
#include "tests/support/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace netprep {
namespace {

const std::optional<std::string> kNoFile = std::nullopt;

// 700 bytes: a full block and 188 more, with every byte value that a text
// stream would change or stop at.
std::string BinaryBytes()
{
    std::string bytes;
    for (int i = 0; i < 700; ++i)
        bytes += static_cast<char>(i % 7 == 0 ? '\r' : i % 11 == 0 ? '\x1A' : i % 256);
    return bytes;
}

struct CopyCase {
    const char* name;
    std::optional<std::string> source;
    std::optional<std::string> destination;
    DWORD destinationAttributes;  // 0: as created
    std::optional<std::string> aside;  // a file that has the aside name already
    int result;
};

std::optional<std::string> BytesOf(const std::string& path)
{
    bool exists = false;
    const std::string bytes = test::ReadFileBytes(path, &exists);
    return exists ? std::optional<std::string>(bytes) : kNoFile;
}

TEST(CopyFileBack, DestinationHoldsTheSourceOrWhatItHeldBefore)
{
    const std::string folder = test::ScratchDirectory("CopyFileBack");
    const std::string source = folder + "\\source.tmp";
    const std::string destination = folder + "\\target";
    const std::string aside = folder + "\\ASIDE.TMP";
    const CopyCase kCases[] = {
        {"TwoBlocksByteForByte", BinaryBytes(), "old", 0, kNoFile, 1},
        {"EmptySourceEmptiesTheDestination", "", "old", 0, kNoFile, 1},
        {"MissingDestinationIsCreated", "new", kNoFile, 0, kNoFile, 1},
        {"MissingSourceChangesNothing", kNoFile, "old", 0, kNoFile, 0},
        {"ReadOnlyDestinationIsLeftAlone", "new", "old", FILE_ATTRIBUTE_READONLY, kNoFile, 0},
        {"HiddenSystemDestinationKeepsItsAttributes", "new", "old",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, kNoFile, 1},
        // It may be the only copy of a file an earlier call moved aside.
        {"FileUnderTheAsideNameIsNeverOverwritten", "new", "old", 0, "kept", 0},
    };
    for (const CopyCase& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::RemoveFile(source);
        test::RemoveFile(destination);
        test::RemoveFile(aside);
        if (entry.source)
            test::WriteFileBytes(source, *entry.source);
        if (entry.aside)
            test::WriteFileBytes(aside, *entry.aside);
        if (entry.destination)
            test::WriteFileBytes(destination, *entry.destination);
        if (entry.destinationAttributes != 0) {
            ASSERT_TRUE(SetFileAttributesA(destination.c_str(), entry.destinationAttributes));
        }

        EXPECT_EQ(CopyFileBack(source.c_str(), destination.c_str(), aside.c_str()).outcome, entry.result);

        bool exists = false;
        const std::string after = test::ReadFileBytes(destination, &exists);
        const std::optional<std::string>& expected =
            entry.result == 1 ? entry.source : entry.destination;
        EXPECT_EQ(exists ? std::optional<std::string>(after) : kNoFile, expected);
        if (entry.destinationAttributes != 0) {
            EXPECT_EQ(GetFileAttributesA(destination.c_str()) & entry.destinationAttributes,
                      entry.destinationAttributes);
        }
        // The source became the destination, or it stays as it was: the
        // caller's only copy of its bytes.
        bool sourceLeft = false;
        const std::string sourceAfter = test::ReadFileBytes(source, &sourceLeft);
        EXPECT_EQ(sourceLeft ? std::optional<std::string>(sourceAfter) : kNoFile,
                  entry.result == 1 ? kNoFile : entry.source);
        EXPECT_EQ(BytesOf(aside), entry.aside);
        EXPECT_EQ(test::SideFilesIn(folder), std::vector<std::string>{});
    }
    test::RemoveFile(source);
    test::RemoveFile(destination);
    test::RemoveFile(aside);
}

TEST(CopyFileBack, SamePathInOtherCaseTouchesNothing)
{
    const std::string folder = test::ScratchDirectory("CopyFileBackSamePath");
    const std::string path = folder + "\\Hosts.Tmp";
    test::WriteFileBytes(path, "kept");
    // Read-only, so that any attempt to write it would fail the call.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(
        CopyFileBack(path.c_str(), (folder + "\\HOSTS.tmp").c_str(), (folder + "\\ASIDE.TMP").c_str()).outcome,
        1);

    EXPECT_EQ(test::ReadFileBytes(path), "kept");
    EXPECT_EQ(test::SideFilesIn(folder), std::vector<std::string>{});
    test::RemoveFile(path);
}

TEST(CopyFileBack, DestinationThatCannotBeReplacedKeepsBothFiles)
{
    const std::string folder = test::ScratchDirectory("CopyFileBackImmutable");
    const std::string source = folder + "\\source.tmp";
    const std::string destination = folder + "\\target";
    const std::string aside = folder + "\\ASIDE.TMP";
    test::WriteFileBytes(source, "new");
    test::WriteFileBytes(destination, "old");
    {
        // Not even root can rename over, delete or write this file.
        test::ImmutableFile immutable(destination);
        if (!immutable.ok())
            GTEST_SKIP() << immutable.error();

        EXPECT_EQ(CopyFileBack(source.c_str(), destination.c_str(), aside.c_str()).outcome, 0);
    }
    EXPECT_EQ(test::ReadFileBytes(destination), "old");
    EXPECT_EQ(test::ReadFileBytes(source), "new");
    EXPECT_EQ(GetFileAttributesA(source.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(test::FileExists(aside));
    EXPECT_EQ(test::SideFilesIn(folder), std::vector<std::string>{});
    test::RemoveFile(source);
    test::RemoveFile(destination);
}

// The step at which the replacement is refused, as the library's own
// system calls see it. On Windows 95 the destination goes aside with one
// MoveFileA and the source takes its name with a second; on the NT family
// one MoveFileExA renames the source over the destination, so nothing
// is ever left aside there.
enum class Refusal {
    kNone,
    kSourceCannotMoveIn,            // the source keeps its name
    kSourceCannotMoveInNorBack,     // ... and the destination cannot be moved back (Windows 95)
};

// Answers the kernel calls of the library linked into this program so that
// the replacement is refused at `refusal`; the moves that are not refused
// are made for real.
void Refuse(test::KernelCalls& calls, Refusal refusal, const std::string& source)
{
    const auto& system = calls.system();
    // The second MoveFileA of the steps, and any that moves the source.
    calls.moveFile = [&system, refusal, source](LPCSTR from, LPCSTR to) -> BOOL {
        const bool movesSource = lstrcmpiA(from, source.c_str()) == 0;
        const bool movesBack = !movesSource && strstr(from, "ASIDE") != nullptr;
        if ((movesSource && refusal != Refusal::kNone) ||
            (movesBack && refusal == Refusal::kSourceCannotMoveInNorBack)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return system.moveFile(from, to);
    };
    calls.moveFileEx = [&system, refusal](LPCSTR from, LPCSTR to, DWORD flags) -> BOOL {
        if (refusal != Refusal::kNone) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return system.moveFileEx(from, to, flags);
    };
}

TEST(CopyFileBack, RefusedHalfWayTheDestinationIsBackOrAsideNeverGone)
{
    const std::string folder = test::ScratchDirectory("CopyFileBackHalfWay");
    const std::string source = folder + "\\source.tmp";
    const std::string destination = folder + "\\target";
    const std::string aside = folder + "\\ASIDE.TMP";
    const struct {
        const char* name;
        Refusal refusal;
        int result;
        DWORD code;
        std::optional<std::string> destination;  // after the call
        std::optional<std::string> aside;
    } kCases[] = {
        {"NothingRefused", Refusal::kNone, kCopiedBack, ERROR_SUCCESS, "new", kNoFile},
        {"SourceCannotMoveInSoTheDestinationStaysOrMovesBack", Refusal::kSourceCannotMoveIn, kNotCopiedBack,
         ERROR_ACCESS_DENIED, "old", kNoFile},
        // The one result that does not leave the destination in place: the
        // caller learns that its former file lies aside, to be put back.
        {"NeitherMoveSoTheDestinationStaysAside", Refusal::kSourceCannotMoveInNorBack,
         kDestinationAside, ERROR_ACCESS_DENIED, kNoFile, "old"},
    };
    const bool windows95 = IsWindows95Family();
    for (const auto& entry : kCases) {
        // The NT family's one rename never moves the destination aside.
        if (!windows95 && entry.refusal == Refusal::kSourceCannotMoveInNorBack)
            continue;
        SCOPED_TRACE(entry.name);
        test::RemoveFile(aside);
        test::RemoveFile(destination);
        test::WriteFileBytes(source, "new");
        test::WriteFileBytes(destination, "old");
        CopyBack result = {-2, 0};
        {
            test::KernelCalls calls(nullptr);
            ASSERT_TRUE(calls.ok());
            Refuse(calls, entry.refusal, source);
            // The clean-up after a refusal (the source's attributes put
            // back) leaves another code in the thread's slot: the reason
            // told is still the refusal's.
            const auto& system = calls.system();
            calls.setFileAttributes = [&system](LPCSTR path, DWORD attributes) -> BOOL {
                const BOOL set = system.setFileAttributes(path, attributes);
                SetLastError(ERROR_INVALID_HANDLE);
                return set;
            };
            result = CopyFileBack(source.c_str(), destination.c_str(), aside.c_str());
            EXPECT_EQ(calls.Count("ReplaceFileA"), 0);
            EXPECT_EQ(calls.Count("MoveFileExA"), windows95 ? 0 : 1);
        }
        EXPECT_EQ(result.outcome, entry.result);
        EXPECT_EQ(result.code, entry.code);
        EXPECT_EQ(BytesOf(destination), entry.destination);
        EXPECT_EQ(BytesOf(aside), entry.aside);
        // The source is the caller's only copy of its bytes until it has
        // taken the destination's name.
        EXPECT_EQ(BytesOf(source), result.outcome == kCopiedBack ? kNoFile : std::optional<std::string>("new"));
    }
    test::RemoveFile(source);
    test::RemoveFile(destination);
    test::RemoveFile(aside);
}

}  // namespace
}  // namespace netprep
