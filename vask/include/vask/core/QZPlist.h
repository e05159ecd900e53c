// XML property lists: dict, array, string, integer, real, true, false, data,
// date. Reading never crashes and never reads out of bounds: malformed or
// oversized input is a log line and yields nothing. Writing is deterministic
// (the same value gives the same bytes; dictionaries in key order) and, to a
// file, atomic (a temporary file renamed into place).
#pragma once

#include <string>
#include <string_view>

#include "vask/core/QZObject.h"

class QZObject;

// Largest input the reader accepts, in bytes.
constexpr std::size_t QZPlistMaxBytes = 64u << 20;
// Deepest nesting of arrays and dictionaries the reader accepts and the
// writer writes (the root container is depth 1). Deeper input, or a
// container that holds itself, fails instead of recursing without end.
constexpr int QZPlistMaxDepth = 256;

// The root value of the property list in the bytes, or none (logged).
// Arrays and dictionaries read are QZArray / QZDictionary, editable all the
// way down. Text that is not valid UTF-8 or holds characters XML 1.0 cannot
// reads with U+FFFD in their place (logged).
QZRef<QZObject> QZPlistReadBytes(std::string_view bytes);
// The same reading without the shortcuts QZPlistReadBytes takes for the
// common forms of a file: the reference it is tested against.
QZRef<QZObject> QZPlistReadBytesPlainly(std::string_view bytes);
// The root value of the property list in the file, or none (missing files are
// logged too).
QZRef<QZObject> QZPlistReadFile(const std::string& path);

// The XML text of the value (UTF-8, with the usual header and doctype).
// Empty (with a log line) when the value cannot be written: none, an object
// that is not a property-list value, nesting deeper than QZPlistMaxDepth, or
// a date outside the years 0000 to 9999. Text that is not valid UTF-8 or
// holds characters XML 1.0 cannot (control characters other than tab and
// line breaks) is written with U+FFFD in their place, and logged.
std::string QZPlistWriteBytes(const QZObject* root);
// Writes atomically; false (with a log line) when the file could not be written.
bool QZPlistWriteFile(const std::string& path, const QZObject* root);
