/*
 * Appends analytics events as one JSON object per line to a log file in the user storage
 * directory. lineForEvent builds the text; appendJSON walks strings, numbers, arrays and
 * dictionaries recursively and writes any other object as its description string.
 * logEventWithParameters creates the directory, appends the line and logs when writing fails.
 */
#include "vask/services/QZAnalytics.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "vask/core/QZLog.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZAnalytics, QZObject)
QZ_CLASS_OP(QZAnalytics, "logEvent:", logEvent)

namespace {
void appendJSONString(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Nesting deeper than 32 levels is written as null, which bounds the recursion on deep or cyclic
// containers.
void appendJSON(std::string& out, const QZObject* v, int depth) {
    if (depth > 32) {
        out += "null";
        return;
    }
    if (auto* s = dynamic_cast<const QZString*>(v)) {
        appendJSONString(out, s->str());
    } else if (auto* n = dynamic_cast<const QZNumber*>(v)) {
        // Numbers are checked in this order: boolean, integer, non-finite (written as null, since
        // JSON has no NaN or infinity), then to_chars in its shortest round-trip form, so 0.1
        // prints as 0.1.
        if (n->isBool()) {
            out += n->boolValue() ? "true" : "false";
        } else if (n->isInteger()) {
            out += std::to_string(n->int64Value());
        } else if (!std::isfinite(n->doubleValue())) {
            out += "null";
        } else {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, n->doubleValue());
            out.append(buf, r.ptr);
        }
    } else if (auto* a = dynamic_cast<const QZArray*>(v)) {
        out += '[';
        for (std::size_t i = 0; i < a->count(); ++i) {
            if (i) out += ',';
            appendJSON(out, a->objectAtIndex(i), depth + 1);
        }
        out += ']';
    } else if (auto* d = dynamic_cast<const QZDictionary*>(v)) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : d->entries()) {
            if (!first) out += ',';
            first = false;
            appendJSONString(out, key);
            out += ':';
            appendJSON(out, value.get(), depth + 1);
        }
        out += '}';
    } else if (v) {
        appendJSONString(out, v->description());
    } else {
        out += "null";
    }
}
}  // namespace

std::string QZAnalytics::logPath() { return QZUserManager::storageDirectory() + "/" + kLogFile; }

// For example, the name "start" with no parameters gives {"event":"start","parameters":{}}.
std::string QZAnalytics::lineForEvent(const std::string& name, const QZDictionary* parameters) {
    std::string line = "{\"event\":";
    appendJSONString(line, name);
    line += ",\"parameters\":";
    if (parameters)
        appendJSON(line, parameters, 0);
    else
        line += "{}";
    line += '}';
    return line;
}

void QZAnalytics::logEvent(const std::string& name) { logEventWithParameters(name, nullptr); }

void QZAnalytics::logEventWithParameters(const std::string& name, const QZDictionary* parameters) {
    std::string line = lineForEvent(name, parameters) + "\n";
    std::string path = logPath();
    std::error_code ec;
    // A failure here is ignored; if the directory is still missing, opening the file fails and is
    // logged below.
    std::filesystem::create_directories(QZUserManager::storageDirectory(), ec);
    // Append mode keeps earlier lines, and binary mode writes the newline byte without
    // translation.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out) QZLog("QZAnalytics: event %@ could not be written to %@", name, path);
}
