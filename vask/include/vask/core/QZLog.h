// Plain log lines. QZLog formats like QZFormat and writes one line to the
// log sink (standard error unless a test installs a capture).
//
// Two kinds of trouble are told apart. Bad content (a broken level file, a
// missing picture, a misspelt click string in a scene file) gets a plain
// line and the program goes on. An internal fault (a broken invariant, a
// registration refused, a call by name built in code that reaches nothing)
// is a bug: QZLogFault writes the line with the tag "[fault]" and tells the
// fault observer, which the test programs set to fail the running test.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZFormat.h"

void QZLogLine(std::string_view line);

template <class... Args>
void QZLog(std::string_view fmt, const Args&... args) {
    QZLogLine(QZFormat(fmt, args...));
}

// The tag that starts every fault line.
inline constexpr std::string_view QZFaultTag = "[fault] ";

void QZLogFaultLine(std::string_view line);

template <class... Args>
void QZLogFault(std::string_view fmt, const Args&... args) {
    QZLogFaultLine(QZFormat(fmt, args...));
}

// Told of every fault (after it is logged); none: nobody. Returns the old one.
using QZFaultObserver = std::function<void(std::string_view line)>;
QZFaultObserver QZSetFaultObserver(QZFaultObserver observer);
// Faults so far in this process, and the first lines of them (those logged
// before an observer was set, at start-up, are found here).
std::size_t QZFaultCount();
const std::vector<std::string>& QZEarlyFaults();

// Takes the faults of its lifetime instead of the observer (a test that
// provokes one on purpose), and their log lines.
class QZFaultCapture {
public:
    QZFaultCapture();
    ~QZFaultCapture();
    std::size_t count() const { return lines_.size(); }
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view s) const;

private:
    std::vector<std::string> lines_;
    QZFaultObserver old_;
};

// Replaces the sink (none restores standard error); returns the old one.
using QZLogSink = std::function<void(std::string_view)>;
QZLogSink QZSetLogSink(QZLogSink sink);

// Collects log lines while alive (for tests).
class QZLogCapture {
public:
    QZLogCapture();
    ~QZLogCapture();
    const std::string& text() const { return text_; }
    bool contains(std::string_view s) const { return text_.find(s) != std::string::npos; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    QZLogSink old_;
};
