// What every custom action shares: the installer's log, its properties and
// the fields of a deferred action's data.
#pragma once

#include "frame/format_text.h"
#include "frame/handles.h"
#include "msica/action_fields.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

namespace netprep {

// Longest line the actions write to the installer's log, terminator
// included; a longer one is cut.
constexpr size_t kMsiLogLineSize = 1024;

// Room for any action's CustomActionData: the hosts actions' four fields
// and the account's, whose longest field is an entry name of 256 characters.
constexpr DWORD kActionDataSize = 2048;

// Writes one informational line, "netprepca: " and the formatted text, to
// the installer's log. The text goes in as a field's value, never as the
// record's template, so brackets in a name are written as they stand.
void LogLine(MSIHANDLE install, const char* format, ...) NETPREP_FORMAT_CHECK(2, 3);

// "<action>: <call> = <result>, code <code> (<system text>)".
void LogCall(MSIHANDLE install, const char* action, const char* call, int result, DWORD code);

// As LogCall, for a call with one text argument:
// "<action>: <exportName>("<argument>") = <result>, code <code> (<text>)".
void LogCallWith(MSIHANDLE install, const char* action, const char* exportName, const char* argument,
                 int result, DWORD code);

// As LogCall, for a call of a Unicode export with two text arguments:
// "<action>: <exportName>("<first>", "<second>") = ...". The arguments go
// to the log as Unicode, every character as it stands.
void LogCallW(MSIHANDLE install, const char* action, const char* exportName,
              const wchar_t* first, const wchar_t* second, int result, DWORD code);

// Reads a property into `value` (cbValue bytes). False, with an empty
// value, when it does not fit or cannot be read; a property that is not
// set reads as "".
bool ReadProperty(MSIHANDLE install, const char* name, char* value, DWORD cbValue);

// As ReadProperty, in Unicode: a path or a name may hold any character,
// whatever the system's ANSI code page. `cchValue` counts characters.
bool ReadPropertyW(MSIHANDLE install, const wchar_t* name, wchar_t* value, DWORD cchValue);

// Closes an installer handle (a record, a view, the active database) on
// every path out of an action.
inline void CloseMsiHandle(MSIHANDLE handle) { MsiCloseHandle(handle); }
template <typename T>
struct ZeroIsInvalid {
    static T Invalid() { return 0; }
};
using UniqueMsiHandle = UniqueResource<MSIHANDLE, CloseMsiHandle, ZeroIsInvalid<MSIHANDLE>>;

enum class ActionData {
    kRead,
    kNone,       // its immediate action scheduled nothing: do nothing, succeed
    kMalformed,  // not the data its immediate action writes: logged
};

// Reads a deferred, rollback or commit action's CustomActionData and splits
// it into exactly `count` fields. Data that does not fit, or that holds
// more or fewer fields, is malformed; the reason is logged.
ActionData ReadActionFields(MSIHANDLE install, const char* action, const FieldSlot* slots,
                            size_t count);

// How an author wants a failed step taken: "ignore" lets the installation
// go on (the failure is logged); anything else, "fail" included, ends it.
bool FailureIgnored(const char* mode);

// The result of a step: ERROR_SUCCESS when it did what was asked or its
// failure is to be ignored, ERROR_INSTALL_FAILURE otherwise.
UINT StepResult(bool succeeded, const char* failureMode);

}  // namespace netprep
