/*
 * netprep.dll: set-up functions for installation scripts.
 *
 * Every export is a plain cdecl function exported under its undecorated
 * name. Strings are 8-bit ANSI, zero-terminated. Every export returns a
 * 32-bit signed integer; none shows a window except ConfigureISP.
 *
 * Unicode twins. The exports whose text can hold a user's characters (a
 * path under the user's profile, a registry name, a folder window's title)
 * have a twin with a W after the name that takes zero-terminated UTF-16
 * strings (WCHAR): GetVersionFromVersionFileW, NewerVersionInstalledW,
 * RegDBDeleteValueW, IsControlPanelOpenW and CloseControlPanelW, at
 * ordinals 23 to 27. Each answers by its ANSI twin's rules, with the same
 * results and codes. Use them from a Unicode installer: an ANSI string turns
 * every character outside the system's code page into '?', so a path such
 * as C:\Users\<a Japanese name>\version.txt never reaches the ANSI export.
 * On the Windows NT family the twins use the system's Unicode functions. On
 * Windows 95, which has none that work, they convert each string to the
 * ANSI code page, and a string that does not convert exactly (a character
 * the code page lacks, or one it would only replace with a look-alike) is
 * refused with ERROR_NO_UNICODE_TRANSLATION (1113) rather than passed on
 * altered: RegDBDeleteValueW still answers 1, the four others 0. Host
 * names, the ISP account and the support log stay ANSI.
 *
 * When a call fails. Every export leaves the thread's last-error code (read
 * it with GetLastError right after the call): ERROR_SUCCESS when it did what
 * was asked or gave a true answer, and otherwise the Win32 code that says
 * why. "Codes:" beside each export lists them; a code given as "the
 * system's" or "the registry's" is whatever that call reported (for example
 * ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3, ERROR_ACCESS_DENIED 5,
 * ERROR_SHARING_VIOLATION 32, ERROR_INVALID_NAME 123). The codes add to the
 * results; every result means what it always meant.
 *
 * Support log. When the environment variable NETPREP_LOG names a file, each
 * call appends one line to it: local time, process id, export, arguments,
 * result, code and the system's text for the code. The same line goes to
 * OutputDebugStringA. No password is ever written there. A log that cannot
 * be written is skipped; it never changes a result or a code.
 */
#ifndef NETPREP_H
#define NETPREP_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NETPREP_API __cdecl

/* ---- ISP dial-up account ------------------------------------------------ */

/* Records the dial-up entry and ISP account under
 * HKLM\SOFTWARE\Quillmere\Internet Netmeld\PhoneBookEntries\0000, taken from
 * %windir%\NmSetup.ini or, when that names no entry, from the ISP properties
 * dialog owned by `window`.
 * 1: the account was confirmed and stored (or the registry refused it and the
 *    user was told); 0: nothing stored (no Dial-Up Networking or a failed
 *    entry enumeration, a password with a space, a control character or a
 *    code of 128 or above, the user cancelled, or, on the dialog path only,
 *    `window` no longer exists); -1: the dialog could not be shown.
 * With an entry named in NmSetup.ini no dialog opens and `window` does not
 * matter: the account is stored and the result is 1 even when the window no
 * longer exists.
 * In unattended mode (SetUnattendedMode) no box and no dialog is shown: each
 * case that would show a box answers 0, and so does a NmSetup.ini that names
 * no entry.
 * Codes:
 *   1  ERROR_SUCCESS            stored
 *   1  the registry's code      the store failed (the user was told)
 *   0  the loader's code        no Dial-Up Networking (ERROR_MOD_NOT_FOUND 126;
 *                               Windows 95's loader: ERROR_DLL_NOT_FOUND 1157)
 *   0  ERROR_PROC_NOT_FOUND     no entry enumeration (127)
 *   0  the enumeration's code   the enumeration failed (the dial-up library's
 *                               603 for 16 entries or more)
 *   0  ERROR_INVALID_PASSWORD   a password the stored form cannot hold (86)
 *   0  ERROR_CANCELLED          the user cancelled the dialog (1223)
 *   0  ERROR_INVALID_WINDOW_HANDLE  the dialog's owner no longer exists (1400)
 *  -1  the system's code        the dialog could not be shown
 * Unattended mode only:
 *   0  the registry's code      the store failed
 *   0  ERROR_NOT_FOUND          NmSetup.ini names no entry (1168) */
int NETPREP_API ConfigureISP(HWND window);

