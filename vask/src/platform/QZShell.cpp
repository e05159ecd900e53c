/*
 * Opens web addresses, or Internet-shortcut files that hold one, with the desktop's default
 * handler. QZShellOpen first checks that the target is an http or https address with a host and
 * only plain address characters. If it is not, and the target is a regular file, it reads the
 * file's "URL=" line and checks that address the same way. Every accepted address is appended to
 * one process-wide ShellState. In record-only mode the address is only logged; otherwise xdg-open
 * is started detached. The recorded list grows until QZShellClearRecord empties it.
 */
#include "vask/platform/QZShell.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vask/core/QZLog.h"

namespace {

constexpr std::size_t kMaxAddress = 2048;
constexpr std::streamsize kMaxShortcutBytes = 64 * 1024;

struct ShellState {
    bool recordOnly = false;
    std::vector<std::string> opened;
};
ShellState& shell() {
    // Created on first use and never deleted. The environment variable is read only then, so later
    // changes to it have no effect, while QZShellSetRecordOnly can still override it.
    static ShellState* s = [] {
        auto* st = new ShellState;
        const char* env = std::getenv("QZ_SHELL_RECORD_ONLY");
        st->recordOnly = env && std::strcmp(env, "1") == 0;
        return st;
    }();
    return *s;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Characters an address may hold as it stands (percent-escapes included).
bool isAddressChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the string's terminating NUL when c is 0, so the NUL byte is excluded
    // explicitly. Spaces, quotes, '<' and '>' fall through to false.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != 0;
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// The text for a log line, control characters shown as '?'.
std::string printable(const std::string& s) {
    // Cut to 200 bytes so that a long target cannot flood the log.
    std::string out = s.substr(0, 200);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Starts "xdg-open <address>" detached: the child forks the opener and
// leaves at once, so no process is left to reap.
bool launch(const std::string& address) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    const pid_t child = fork();
    if (child < 0) {
        QZLog("QZShell: cannot start xdg-open: %@", std::strerror(errno));
        return false;
    }
    // The intermediate child exits right after forking the opener. The opener is then reparented,
    // so this process has only the child to reap. launch returns true once the first fork
    // succeeds, whatever the exec does.
    if (child == 0) {
        const pid_t opener = fork();
        if (opener == 0) {
            execvp(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    // Retries a wait that a signal interrupted, so the intermediate child is always reaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace

bool QZShellIsOpenableAddress(const std::string& address) {
    std::size_t hostStart;
    if (startsWithNoCase(address, "https://"))
        hostStart = 8;
    else if (startsWithNoCase(address, "http://"))
        hostStart = 7;
    else
        return false;
    if (address.size() > kMaxAddress || address.size() == hostStart) return false;
    // A host must follow the scheme.
    const char first = address[hostStart];
    if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':') return false;
    for (unsigned char c : address)
        if (!isAddressChar(c)) return false;
    return true;
}

std::string QZShellReadShortcut(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Reads at most 64 KiB. Resizing to gcount copes with a file that shrank between stat and
    // read.
    std::string text(static_cast<std::size_t>(std::min<std::streamsize>(st.st_size, kMaxShortcutBytes)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(pos, end - pos));
        if (startsWithNoCase(line, "url=")) return trim(line.substr(4));
        pos = end + 1;
    }
    return {};
}

bool QZShellOpen(const std::string& target) {
    std::string address = target;
    if (!QZShellIsOpenableAddress(address)) {
        // Not an address: perhaps an Internet-shortcut file.
        struct stat st {};
        // An embedded NUL would make c_str end early, so stat would look at a different path.
        if (target.empty() || target.find('\0') != std::string::npos || stat(target.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            QZLog("QZShell: refused to open %@ (not an http or https address, nor a shortcut file)", printable(target));
            return false;
        }
        address = QZShellReadShortcut(target);
        if (!QZShellIsOpenableAddress(address)) {
            QZLog("QZShell: refused to open shortcut %@ (its address %@ is not http or https)", printable(target),
                  printable(address));
            return false;
        }
    }
    ShellState& s = shell();
    // Recorded before launching, so an address whose launch fails is still listed.
    s.opened.push_back(address);
    if (s.recordOnly) {
        QZLog("QZShell: would open %@", address);
        return true;
    }
    return launch(address);
}

void QZShellSetRecordOnly(bool recordOnly) { shell().recordOnly = recordOnly; }
bool QZShellRecordOnly() { return shell().recordOnly; }
const std::vector<std::string>& QZShellOpenedAddresses() { return shell().opened; }
void QZShellClearRecord() { shell().opened.clear(); }
