// The rollback rule of the hosts actions, on its own: which lines an edit
// changed, how they are undone in a hosts file that others wrote to since,
// and which step a rollback takes from what it finds.
#include "msica/hosts_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netprep {
namespace {

// Sizes the buffer with UndoRecordSize, writes the undo record of the edit from before to after,
// and returns just the cb bytes written. A result of 0 fails the test. The cases pass true for
// insertedLines, which converts to 1, or 2 for the two-line insertion.
std::string Record(const std::string& before, const std::string& after, int insertedLines)
{
    std::vector<char> record(UndoRecordSize(before.size(), after.size()));
    const size_t cb = WriteUndoRecord(before.data(), before.size(), after.data(), after.size(),
                                      insertedLines, record.data(), record.size());
    EXPECT_NE(cb, 0u);
    return std::string(record.data(), cb);
}

// The output buffer is sized by UndoOutputSize from the current file and the record. out gets
// exactly the cb bytes the call reports, which the cases expect to be empty for kNothingToDo and
// kCannotTell.
UndoResult Undo(const std::string& current, const std::string& record, std::string* out)
{
    std::vector<char> buffer(UndoOutputSize(current.size(), record.size()));
    size_t cb = 0;
    const UndoResult result =
        UndoEditLines(current.data(), current.size(), record.data(), record.size(), buffer.data(), &cb);
    out->assign(buffer.data(), cb);
    return result;
}

struct UndoCase {
    const char* name;
    std::string before;
    std::string after;  // as the edit left the hosts file
    int insertedLines;
    std::string current;  // as the rollback finds it
    UndoResult expected;
    std::string undone;
};

TEST(UndoEditLines, UndoesThisEditAndKeepsEveryLineOthersWrote)
{
    // seed, the file before the edit, uses LF. Every expected output uses CR LF, lines put back
    // from before included.
    const std::string seed = "# hosts\n127.0.0.1 localhost\n10.0.0.7 intranet\n";
    // This is what a one-line insertion leaves: its line first, then seed's three lines rewritten
    // with CR LF.
    const std::string inserted = "127.0.0.1\tapp\r\n# hosts\r\n127.0.0.1 localhost\r\n10.0.0.7 intranet\r\n";
    // An insertion with an IPv6 loopback line puts two lines first.
    const std::string insertedTwo = "127.0.0.1\tapp\r\n::1\tapp\r\n# hosts\r\n127.0.0.1 localhost\r\n"
                                    "10.0.0.7 intranet\r\n";
    const UndoCase cases[] = {
        {"AppendedLineSurvivesTheInsertedLineGoes", seed, inserted, true,
         inserted + "192.168.7.7 printer.lan\r\n", UndoResult::kUndone,
         "# hosts\r\n127.0.0.1 localhost\r\n10.0.0.7 intranet\r\n192.168.7.7 printer.lan\r\n"},
        {"LinesTheInsertReplacedComeBackFirst", "127.0.0.1 app-old app\n# hosts\n",
         "127.0.0.1\tapp\r\n# hosts\r\n", true, "127.0.0.1\tapp\r\n# hosts\r\n10.1.1.1 other\r\n",
         UndoResult::kUndone, "127.0.0.1 app-old app\r\n# hosts\r\n10.1.1.1 other\r\n"},
        {"InsertedLineMovedByAnotherEditIsStillTakenOut", seed, inserted, true,
         "127.0.0.1\tother\r\n127.0.0.1\tapp\r\n# hosts\r\n", UndoResult::kUndone,
         "127.0.0.1\tother\r\n# hosts\r\n"},
        {"OnlyTheFirstCopyOfTheLineIsTakenOut", seed, inserted, true,
         "127.0.0.1\tapp\r\n127.0.0.1\tapp\r\n", UndoResult::kUndone, "127.0.0.1\tapp\r\n"},
        {"RemovedLinesOfAnUninstallComeBack", "# hosts\n127.0.0.1\tapp\n10.0.0.7 intranet\n",
         "# hosts\r\n10.0.0.7 intranet\r\n", false, "# hosts\r\n10.0.0.7 intranet\r\n10.9.9.9 new\r\n",
         UndoResult::kUndone, "127.0.0.1\tapp\r\n# hosts\r\n10.0.0.7 intranet\r\n10.9.9.9 new\r\n"},
        {"LastLineWithoutLineEnd", "# a\n127.0.0.1 app", "# a\r\n", false, "# a\r\nx",
         UndoResult::kUndone, "127.0.0.1 app\r\n# a\r\nx"},
        {"SomeoneRemovedTheInsertedLineAlready", seed, inserted, true, "# hosts\r\n",
         UndoResult::kNothingToDo, ""},
        {"RemoveThatFoundNothingLeavesNothingToUndo", seed, "# hosts\r\n127.0.0.1 localhost\r\n10.0.0.7 intranet\r\n",
         false, "# changed\r\n", UndoResult::kNothingToDo, ""},
        {"AnAfterLineTheBeforeLacksCannotBeTold", seed, "# hosts\r\n127.0.0.1 elsewhere\r\n", false,
         "# changed\r\n", UndoResult::kCannotTell, ""},
        // Another edit took the IPv4 line out and added a line like the IPv6 one.
        {"BothInsertedLinesGoWhereverTheyStand", "::1 app\n" + seed, insertedTwo, 2,
         "# first\r\n" + insertedTwo.substr(15) + "::1\tapp\r\n", UndoResult::kUndone,
         "::1 app\r\n# first\r\n# hosts\r\n127.0.0.1 localhost\r\n10.0.0.7 intranet\r\n::1\tapp\r\n"},
        {"BytesAfterTheEndMarkStayAsTheyAre", "# a\n127.0.0.1 app\n\x1a tail", "# a\r\n\x1a tail", false,
         "# a\r\n\x1a tail\n# more", UndoResult::kUndone, "127.0.0.1 app\r\n# a\r\n\x1a tail\n# more"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // Each case builds the record from before and after, then undoes it against current, which
        // may differ from after.
        EXPECT_EQ(Undo(c.current, Record(c.before, c.after, c.insertedLines), &out), c.expected);
        EXPECT_EQ(out, c.undone);
    }
}

TEST(UndoEditLines, RefusesWhatIsNotARecord)
{
    std::string out;
    // An empty record cannot be read, so nothing is decided and no output is expected.
    EXPECT_EQ(Undo("# hosts\r\n", "", &out), UndoResult::kCannotTell);
    // Text that WriteUndoRecord did not write is refused as well.
    EXPECT_EQ(Undo("# hosts\r\n", "netprep-undo 1\n12 34\nk\n", &out), UndoResult::kCannotTell);
    std::string record = Record("a\n", "127.0.0.1\tapp\r\na\r\n", true);
    // Bytes appended to an otherwise whole record make the entire record unreadable.
    record += "junk\n";
    EXPECT_EQ(Undo("127.0.0.1\tapp\r\na\r\n", record, &out), UndoResult::kCannotTell);
    // Cut short: the fingerprint line is incomplete.
    EXPECT_EQ(Undo("a", record.substr(0, 20), &out), UndoResult::kCannotTell);
}

TEST(UndoRecord, FingerprintIsOfTheHostsFileAsTheEditLeftIt)
{
    const std::string after = "127.0.0.1\tapp\r\n# hosts\r\n";
    const std::string record = Record("# hosts\n", after, true);
    HostsFingerprint read;
    ASSERT_TRUE(ReadUndoFingerprint(record.data(), record.size(), &read));
    HostsFingerprint same;
    StartFingerprint(&same);
    // Fed in two pieces, split at byte 10, the fingerprint must equal the one read from the
    // record.
    AddToFingerprint(&same, after.data(), 10);
    AddToFingerprint(&same, after.data() + 10, after.size() - 10);
    EXPECT_TRUE(SameFingerprint(read, same)) << "pieces hash as the whole";
    // One extra byte, one changed letter and the empty text must each give a different
    // fingerprint.
    for (const std::string& other : {after + "x", std::string("127.0.0.1\tapq\r\n# hosts\r\n"), std::string()}) {
        HostsFingerprint changed;
        StartFingerprint(&changed);
        AddToFingerprint(&changed, other.data(), other.size());
        EXPECT_FALSE(SameFingerprint(read, changed)) << other;
    }
    // This 15-byte text is no record that WriteUndoRecord writes, so no fingerprint is read from
    // it.
    EXPECT_FALSE(ReadUndoFingerprint("netprep-undo 2\n", 15, &read));
}

TEST(DecideRollback, RestoresWholeOnlyWhatTheEditLeftUntouched)
{
    struct Case {
        const char* name;
        bool recorded;
        SnapshotKind snapshot;
        bool exists;
        bool unchanged;
        RollbackStep expected;
    };
    // An unrecorded edit changes nothing. A copy is restored, or a file the edit created is
    // removed, only while the hosts file is unchanged. Otherwise the lines are undone, except that
    // a file now gone is left gone: kHostsFileGone when a copy exists, kNothing when the edit had
    // created it.
    const Case cases[] = {
        {"EditNeverRecordedChangesNothing", false, SnapshotKind::kCopy, true, true, RollbackStep::kNothing},
        {"EditFailedOnAReadOnlyFile", false, SnapshotKind::kNone, true, false, RollbackStep::kNothing},
        {"UnchangedRestoresTheCopy", true, SnapshotKind::kCopy, true, true, RollbackStep::kRestoreCopy},
        {"ChangedUndoesLines", true, SnapshotKind::kCopy, true, false, RollbackStep::kUndoLines},
        {"CreatedAndUnchangedIsRemoved", true, SnapshotKind::kNoHostsFile, true, true,
         RollbackStep::kRemoveHostsFile},
        {"CreatedThenWrittenByOthersKeepsTheirLines", true, SnapshotKind::kNoHostsFile, true, false,
         RollbackStep::kUndoLines},
        {"CreatedThenRemovedByOthers", true, SnapshotKind::kNoHostsFile, false, false, RollbackStep::kNothing},
        {"RemovedByOthersStaysRemoved", true, SnapshotKind::kCopy, false, false, RollbackStep::kHostsFileGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideRollback(c.recorded, c.snapshot, c.exists, c.unchanged), c.expected);
    }
}

}  // namespace
}  // namespace netprep
