// What every export leaves behind besides its result: the thread's last-error
// code, which an installation script reads (NSIS ?e, Inno Setup's
// DLLGetLastError, GetLastError in C), and, when NETPREP_LOG names a file,
// one line of the support log.
#pragma once

#include "frame/format_text.h"

#include <windows.h>

namespace netprep {

// One export call, from its arguments to its result. Declared first in an
// export, so it is the last of the export's locals to go: by then every
// key, file and library the call opened is closed, and the code it sets is
// the one the caller finds.
class ExportCall {
public:
    explicit ExportCall(const char* exportName);
    ExportCall(const char* exportName, const char* text);
    ExportCall(const char* exportName, const char* first, const char* second);
    ExportCall(const char* exportName, const wchar_t* text);
    ExportCall(const char* exportName, const wchar_t* first, const wchar_t* second);
    ExportCall(const char* exportName, HWND window);
    ~ExportCall();
    ExportCall(const ExportCall&) = delete;
    ExportCall& operator=(const ExportCall&) = delete;

    // Argument lists of other shapes, for the log only.
    ExportCall& Text(const char* text);
    // A Unicode argument goes to the log in the ANSI code page, as the rest
    // of the line; a character the code page lacks shows as '?'.
    ExportCall& Text(const wchar_t* text);
    ExportCall& Number(int number);
    ExportCall& Buffer(const void* buffer);
    // A setting the call works under, as name=value.
    ExportCall& Setting(const char* name, const char* value);

    // The result and the code the caller finds; returns `result`.
    int Return(int result, DWORD code);
    int Succeed(int result) { return Return(result, ERROR_SUCCESS); }

    // A message that unattended mode kept off the screen; its text goes to
    // the log line in its place.
    void NoteWithheldMessage(UINT messageId) { withheldMessage_ = messageId; }
    // What the call met that its code alone does not tell (how long it
    // waited, and for what); goes to the end of the log line in brackets.
    void Note(const char* format, ...) NETPREP_FORMAT_CHECK(2, 3);

private:
    static constexpr size_t kArgumentsSize = 640;
    static constexpr size_t kNoteSize = 160;

    void AppendArgument(const char* format, ...) NETPREP_FORMAT_CHECK(2, 3);
    void WriteLogLine() const;

    const char* exportName_;
    int result_ = 0;
    DWORD code_ = ERROR_SUCCESS;
    UINT withheldMessage_ = 0;
    bool logging_ = false;
    char logPath_[MAX_PATH];
    char arguments_[kArgumentsSize];
    char note_[kNoteSize];
};

// One line of the support log, when NETPREP_LOG names a file, for what a
// call did that its result does not tell (a file kept under a new name).
// Changes no last-error code.
void LogNote(const char* text);

// Unattended mode, process-wide: no message box and no dialog is shown.
bool IsUnattended();
void StoreUnattended(bool on);

// The system's text for `code` on one line, without its line end, in
// `text` (cbText bytes); "no system text" where the system has none.
void DescribeErrorCode(DWORD code, char* text, size_t cbText);

}  // namespace netprep