/* 0: at least one Dial-Up Networking entry exists; 1: Dial-Up Networking is
 * not installed; 2: it has no entry enumeration; 3: no entry (or the
 * enumeration failed).
 * Codes: 0 and 3 with no entry, ERROR_SUCCESS; 1, the loader's code
 * (ERROR_MOD_NOT_FOUND 126, or ERROR_DLL_NOT_FOUND 1157 from Windows 95's
 * loader); 2, ERROR_PROC_NOT_FOUND (127); 3 when the
 * enumeration failed, its own code (the dial-up library's 603 for 16
 * entries or more). */
int NETPREP_API PhoneBookExists(void);

/* ---- Hosts file ---------------------------------------------------------- */

/* The last-error code of the four hosts exports, set after everything they
 * opened is closed:
 * - ERROR_SUCCESS with 1, with RemoveHostName's and RemoveOldHostName's 0
 *   when no loopback line mentioned the name, and with CheckValidHostname's
 *   0 for a numeric address;
 * - ERROR_INVALID_NAME: a refused name;
 * - ERROR_BUFFER_OVERFLOW: a name, given or default, over the length taken;
 * - the code of GetComputerNameA when the default name cannot be read;
 * - WAIT_TIMEOUT: another edit held the hosts file for more than 30 s;
 * - ERROR_FILE_NOT_FOUND: no hosts file to remove from;
 * - ERROR_INVALID_DATA: the hosts file is UTF-16 text (it begins FF FE or
 *   FE FF), which the editing exports leave as it is;
 * - ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION: another program held
 *   the hosts file (or the temporary or aside file) open or locked for more
 *   than 10 s; a shorter hold is waited out, the edit made again from the
 *   start with growing pauses;
 * - ERROR_ACCESS_DENIED: the hosts file is read-only or not replaceable by
 *   this account (never waited for);
 * - ERROR_DISK_FULL: the rewrite did not fit;
 * - otherwise the code of the system call that failed (a read, a rename,
 *   the lock's mutex). */

/* Puts "127.0.0.1<TAB>name" at the top of the hosts file (and
 * "::1<TAB>name" after it under NETPREP_HOST_IPV6_LOOPBACK) and takes out
 * the loopback lines that mentioned the name, in one rewrite, or in none
 * when the file holds exactly that already. A null or empty
 * name means the machine's default host name (on Windows 95 with the TCP/IP
 * domain).
 * Refused names, for all three editing exports: any byte below 0x20 (line
 * feed, carriage return, tab, 0x1A, ...), the byte 0x7F, and a name of
 * blanks alone. A blank or "#" inside a name is taken as it is: the line
 * then maps two names, or ends in a comment.
 * 1: the hosts file now starts with the line, and no other loopback line
 *    mentions the name;
 * 0: the hosts file is byte for byte as it was: a name over 500 characters
 *    or a refused one, a default name that cannot be formed, a hosts file
 *    that exists but cannot be read or replaced or is UTF-16 text, or
 *    another edit of the hosts file that went on for more than 30 s.
 * Hosts file edits take turns across every process on the machine, so two
 * installers may call these exports at the same time. The hosts file is
 * never left half written. A UTF-8 mark (EF BB BF) stays its first three
 * bytes, before the inserted line. A 0x1A in it ends the text that is
 * edited; the 0x1A and every byte after it are kept unchanged after the
 * rewritten lines.
 * An edit that is ended half way (End Task, a power cut) may leave the
 * hosts file renamed to HOSTSOLD.TMP beside it, or that file beside the
 * rewritten hosts file; the next edit of any kind puts the former file back
 * (the ended edit never answered 1) or deletes it once the hosts file is
 * shown to be its rewrite, and keeps it as hstXXXX.tmp otherwise. */
int NETPREP_API InsertHostName(const char *hostName);

/* Removes every loopback line that mentions the name (case-insensitive
 * substring, unless SetHostNameRules asked for whole names). A null or
 * empty name means the default host name.
 * 1: lines were removed and the hosts file replaced;
 * 0: no line mentioned the name (the file is not written at all), or the
 *    hosts file is byte for byte as it was: a name over 511 characters or a
 *    refused one (see InsertHostName), a default name that cannot be
 *    formed, a hosts file that is missing, cannot be read or replaced, or
 *    is UTF-16 text, or another edit of the hosts file that went on for
 *    more than 30 s. */
int NETPREP_API RemoveHostName(const char *hostName);

/* As RemoveHostName; a null or empty name means the bare computer name. */
int NETPREP_API RemoveOldHostName(const char *hostName);

/* 1: the text is a name InsertHostName takes and not a numeric Internet
 * address (a host name; also "255.255.255.255"); null and "" give 1 on
 * every system, since they stand for the default host name.
 * 0: it is a numeric address, or a name the editing exports refuse (a byte
 * below 0x20 or 0x7F, blanks alone, over 500 characters). */
int NETPREP_API CheckValidHostname(const char *text);

