/*
 * Checks the active package's CustomAction table against a fixed list of expected actions. For
 * each row it compares the deferred, rollback and commit bits and, where the list requires it, the
 * HideTarget bit. One parameterized view is prepared once and executed again for each name. A
 * missing or mismatched row is logged and the loop goes on, so a single run reports every wrong
 * row before returning false.
 */
#include "msica/package_check.h"

#include "msica/msi_log.h"

namespace netprep {

namespace {

// The CustomAction table's type bits (msidefs.h names them, some only for
// later installer versions than the headers here assume).
constexpr int kInScript = 0x400;
constexpr int kRollback = 0x100;
constexpr int kCommit = 0x200;
constexpr int kHideTarget = 0x2000;
// Only these three bits decide an action's kind, so the other bits of a type never affect the kind
// check.
constexpr int kScriptBits = kInScript | kRollback | kCommit;

struct DeclaredAction {
    const char* name;
    int scriptBits;
    bool hidden;
    const char* kind;
};

// Rows marked hidden must also have kHideTarget set; the other rows are not checked for it.
constexpr DeclaredAction kDeclared[] = {
    {"NetprepHostsEdit", kInScript, false, "deferred"},
    {"NetprepHostsRollback", kInScript | kRollback, false,
     "rollback"},
    {"NetprepHostsCommit", kInScript | kCommit, false, "commit"},
    {"NetprepIspStore", kInScript, true, "deferred"},
    {"NetprepIspRollback", kInScript | kRollback, true,
     "rollback"},
};

constexpr const char* kFix =
    "wixl writes rollback and commit actions as immediate ones and drops HideTarget; run"
    " \"sh fix-action-types.sh <package>.msi\" from installers/msi after wixl (INSTALLERS.md,"
    " Windows Installer); the installation stops";

}  // namespace

bool PackageActionsAsDeclared(MSIHANDLE install, const char* action)
{
    UniqueMsiHandle database(MsiGetActiveDatabase(install));
    UniqueMsiHandle view;
    UINT code = database ? MsiDatabaseOpenViewA(database.get(),
                                                "SELECT `Type` FROM `CustomAction` WHERE `Action` = ?",
                                                view.put())
                         : ERROR_INVALID_HANDLE;
    if (code != ERROR_SUCCESS) {
        LogLine(install, "%s: this package's CustomAction table cannot be read (code %u); %s", action,
                code, "the installation stops");
        return false;
    }
    bool declared = true;
    for (const DeclaredAction& expected : kDeclared) {
        UniqueMsiHandle name(MsiCreateRecord(1));
        UniqueMsiHandle row;
        code = name ? MsiRecordSetStringA(name.get(), 1, expected.name) : ERROR_OUTOFMEMORY;
        if (code == ERROR_SUCCESS)
            code = MsiViewExecute(view.get(), name.get());
        if (code == ERROR_SUCCESS)
            code = MsiViewFetch(view.get(), row.put());
        // The view is closed after each fetch so that it can be executed again with the next name.
        MsiViewClose(view.get());
        if (code != ERROR_SUCCESS) {
            LogLine(install, "%s: this package has no %s action (code %u); include netprep.wxi whole;"
                    " the installation stops", action, expected.name, code);
            declared = false;
            continue;
        }
        // For example, a rollback action expects 0x500, so a type whose script bits are 0x400
        // alone masks to 0x400 and is reported. A hidden action is also reported when its type
        // lacks 0x2000.
        const int type = MsiRecordGetInteger(row.get(), 1);
        const bool kindRight = (type & kScriptBits) == expected.scriptBits;
        const bool hiddenRight = !expected.hidden || (type & kHideTarget) != 0;
        if (kindRight && hiddenRight)
            continue;
        LogLine(install, "%s: this package's %s is of type %d, not a %s action%s: %s", action,
                expected.name, type, expected.kind, expected.hidden ? " that keeps its data out of the log" : "",
                kFix);
        declared = false;
    }
    return declared;
}

}  // namespace netprep
