#include "frame/export_call.h"

#include "frame/bytes.h"
#include "frame/frame.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/wide_text.h"
#include "include/netprep.h"

#include <cstdarg>

namespace netprep {

namespace {

constexpr char kLogVariable[] = "NETPREP_LOG";
// A string argument is logged up to this many characters; the rest is
// marked as cut, so an over-long name still shows what it began with.
constexpr int kLoggedTextLength = 200;
constexpr size_t kReasonSize = 256;
constexpr size_t kMessageSize = 200;
constexpr size_t kLogLineSize = 1400;

bool g_unattended = false;

// Reparse points (symbolic links, junctions) came with Windows 2000. An
// older system has none to guard against, and is not asked to read a flag
// it did not know.
bool HasReparsePoints()
{
    const DWORD version = GetVersion();
    return (version & 0x80000000u) == 0 && LOBYTE(LOWORD(version)) >= 5;
}

// An installer writes the log with an administrator's rights, often where a
// user can write too (a temporary folder). Whoever plants a link at the
// log's path must not get the installer to create or append to a file of
// their choosing: the log is written only to a file that is no reparse
// point and has no other name (a hard link). A file that cannot be asked
// is not written either.
bool IsLogFileItself(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           information.nNumberOfLinks <= 1;
}

// Appends `line` to the log file. Nothing here may fail the call, so every
// failure is ignored. On the NT family the file is opened for appending
// only, which the system turns into one write at the end even while other
// processes write too; Windows 95 knows no such access and seeks instead.
// On the NT family a symbolic link is opened as itself, never followed, so
// that the check above sees it.
void AppendToLogFile(const char* path, const char* line, size_t cchLine)
{
    const bool windowsNt = !IsWindows95Family();
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (HasReparsePoints() ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    UniqueFile file(CreateFileA(path, windowsNt ? FILE_APPEND_DATA : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, flags,
                                nullptr));
    if (!file)
        return;
    if (windowsNt && !IsLogFileItself(file.get()))
        return;
    const bool appendOnly = windowsNt;
    if (!appendOnly)
        SetFilePointer(file.get(), 0, nullptr, FILE_END);
    DWORD cbWritten = 0;
    WriteFile(file.get(), line, static_cast<DWORD>(cchLine), &cbWritten, nullptr);
}

}  // namespace

void LogNote(const char* text)
{
    const DWORD error = GetLastError();
    char path[MAX_PATH];
    const DWORD cchPath = GetEnvironmentVariableA(kLogVariable, path, sizeof path);
    if (cchPath > 0 && cchPath < sizeof path) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char line[kLogLineSize];
        size_t cchLine = FormatText(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u netprep[%lu] %s\r\n",
                                    now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                    now.wMilliseconds, GetCurrentProcessId(), text);
        if (cchLine >= sizeof line) {
            cchLine = sizeof line - 1;
            line[cchLine - 2] = '\r';
            line[cchLine - 1] = '\n';
        }
        AppendToLogFile(path, line, cchLine);
    }
    SetLastError(error);
}

bool IsUnattended() { return g_unattended; }
void StoreUnattended(bool on) { g_unattended = on; }

void DescribeErrorCode(DWORD code, char* text, size_t cbText)
{
    DWORD cch = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, text, static_cast<DWORD>(cbText), nullptr);
    if (cch == 0 || cch >= cbText) {
        FormatText(text, cbText, "no system text");
        return;
    }
    // One line: the system's texts end with CR LF, and a few hold more lines.
    text[cch] = '\0';
    for (DWORD i = 0; i < cch; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    while (cch > 0 && text[cch - 1] == ' ')
        text[--cch] = '\0';
}

ExportCall::ExportCall(const char* exportName) : exportName_(exportName)
{
    // The whole cost of the log while NETPREP_LOG is unset. The lookup
    // sets a code of its own when the variable is missing; an export that
    // leaves the code its own calls set must not find that one.
    const DWORD codeBefore = GetLastError();
    const DWORD cchPath = GetEnvironmentVariableA(kLogVariable, logPath_, sizeof logPath_);
    logging_ = cchPath > 0 && cchPath < sizeof logPath_;
    arguments_[0] = '\0';
    note_[0] = '\0';
    SetLastError(codeBefore);
}

ExportCall::ExportCall(const char* exportName, const char* text) : ExportCall(exportName)
{
    Text(text);
}

ExportCall::ExportCall(const char* exportName, const char* first, const char* second)
    : ExportCall(exportName)
{
    Text(first).Text(second);
}

ExportCall::ExportCall(const char* exportName, const wchar_t* text) : ExportCall(exportName)
{
    Text(text);
}

ExportCall::ExportCall(const char* exportName, const wchar_t* first, const wchar_t* second)
    : ExportCall(exportName)
{
    Text(first).Text(second);
}

ExportCall::ExportCall(const char* exportName, HWND window) : ExportCall(exportName)
{
    AppendArgument("0x%zx", static_cast<size_t>(reinterpret_cast<UINT_PTR>(window)));
}

ExportCall::~ExportCall()
{
    if (logging_)
        WriteLogLine();
    // Last of all: the log's own calls must not change what the caller reads.
    SetLastError(code_);
}

void ExportCall::AppendArgument(const char* format, ...)
{
    if (!logging_)
        return;
    const size_t cchUsed = StringLength(arguments_);
    char* end = arguments_ + cchUsed;
    size_t cbLeft = sizeof arguments_ - cchUsed;
    if (cchUsed > 0) {
        FormatText(end, cbLeft, ", ");
        const size_t cchSeparator = StringLength(end);
        end += cchSeparator;
        cbLeft -= cchSeparator;
    }
    va_list arguments;
    va_start(arguments, format);
    FormatTextList(end, cbLeft, format, arguments);
    va_end(arguments);
    // One call, one line: a line end or other control character inside an
    // argument would split it or pass for another line.
    for (char* p = end; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20)
            *p = '?';
}

ExportCall& ExportCall::Text(const char* text)
{
    if (text == nullptr)
        AppendArgument("NULL");
    else if (StringLengthBounded(text, kLoggedTextLength + 1) > kLoggedTextLength)
        AppendArgument("\"%.*s\"... (cut)", kLoggedTextLength, text);
    else
        AppendArgument("\"%s\"", text);
    return *this;
}

ExportCall& ExportCall::Text(const wchar_t* text)
{
    if (!logging_)
        return *this;
    if (text == nullptr)
        return Text(static_cast<const char*>(nullptr));
    constexpr size_t cchMost = kLoggedTextLength;
    const size_t cch = WideStringLengthBounded(text, cchMost + 1);
    const int cchLogged = static_cast<int>(cch > cchMost ? cchMost : cch);
    // Up to four bytes a character, whatever the code page.
    char ansi[kLoggedTextLength * 4 + 1];
    const int cbAnsi = cchLogged > 0 ? WideCharToMultiByte(CP_ACP, 0, text, cchLogged, ansi,
                                                           sizeof ansi - 1, nullptr, nullptr)
                                     : 0;
    ansi[cbAnsi] = '\0';
    if (cch > cchMost)
        AppendArgument("\"%s\"... (cut)", ansi);
    else
        AppendArgument("\"%s\"", ansi);
    return *this;
}

ExportCall& ExportCall::Number(int number)
{
    AppendArgument("%d", number);
    return *this;
}

ExportCall& ExportCall::Buffer(const void* buffer)
{
    if (buffer == nullptr)
        AppendArgument("NULL");
    else
        AppendArgument("buffer 0x%zx", static_cast<size_t>(reinterpret_cast<UINT_PTR>(buffer)));
    return *this;
}

ExportCall& ExportCall::Setting(const char* name, const char* value)
{
    AppendArgument("%s=%s", name, value);
    return *this;
}

void ExportCall::Note(const char* format, ...)
{
    if (!logging_)
        return;
    va_list arguments;
    va_start(arguments, format);
    FormatTextList(note_, sizeof note_, format, arguments);
    va_end(arguments);
}

int ExportCall::Return(int result, DWORD code)
{
    result_ = result;
    code_ = code;
    return result;
}


void ExportCall::WriteLogLine() const
{
    char reason[kReasonSize];
    DescribeErrorCode(code_, reason, sizeof reason);
    char withheld[kMessageSize] = "";
    if (withheldMessage_ != 0 &&
        LoadStringA(ModuleHandle(), withheldMessage_, withheld, sizeof withheld) <= 0)
        withheld[0] = '\0';

    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[kLogLineSize];
    size_t cchLine = FormatText(
        line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u netprep[%lu] %s(%s) = %d, error %lu: %s%s%s%s%s%s%s\r\n",
        now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
        now.wMilliseconds, GetCurrentProcessId(), exportName_, arguments_, result_, code_, reason,
        withheld[0] != '\0' ? " [unattended, not shown: \"" : "", withheld,
        withheld[0] != '\0' ? "\"]" : "", note_[0] != '\0' ? " [" : "", note_,
        note_[0] != '\0' ? "]" : "");
    // A line that did not fit still ends as a line.
    if (cchLine >= sizeof line) {
        cchLine = sizeof line - 1;
        line[cchLine - 2] = '\r';
        line[cchLine - 1] = '\n';
    }
    AppendToLogFile(logPath_, line, cchLine);
    OutputDebugStringA(line);
}

}  // namespace netprep

// Switches unattended mode on (nonzero) or off (0) for the whole process.
// Returns the mode it replaced: 1 on, 0 off.
int NETPREP_API SetUnattendedMode(int on)
{
    netprep::ExportCall call("SetUnattendedMode");
    call.Number(on);
    const bool was = netprep::IsUnattended();
    netprep::StoreUnattended(on != 0);
    return call.Succeed(was ? 1 : 0);
}