/* The rules of the four hosts exports, for the whole process, as bits:
 * - NETPREP_HOST_WHOLE_NAMES: a loopback line mentions the name only when
 *   the name stands in it as whole host-name fields, in any letter case.
 *   The fields are the runs of text between blanks and tabs after the
 *   address, up to the first "#", which ends a field and begins the
 *   comment. "127.0.0.1 server2", "127.0.0.1 gw # server" and
 *   "127.0.0.1server" then do not mention "server". A name of several
 *   words ("gw gw.lan") must stand as that many fields in a row, with any
 *   blanks or tabs between them. A name with "#" is refused
 *   (ERROR_INVALID_NAME): no field can hold it.
 * - NETPREP_HOST_IPV6_LOOPBACK: InsertHostName also writes "::1<TAB>name"
 *   as the second line, in the same rewrite, and a line whose first field
 *   is "::1" counts as a loopback line for all three editing exports.
 * Without a bit, the default rules hold: the name anywhere in a line
 * that begins "127.0.0.1", and "::1" lines are like any other.
 * Returns the rules it replaced (0 to 3). -1 with ERROR_INVALID_PARAMETER:
 * `flags` holds a bit this release does not know; the rules stay as they
 * were. Exported at ordinal 28. */
#define NETPREP_HOST_WHOLE_NAMES 0x1
#define NETPREP_HOST_IPV6_LOOPBACK 0x2
int NETPREP_API SetHostNameRules(int flags);

/* ---- Network probes ------------------------------------------------------ */

/* 1: TCP/IP is bound to more adapters than the dial-up ones; 0: otherwise.
 * Codes: 1, and 0 from bindings that were read, ERROR_SUCCESS; 0 when
 * TCP/IP's registry keys or its bind list cannot be read, the registry's
 * code (ERROR_FILE_NOT_FOUND 2: no TCP/IP; ERROR_ACCESS_DENIED 5: the key
 * cannot be opened for writing; ERROR_MORE_DATA 234: a bind list over 254
 * bytes). */
int NETPREP_API IpLoaded(void);

/* 2: the WSOCK32.DLL that loads is the system's own; 0: it is another;
 * 1: none loads.
 * Codes: 2, ERROR_SUCCESS; 0, ERROR_PROC_NOT_FOUND (127: it lacks an export
 * of the system's own); 1, the loader's code (ERROR_MOD_NOT_FOUND 126). */
int NETPREP_API VerifyMicrosoftWinsock(void);

/* ---- Companion programs -------------------------------------------------- */

/* 1: the window is there; 0: it is not. A null windowTitle matches any
 * Explorer folder window.
 * Codes: ERROR_SUCCESS for both answers. */
int NETPREP_API IsRunningIPM95(void);
int NETPREP_API IsRunningINM95(void);
int NETPREP_API IsControlPanelOpen(const char *windowTitle);
/* Unicode twin of IsControlPanelOpen (ordinal 25). Windows 95: 0 and
 * ERROR_NO_UNICODE_TRANSLATION (1113) for a title the ANSI code page cannot
 * spell. */
int NETPREP_API IsControlPanelOpenW(const WCHAR *windowTitle);

/* 1: the window was found and asked to close (whether or not it closed);
 * 0: no such window. Only the first matching window is asked. StopIPM95
 * posts the request and returns at once; the others wait, without a
 * time-out, until the program has handled it (it may ask its user first).
 * Codes: 1, ERROR_SUCCESS; 0, ERROR_INVALID_WINDOW_HANDLE (1400). */
int NETPREP_API StopIPM95(void);
int NETPREP_API StopINM95(void);
int NETPREP_API StopINMSwitch(void);
int NETPREP_API StopINMClient95(void);
int NETPREP_API CloseControlPanel(const char *windowTitle);
/* Unicode twin of CloseControlPanel (ordinal 23). Windows 95: 0 and
 * ERROR_NO_UNICODE_TRANSLATION (1113) for a title the ANSI code page cannot
 * spell. */
int NETPREP_API CloseControlPanelW(const WCHAR *windowTitle);

/* The client program's reply to the running-applications query, unchanged;
 * 0 when the client program is not running.
 * Codes: a reply, ERROR_SUCCESS (also a reply of 0); not running,
 * ERROR_INVALID_WINDOW_HANDLE (1400). */
int NETPREP_API IsINMClientRunningApps(void);

/* Asks the taskbar icon window to close; always 1.
 * Codes: ERROR_SUCCESS when it was there and asked, ERROR_INVALID_WINDOW_HANDLE
 * (1400) when it was not there. */
int NETPREP_API CloseToolTrayIcon(void);

/* ---- Versions ------------------------------------------------------------ */

