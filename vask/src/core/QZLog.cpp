/*
 * Sends log lines to a replaceable sink, or to stderr with a newline when none is set. Fault lines
 * are also tagged, counted and passed to an optional fault observer. Until an observer is set, the
 * first 64 fault lines are kept. The capture classes install their handler when built and restore
 * the previous one when destroyed, so nested captures must end in reverse order.
 */
#include "vask/core/QZLog.h"

#include <cstdio>

namespace {
QZLogSink& sink() {
    static QZLogSink s;
    return s;
}
}  // namespace

void QZLogLine(std::string_view line) {
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

namespace {
QZFaultObserver& faultObserver() {
    static QZFaultObserver o;
    return o;
}
std::size_t& faultCount() {
    static std::size_t n = 0;
    return n;
}
std::vector<std::string>& earlyFaults() {
    static std::vector<std::string> lines;
    return lines;
}
constexpr std::size_t kEarlyFaultsKept = 64;
}  // namespace

void QZLogFaultLine(std::string_view line) {
    std::string tagged(QZFaultTag);
    tagged += line;
    QZLogLine(tagged);
    ++faultCount();
    if (faultObserver()) {
        // Calling a copy lets the observer replace or clear the installed one without destroying
        // the function that is running.
        QZFaultObserver o = faultObserver();  // it may replace itself
        o(tagged);
    } else if (earlyFaults().size() < kEarlyFaultsKept) {
        earlyFaults().push_back(tagged);
    }
}

QZFaultObserver QZSetFaultObserver(QZFaultObserver observer) {
    QZFaultObserver old = std::move(faultObserver());
    faultObserver() = std::move(observer);
    return old;
}

std::size_t QZFaultCount() { return faultCount(); }
const std::vector<std::string>& QZEarlyFaults() { return earlyFaults(); }

QZFaultCapture::QZFaultCapture() {
    // The lambda holds this, so the capture must outlive every fault logged while it is installed.
    old_ = QZSetFaultObserver([this](std::string_view line) { lines_.emplace_back(line); });
}

QZFaultCapture::~QZFaultCapture() { QZSetFaultObserver(std::move(old_)); }

bool QZFaultCapture::contains(std::string_view s) const {
    for (const std::string& l : lines_)
        if (l.find(s) != std::string::npos) return true;
    return false;
}

QZLogSink QZSetLogSink(QZLogSink s) {
    QZLogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

QZLogCapture::QZLogCapture() {
    old_ = QZSetLogSink([this](std::string_view line) {
        text_.append(line);
        text_.push_back('\n');
    });
}

QZLogCapture::~QZLogCapture() { QZSetLogSink(std::move(old_)); }
