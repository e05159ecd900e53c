// A display for tests that open a real window: the X display named by
// $DISPLAY when its socket is there, else an Xvfb of the test's own on a
// display number Xvfb finds free (-displayfd), stopped when the helper goes.
// `ok()` is false when neither can be had; the test then skips:
//
//     QZTestDisplay display;
//     if (!display.ok()) GTEST_SKIP() << display.why();
//
// With a display, SDL is told to use X11 (set before SDL starts video).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class QZTestDisplay {
public:
    QZTestDisplay() {
        const char* given = std::getenv("DISPLAY");
        if (given && socketOf(given)) {
            display_ = given;
        } else if (!startXvfb()) {
            return;
        }
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    ~QZTestDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    QZTestDisplay(const QZTestDisplay&) = delete;
    QZTestDisplay& operator=(const QZTestDisplay&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

private:
    // ":N" or ":N.S" names the local socket /tmp/.X11-unix/XN.
    static bool socketOf(const std::string& name) {
        if (name.size() < 2 || name[0] != ':') return false;
        const std::string number = name.substr(1, name.find('.') == std::string::npos ? std::string::npos
                                                                                       : name.find('.') - 1);
        std::error_code ec;
        return std::filesystem::exists("/tmp/.X11-unix/X" + number, ec);
    }

    bool startXvfb() {
        int fds[2];
        if (pipe(fds) != 0) return fail("no pipe for Xvfb");
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]), close(fds[1]);
            return fail("cannot fork for Xvfb");
        }
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);  // no Xvfb
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return fail("Xvfb could not be started");
        display_ = ":" + number;
        return true;
    }

    bool fail(std::string why) {
        why_ = std::move(why);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return false;
    }

    std::string display_;
    std::string why_ = "no display";
    pid_t pid_ = -1;
};
