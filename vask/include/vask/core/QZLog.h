// Plain log lines. QZLog formats like QZFormat and writes one line to the
// log sink (standard error unless a test installs a capture).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vask/core/QZFormat.h"

void QZLogLine(std::string_view line);

template <class... Args>
void QZLog(std::string_view fmt, const Args&... args) {
    QZLogLine(QZFormat(fmt, args...));
}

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
