// What every custom action shares: the installer's log, its properties and
// the fields of a deferred action's data.
#pragma once

#include "frame/format_text.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

namespace netprep {

// Longest line the actions write to the installer's log, terminator
// included; a longer one is cut.
constexpr size_t kMsiLogLineSize = 1024;

// Writes one informational line, "netprepca: " and the formatted text, to
// the installer's log. The text goes in as a field's value, never as the
// record's template, so brackets in a name are written as they stand.
void LogLine(MSIHANDLE install, const char* format, ...) NETPREP_FORMAT_CHECK(2, 3);

// "<action>: <call> = <result>, code <code> (<system text>)".
void LogCall(MSIHANDLE install, const char* action, const char* call, int result, DWORD code);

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

// A deferred action's data is fields joined by a tab: a field never holds a
// byte below 0x20, which no name the library takes contains either.
constexpr char kFieldSeparator = '\t';

// Whether `text` can be a field: no byte below 0x20.
bool IsFieldText(const char* text);

// Reads a deferred, rollback or commit action's CustomActionData into
// `data`. False when there is none: its immediate action scheduled
// nothing (a step that is not wanted, or refused and ignored), and the
// action must do nothing and succeed. A text that does not fit reads as
// "", as none.
bool ReadActionData(MSIHANDLE install, const char* action, char* data, DWORD cbData);

// Copies the field at *cursor into `field` (cbField bytes) and moves the
// cursor past its separator. False when the field does not fit.
bool NextField(const char** cursor, char* field, size_t cbField);

// How an author wants a failed step taken: "ignore" lets the installation
// go on (the failure is logged); anything else, "fail" included, ends it.
bool FailureIgnored(const char* mode);

// The result of a step: ERROR_SUCCESS when it did what was asked or its
// failure is to be ignored, ERROR_INSTALL_FAILURE otherwise.
UINT StepResult(bool succeeded, const char* failureMode);

}  // namespace netprep
