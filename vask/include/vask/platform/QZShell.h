// Opening a web address with the desktop's browser.
//
// Only an http or https address is opened. A target that names a file is
// read as an Internet shortcut ("website.url": a "URL=" line) and its address
// is opened under the same rule. The address is handed to "xdg-open" as its
// one argument, started directly (never through a shell). Anything else
// (other schemes, relative paths, addresses with blanks, quotes or control
// characters, shortcuts pointing elsewhere) is logged and refused.
//
// Every address opened is recorded; in record-only mode (tests, or the
// environment variable QZ_SHELL_RECORD_ONLY=1) nothing is started.
#pragma once

#include <string>
#include <vector>

// Opens the target; true when an address was accepted (and started, unless
// recording only). Callers that follow the platform's "result ignored" rule
// may drop the answer.
bool QZShellOpen(const std::string& target);

// Is this text an http or https address the shell may open?
bool QZShellIsOpenableAddress(const std::string& address);
// The address of an Internet-shortcut file's "URL=" line ("" when none).
std::string QZShellReadShortcut(const std::string& path);

void QZShellSetRecordOnly(bool recordOnly);
bool QZShellRecordOnly();
// The addresses accepted so far, oldest first.
const std::vector<std::string>& QZShellOpenedAddresses();
void QZShellClearRecord();