/* Copies the version string (the version file's first line without its line
 * end, at most 511 characters) into `destination` (512 bytes).
 * 1: copied; 0: the file cannot be opened or holds no character, is a
 * device or a pipe rather than a disk file (nothing is read from "CON"), or
 * an argument is null (destination untouched).
 * Codes: 1, ERROR_SUCCESS; 0 when the file cannot be opened or read, the
 * system's code (ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3,
 * ERROR_ACCESS_DENIED 5, ERROR_SHARING_VIOLATION 32, ERROR_INVALID_NAME
 * 123); 0 for a file that holds no character, a device or a pipe,
 * ERROR_BAD_FORMAT (11); 0 for a null argument, ERROR_INVALID_PARAMETER
 * (87). */
int NETPREP_API GetVersionFromVersionFile(char *destination, const char *versionFilePath);

/* Unicode twin of GetVersionFromVersionFile (ordinal 24): `destination`
 * holds 512 WCHARs and receives the same version string as the ANSI code
 * page reads the file's bytes (at most 511 characters and a terminator).
 * Results and codes as the ANSI twin; on Windows 95 also 0 and
 * ERROR_NO_UNICODE_TRANSLATION (1113) for a path the ANSI code page cannot
 * spell. */
int NETPREP_API GetVersionFromVersionFileW(WCHAR *destination, const WCHAR *versionFilePath);

/* 1: the version in HKLM\SOFTWARE\Quillmere\Setup, value `valueName` (null or
 * "" for the unnamed value), sorts after the version file's, byte by byte as
 * signed characters; 0: it does not, or either cannot be read, or the path
 * is null, or the value name is over 16,383 characters, or the version file
 * is a device or a pipe.
 * Codes: 1, and 0 from two versions compared or an empty installed version,
 * ERROR_SUCCESS; 0 when the set-up key or the value cannot be read, the
 * registry's code (ERROR_FILE_NOT_FOUND 2: no such key or value;
 * ERROR_MORE_DATA 234: a value over 512 bytes); a value name over 16,383
 * characters, ERROR_FILENAME_EXCED_RANGE (206); the version file as for
 * GetVersionFromVersionFile; a null path, ERROR_INVALID_PARAMETER (87). */
int NETPREP_API NewerVersionInstalled(const char *valueName, const char *versionFilePath);

/* Unicode twin of NewerVersionInstalled (ordinal 26). The installed value
 * is read and compared exactly as the ANSI twin reads and compares it (a
 * string value in the ANSI code page, at most 512 bytes), so both give the
 * same answer for the same value and file. Results and codes as the ANSI
 * twin (16,383 characters is the name's limit here too); on Windows 95 also
 * 0 and ERROR_NO_UNICODE_TRANSLATION (1113) for a value name or path the
 * ANSI code page cannot spell, found as the twin would reach it: the path
 * only once an installed version was read. */
int NETPREP_API NewerVersionInstalledW(const WCHAR *valueName, const WCHAR *versionFilePath);

/* ---- Registry ------------------------------------------------------------ */

/* Deletes one value under HKEY_LOCAL_MACHINE\keyPath. Always 1; a null
 * argument, a path over 255 characters or a value name over 16,383
 * characters deletes nothing.
 * Codes, the only news this export gives: ERROR_SUCCESS, deleted; the
 * registry's code when the key cannot be opened or the value not deleted
 * (ERROR_FILE_NOT_FOUND 2: no such key or value; ERROR_ACCESS_DENIED 5);
 * ERROR_FILENAME_EXCED_RANGE (206), a path over 255 or a value name over
 * 16,383 characters; ERROR_INVALID_PARAMETER (87), a null argument. */
int NETPREP_API RegDBDeleteValue(const char *keyPath, const char *valueName);

/* Unicode twin of RegDBDeleteValue (ordinal 27). Always 1, codes as the
 * ANSI twin (255 and 16,383 characters are the limits here too); on
 * Windows 95 also ERROR_NO_UNICODE_TRANSLATION (1113) for a path or value
 * name the ANSI code page cannot spell, and nothing is deleted. There the
 * converted path must also fit 255 bytes. */
int NETPREP_API RegDBDeleteValueW(const WCHAR *keyPath, const WCHAR *valueName);

/* ---- Unattended mode ----------------------------------------------------- */

/* Switches the whole process to unattended mode (`on` nonzero) or back
 * (0). In unattended mode no export shows a message box or a dialog: where
 * one would have been shown, the export answers 0 and leaves its code, and
 * the support log names the message that was not shown. Interactive mode,
 * the default, shows them as ever. Returns the mode it replaced (1 on,
 * 0 off). Exported at ordinal 22. Code: ERROR_SUCCESS. */
int NETPREP_API SetUnattendedMode(int on);

#ifdef __cplusplus
}
#endif

#endif /* NETPREP_H */
