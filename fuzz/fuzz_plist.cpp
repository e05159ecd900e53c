// The property-list reader on any bytes; whatever it reads must write, read
// back equal, and write the same bytes again. The reading without shortcuts
// must read the same value, or fail with the same log line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_same_value.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {
std::string gLog;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view line) { gLog.append(line).push_back('\n'); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    gLog.clear();
    QZRef<QZObject> plain = QZPlistReadBytesPlainly(bytes);
    const std::string plainLog = gLog;
    gLog.clear();
    QZRef<QZObject> value = QZPlistReadBytes(bytes);
    if (gLog != plainLog || static_cast<bool>(plain) != static_cast<bool>(value)) std::abort();
    if (!value) return 0;
    if (!QZFuzzSameValue(value, plain)) std::abort();
    std::string written = QZPlistWriteBytes(value);
    if (written.empty()) std::abort();  // everything read can be written
    QZRef<QZObject> back = QZPlistReadBytes(written);
    if (!back || !QZFuzzSameValue(value, back)) std::abort();
    if (QZPlistWriteBytes(back) != written) std::abort();
    return 0;
}
