// XML property lists: dict, array, string, integer, real, true, false, data,
// date. Reading never crashes and never reads out of bounds: malformed or
// oversized input is a log line and yields nothing. Writing is deterministic
// (the same value gives the same bytes; dictionaries in key order) and, to a
// file, atomic (a temporary file renamed into place).
#pragma once

#include <string>
#include <string_view>

#include "vask/QZObject.h"

class QZObject;

// Largest input the reader accepts, in bytes.
constexpr std::size_t QZPlistMaxBytes = 64u << 20;

// The root value of the property list in the bytes, or none.
QZRef<QZObject> QZPlistReadBytes(std::string_view bytes);
// The root value of the property list in the file, or none (missing files are
// logged too).
QZRef<QZObject> QZPlistReadFile(const std::string& path);

// The XML text of the value (UTF-8, with the usual header and doctype).
std::string QZPlistWriteBytes(const QZObject* root);
// Writes atomically; false (with a log line) when the file could not be written.
bool QZPlistWriteFile(const std::string& path, const QZObject* root);
