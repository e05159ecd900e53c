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
