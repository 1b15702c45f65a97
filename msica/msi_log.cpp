/*
 * Formats log lines and sends them to the installer as informational messages. It also reads
 * properties into caller buffers and splits a deferred action's CustomActionData into fields
 * through SplitFields. LogCall and LogCallWith go through LogLine. LogCallW builds its own
 * five-field record so that Unicode arguments pass unconverted. ReadActionFields reports its
 * failures through LogLine, and StepResult consults FailureIgnored only when a step failed.
 */
#include "msica/msi_log.h"

#include "frame/bytes.h"
#include "frame/export_call.h"

#include <cstdarg>

namespace netprep {

void LogLine(MSIHANDLE install, const char* format, ...)
{
    char line[kMsiLogLineSize];
    // cch is the length of the prefix, so the caller's text is formatted straight after it in the
    // same buffer and the whole line stays within kMsiLogLineSize.
    size_t cch = FormatText(line, sizeof line, "netprepca: ");
    va_list arguments;
    va_start(arguments, format);
    FormatTextList(line + cch, sizeof line - cch, format, arguments);
    va_end(arguments);

    UniqueMsiHandle record(MsiCreateRecord(1));
    if (!record)
        return;
    // The template refers only to field 1, so the installer substitutes the line without
    // formatting its text again.
    MsiRecordSetStringA(record.get(), 0, "[1]");
    MsiRecordSetStringA(record.get(), 1, line);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

void LogCall(MSIHANDLE install, const char* action, const char* call, int result, DWORD code)
{
    char reason[256];
    DescribeErrorCode(code, reason, sizeof reason);
    LogLine(install, "%s: %s = %d, code %lu (%s)", action, call, result,
            static_cast<unsigned long>(code), reason);
}

void LogCallWith(MSIHANDLE install, const char* action, const char* exportName, const char* argument,
                 int result, DWORD code)
{
    char reason[256];
    DescribeErrorCode(code, reason, sizeof reason);
    LogLine(install, "%s: %s(\"%s\") = %d, code %lu (%s)", action, exportName, argument, result,
            static_cast<unsigned long>(code), reason);
}

void LogCallW(MSIHANDLE install, const char* action, const char* exportName,
              const wchar_t* first, const wchar_t* second, int result, DWORD code)
{
    char reason[256];
    DescribeErrorCode(code, reason, sizeof reason);
    char opening[kMsiLogLineSize];
    // The prefix is written here because this line does not pass through LogLine.
    FormatText(opening, sizeof opening, "netprepca: %s: %s(\"", action, exportName);
    char closing[kMsiLogLineSize];
    FormatText(closing, sizeof closing, "\") = %d, code %lu (%s)", result,
               static_cast<unsigned long>(code), reason);
    // The arguments are fields of their own, set in Unicode; the template
    // joins them to the rest of the line.
    UniqueMsiHandle record(MsiCreateRecord(5));
    if (!record)
        return;
    MsiRecordSetStringA(record.get(), 0, "[1][2][3][4][5]");
    MsiRecordSetStringA(record.get(), 1, opening);
    MsiRecordSetStringW(record.get(), 2, first != nullptr ? first : L"");
    // Field 3 is the literal separator between the two quoted arguments; a null argument becomes
    // an empty field.
    MsiRecordSetStringA(record.get(), 3, "\", \"");
    MsiRecordSetStringW(record.get(), 4, second != nullptr ? second : L"");
    MsiRecordSetStringA(record.get(), 5, closing);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

bool ReadPropertyW(MSIHANDLE install, const wchar_t* name, wchar_t* value, DWORD cchValue)
{
    // MsiGetPropertyW uses cch both to take the buffer size and to return a length, so a copy
    // keeps cchValue for the check below; a zero-sized buffer is never written.
    DWORD cch = cchValue;
    if (MsiGetPropertyW(install, name, value, &cch) == ERROR_SUCCESS)
        return true;
    if (cchValue > 0)
        value[0] = L'\0';
    return false;
}

bool ReadProperty(MSIHANDLE install, const char* name, char* value, DWORD cbValue)
{
    DWORD cch = cbValue;
    if (MsiGetPropertyA(install, name, value, &cch) == ERROR_SUCCESS)
        return true;
    if (cbValue > 0)
        value[0] = '\0';
    return false;
}

ActionData ReadActionFields(MSIHANDLE install, const char* action, const FieldSlot* slots,
                            size_t count)
{
    char data[kActionDataSize];
    DWORD cch = sizeof data;
    const UINT read = MsiGetPropertyA(install, "CustomActionData", data, &cch);
    // An empty but readable value is tested first because it means the immediate action scheduled
    // nothing, which is not an error.
    if (read == ERROR_SUCCESS && data[0] == '\0') {
        LogLine(install, "%s: nothing was scheduled; nothing done", action);
        return ActionData::kNone;
    }
    if (read != ERROR_SUCCESS) {
        // When the data does not fit, MsiGetPropertyA leaves in cch the length it needed, and this
        // line reports that length.
        LogLine(install, "%s: its data cannot be read (%lu characters, code %u); nothing done", action,
                static_cast<unsigned long>(cch), read);
        return ActionData::kMalformed;
    }
    switch (SplitFields(data, slots, count)) {
    case FieldsRead::kRead:
        // Once the data has been split, the buffer is wiped both when the fields are accepted and
        // when they are rejected below.
        SecureZeroMemory(data, sizeof data);
        return ActionData::kRead;
    case FieldsRead::kTooFew:
        LogLine(install, "%s: its data ends before its %lu fields; nothing done", action,
                static_cast<unsigned long>(count));
        break;
    case FieldsRead::kTooMany:
        LogLine(install, "%s: its data holds more than its %lu fields; nothing done", action,
                static_cast<unsigned long>(count));
        break;
    case FieldsRead::kTooLong:
        LogLine(install, "%s: a field of its data is too long; nothing done", action);
        break;
    }
    SecureZeroMemory(data, sizeof data);
    return ActionData::kMalformed;
}

bool FailureIgnored(const char* mode)
{
    static const char kIgnore[] = "ignore";
    // The loop also compares the terminator, so the match is whole and only ASCII case is ignored.
    // "Ignore" matches, "ignored" fails at 'd' against the terminator, and "ign" fails at its own
    // terminator, so no byte past a shorter string is read.
    for (size_t i = 0; i < sizeof kIgnore; ++i) {
        char c = mode[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kIgnore[i])
            return false;
    }
    return true;
}

UINT StepResult(bool succeeded, const char* failureMode)
{
    // Because || short-circuits, FailureIgnored is consulted only when the step failed.
    return succeeded || FailureIgnored(failureMode) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace netprep
