#include "vask/core/QZPlist.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vask/core/QZBase64.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZValue.h"

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isXmlBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isBlankText(std::string_view s) { return trimmed(s).empty(); }

// Length of the valid UTF-8 sequence at s[i] of a character XML 1.0 can
// hold, or 0 when there is none.
std::size_t xmlCharLength(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    // U+FFFE and U+FFFF are not XML characters either.
    if (len == 3 && c == 0xEF && b(i + 1) == 0xBF && b(i + 2) >= 0xBE) return 0;
    return len;
}

// Length of the leading run of ASCII characters XML 1.0 can hold (all but
// the control characters other than tab and line breaks), eight at a time.
std::size_t asciiXmlPrefix(std::string_view s) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t v;
        std::memcpy(&v, s.data() + i, 8);
        // No byte with the high bit, and none below 0x20.
        if ((v & kHigh) || ((v - 0x20 * kOnes) & kHigh)) break;
    }
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) break;
        ++i;
    }
    return i;
}

bool isPlainAsciiByte(unsigned char c) {
    return c < 0x80 && c != '&' && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
}

// True when every byte of s is an ASCII character XML 1.0 can hold and none
// is "&": such text reads exactly as it stands. Sixteen bytes at a time
// where the processor has the instructions for it.
bool isPlainAsciiText(std::string_view s) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&');
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        // As signed bytes, those from 0x80 up are below 0x20 as well.
        if (!_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, amp)))) continue;
        for (std::size_t k = i; k < i + 16; ++k)  // tab and line breaks are plain too
            if (!isPlainAsciiByte(static_cast<unsigned char>(s[k]))) return false;
    }
#endif
    for (; i < s.size(); ++i)
        if (!isPlainAsciiByte(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Replaces every byte that does not start a character XML 1.0 can hold
// (invalid UTF-8, control characters other than tab and line breaks,
// U+FFFE, U+FFFF) by U+FFFD. True when something was replaced.
bool makeXmlText(std::string& s) {
    std::size_t i = asciiXmlPrefix(s);
    while (i < s.size()) {
        std::size_t n = xmlCharLength(s, i);
        if (n == 0) break;
        i += n;
    }
    if (i == s.size()) return false;
    std::string out(s, 0, i);
    while (i < s.size()) {
        std::size_t n = xmlCharLength(s, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    s = std::move(out);
    return true;
}

// Appends the UTF-8 form of a code point; a code point that is not a
// character (zero, a surrogate, beyond U+10FFFF) appends a zero byte, which
// makeXmlText turns into U+FFFD like any other character XML cannot hold.
void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out += '\0';
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the character reference ("&#13;", "&#x263A;") at s[i], its code
// point in cp; 0 when there is none. Numbers too large for any character
// give a code point beyond U+10FFFF.
std::size_t characterReference(std::string_view s, std::size_t i, uint32_t& cp) {
    if (s.substr(i, 2) != "&#") return 0;
    std::size_t k = i + 2;
    bool hex = k < s.size() && s[k] == 'x';
    if (hex) ++k;
    std::size_t digits = k;
    uint64_t v = 0;
    for (; k < s.size(); ++k) {
        char c = s[k];
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
        if (d < 0) break;
        v = std::min<uint64_t>(v * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
    }
    if (k == digits || k >= s.size() || s[k] != ';') return 0;
    cp = static_cast<uint32_t>(v);
    return k + 1 - i;
}

// Character data as the parser hands it over (line breaks already
// normalised) with the predefined entities and character references
// decoded. A reference to a character XML cannot hold, "&#0;" included,
// decodes to a byte that makeXmlText replaces, so it can never end the text
// early. Anything else that starts with "&" is kept as it stands.
// Appended to out.
void appendDecodedReferences(std::string_view raw, std::string& out) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out.reserve(out.size() + raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) amp = raw.size();
        out.append(raw, i, amp - i);
        i = amp;
        if (i == raw.size()) break;
        uint32_t cp = 0;
        if (std::size_t n = characterReference(raw, i, cp)) {
            appendCodePoint(out, cp);
            i += n;
            continue;
        }
        std::size_t n = 0;
        for (const auto& [name, c] : kEntities) {
            if (raw.substr(i, name.size()) == name) {
                out += c;
                n = name.size();
                break;
            }
        }
        if (n == 0) {
            out += '&';
            n = 1;
        }
        i += n;
    }
}

std::string decodeReferences(std::string_view raw) {
    std::string out;
    appendDecodedReferences(raw, out);
    return out;
}

// ---- reading ------------------------------------------------------------------

// Character data that is blank once its references are decoded (text
// without any reads as it stands).
bool isBlankPcdata(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return isBlankText(raw);
    return isBlankText(decodeReferences(raw));
}

// True when the element name is the given one (without measuring it first).
bool isName(const char* name, std::string_view expected) {
    for (char c : expected)
        if (*name++ != c) return false;
    return *name == '\0';
}

// True when, from the first element on, the text holds a comment, a CDATA
// section, a processing instruction or a doctype (anything that starts with
// "<!" or "<?"), or holds no element at all. Without them, every element's
// content is elements and character data, so blank character data can be
// left out of the parse where it has a sibling: blanks between elements are
// only ever checked for being blank, and the text of a leaf with no element
// inside is its only child, which the parse keeps even when blank.
bool hasMarkupBesideElements(std::string_view s) {
    std::size_t from = s.find('<');
    while (from != std::string_view::npos && (from + 1 == s.size() || s[from + 1] == '!' || s[from + 1] == '?'))
        from = s.find('<', from + 1);
    if (from == std::string_view::npos) return true;
    for (char mark : {'!', '?'})
        for (std::size_t i = s.find(mark, from); i != std::string_view::npos; i = s.find(mark, i + 1))
            if (s[i - 1] == '<') return true;
    return false;
}

class Reader {
public:
    // shortcuts: plain text of a leaf is taken as it stands (the same
    // reading, without its steps).
    explicit Reader(bool shortcuts) : shortcuts_(shortcuts) {}

    // The first failure, for the log line.
    std::string error;
    bool replacedText = false;

    QZRef<QZObject> value(pugi::xml_node node, int depth) {
        const char* tag = node.name();
        if (isName(tag, "dict")) return dict(node, depth + 1);
        if (isName(tag, "array")) return array(node, depth + 1);
        const bool yes = isName(tag, "true");
        if (yes || isName(tag, "false")) {
            std::string text;
            if (!textOf(node, text)) return nullptr;
            if (!isBlankText(text)) return fail("text inside <" + std::string(tag) + ">");
            return QZBool(yes);
        }
        std::string text;
        if (isName(tag, "string")) {
            if (!textOf(node, text)) return nullptr;
            return QZStr(std::move(text));
        }
        if (isName(tag, "integer")) return textOf(node, text) ? integer(trimmed(text)) : nullptr;
        if (isName(tag, "real")) return textOf(node, text) ? real(trimmed(text)) : nullptr;
        if (isName(tag, "data")) {
            if (!textOf(node, text)) return nullptr;
            std::vector<uint8_t> bytes;
            if (!QZBase64Decode(text, bytes)) return fail("<data> that is not Base64");
            return QZMake<QZData>(std::move(bytes));
        }
        if (isName(tag, "date")) {
            if (!textOf(node, text)) return nullptr;
            std::string_view t = trimmed(text);
            int64_t seconds = 0;
            // The round trip rejects days a month does not have.
            if (!QZDate::parseIso8601(t, seconds) || QZDate(seconds).iso8601() != t)
                return fail("<date> that is not YYYY-MM-DDTHH:MM:SSZ: \"" + std::string(t.substr(0, 40)) + "\"");
            return QZMake<QZDate>(seconds);
        }
        return fail("unknown element <" + std::string(std::string_view(tag).substr(0, 40)) + ">");
    }

    // The single value element among the children of a <plist>.
    bool onlyChild(pugi::xml_node parent, pugi::xml_node& out) {
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type != pugi::node_element) {
                if (!blankBetween(child, type, parent.name())) return false;
                continue;
            }
            if (out) {
                fail("more than one value in <plist>");
                return false;
            }
            out = child;
        }
        if (!out) fail("no value in <plist>");
        return static_cast<bool>(out);
    }

private:
    bool shortcuts_;

    std::nullptr_t fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return nullptr;
    }

    // Between the elements of a container only blanks may stand: false
    // (failed) for any other text. child is not an element.
    bool blankBetween(pugi::xml_node child, pugi::xml_node_type type, std::string_view container) {
        if ((type == pugi::node_cdata && !isBlankText(child.value())) ||
            (type == pugi::node_pcdata && !isBlankPcdata(child.value()))) {
            fail("text inside <" + std::string(container) + ">");
            return false;
        }
        return true;
    }

    // The text of a leaf element (character data and CDATA sections).
    bool textOf(pugi::xml_node node, std::string& out) {
        pugi::xml_node first = node.first_child();
        if (shortcuts_ && first.type() == pugi::node_pcdata && !first.next_sibling()) {
            std::string_view raw = first.value();
            if (isPlainAsciiText(raw)) {
                out.assign(raw);
                return true;
            }
        }
        out.clear();
        for (pugi::xml_node child = first; child; child = child.next_sibling()) {
            auto type = child.type();
            if (type == pugi::node_pcdata) {
                appendDecodedReferences(child.value(), out);
            } else if (type == pugi::node_cdata) {
                out += child.value();
            } else if (type == pugi::node_element) {
                fail("element inside <" + std::string(node.name()) + ">");
                return false;
            }
        }
        if (makeXmlText(out)) replacedText = true;
        return true;
    }

    QZRef<QZObject> integer(std::string_view t) {
        bool negative = false;
        std::string_view digits = t;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty()) return fail("<integer> without digits");
        uint64_t v = 0;
        // Signed 64-bit: up to 2^63 - 1, down to -2^63.
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        for (char c : digits) {
            if (c < '0' || c > '9') return fail("<integer> that is not a decimal number");
            unsigned d = static_cast<unsigned>(c - '0');
            if (v > (limit - d) / 10) return fail("<integer> out of the signed 64-bit range");
            v = v * 10 + d;
        }
        int64_t i = negative ? (v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v))
                             : static_cast<int64_t>(v);
        return QZNum(i);
    }

    QZRef<QZObject> real(std::string_view t) {
        std::string_view s = t;
        if (!s.empty() && s[0] == '+') {  // from_chars takes no plus sign
            s.remove_prefix(1);
            if (!s.empty() && (s[0] == '+' || s[0] == '-')) return fail("<real> that is not a number");
        }
        double d = 0.0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) return fail("<real> out of range");
        if (ec != std::errc() || end != s.data() + s.size()) return fail("<real> that is not a number");
        return QZNumD(d);
    }

    QZRef<QZObject> array(pugi::xml_node node, int depth) {
        if (depth > QZPlistMaxDepth) return fail("containers nested too deep");
        auto out = QZArray::array();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type != pugi::node_element) {
                if (!blankBetween(child, type, "array")) return nullptr;
                continue;
            }
            QZRef<QZObject> v = value(child, depth);
            if (!v) return nullptr;
            out->addObject(v);
        }
        return out;
    }

    QZRef<QZObject> dict(pugi::xml_node node, int depth) {
        if (depth > QZPlistMaxDepth) return fail("containers nested too deep");
        auto out = QZDictionary::dictionary();
        std::string key;
        bool haveKey = false;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type != pugi::node_element) {
                if (!blankBetween(child, type, "dict")) return nullptr;
                continue;
            }
            if (!haveKey) {
                if (!isName(child.name(), "key")) return fail("<dict> entry without a <key>");
                if (!textOf(child, key)) return nullptr;
                // Keys written in order are new without a search.
                const QZDictionary::Map& held = out->entries();
                if (!held.empty() && !(held.rbegin()->first < key) && out->hasKey(key))
                    return fail("key \"" + key.substr(0, 40) + "\" twice in a <dict>");
                haveKey = true;
                continue;
            }
            QZRef<QZObject> v = value(child, depth);
            if (!v) return nullptr;
            out->setObjectForKey(v, key);
            haveKey = false;
        }
        if (haveKey) return fail("<key> without a value");
        return out;
    }
};

// writable: the same bytes, which the parser then changes in place instead
// of parsing a copy; none when they are not ours to change.
//
// A text that does not parse is told of as a parse of a copy that keeps
// every blank tells of it (leaving blanks out, or parsing in place, can make
// the parser name another fault): the bytes are parsed again that way, or,
// when they were parsed in place, *parseAgain is set and nothing is logged,
// for the caller to read them anew and hand them over as not writable.
QZRef<QZObject> readBytes(std::string_view bytes, char* writable, std::string_view source, bool shortcuts,
                          bool* parseAgain = nullptr) {
    auto bad = [&](std::string_view why) -> QZRef<QZObject> {
        QZLog("Cannot read the property list %@: %@", source, why);
        return nullptr;
    };
    if (bytes.size() > QZPlistMaxBytes) return bad("too large");
    if (bytes.find('\0') != std::string_view::npos) return bad("a zero byte in the text");
    pugi::xml_document doc;
    // References are decoded here, not by the parser, which would end the
    // text at "&#0;". As a fragment the parser keeps the text outside the
    // root element, so that it can be refused. Blank character data is kept
    // (a leaf's text may be blanks beside a CDATA section or a comment)
    // unless the text holds nothing but elements and character data.
    const bool leaveOutBlanks = shortcuts && !hasMarkupBesideElements(bytes);
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment |
                             (leaveOutBlanks ? pugi::parse_ws_pcdata_single : pugi::parse_ws_pcdata);
    pugi::xml_parse_result res =
        writable ? doc.load_buffer_inplace(writable, bytes.size(), options, pugi::encoding_utf8)
                 : doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
    if (!res && writable && parseAgain) {
        *parseAgain = true;
        return nullptr;
    }
    if (!res && leaveOutBlanks) return readBytes(bytes, nullptr, source, false);
    if (!res) return bad(QZFormat("%@ at byte %li", res.description(), static_cast<long>(res.offset)));
    Reader reader(shortcuts);
    pugi::xml_node plist;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_element) {
            if (plist) return bad("more than one root element");
            plist = child;
        } else if ((type == pugi::node_pcdata || type == pugi::node_cdata) && !isBlankText(child.value())) {
            return bad("text outside the root element");
        }
    }
    if (!plist || std::string_view(plist.name()) != "plist") return bad("the root element is not <plist>");
    pugi::xml_node root;
    QZRef<QZObject> value;
    if (reader.onlyChild(plist, root)) value = reader.value(root, 0);
    if (!value) return bad(reader.error);
    if (reader.replacedText)
        QZLog("The property list %@ holds characters that are not UTF-8 text; they read as U+FFFD", source);
    return value;
}

// ---- writing ------------------------------------------------------------------

class Writer {
public:
    std::string out;
    std::string error;
    bool replacedText = false;

    bool value(const QZObject* v, int depth) {
        if (auto* s = dynamic_cast<const QZString*>(v)) return leaf("string", s->str());
        if (auto* n = dynamic_cast<const QZNumber*>(v)) {
            if (n->isBool()) {
                line(n->boolValue() ? "<true/>" : "<false/>");
                return true;
            }
            if (n->isInteger()) return leaf("integer", std::to_string(n->int64Value()));
            char buf[64];
            // Shortest text that reads back as the same double.
            auto res = std::to_chars(buf, buf + sizeof buf, n->doubleValue());
            return leaf("real", std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
        }
        if (auto* d = dynamic_cast<const QZData*>(v)) return leaf("data", QZBase64Encode(d->bytes()));
        if (auto* d = dynamic_cast<const QZDate*>(v)) {
            std::string text = d->iso8601();
            int64_t back = 0;
            if (!QZDate::parseIso8601(text, back) || back != d->secondsSince1970())
                return fail("a date outside the years 0000 to 9999");
            return leaf("date", text);
        }
        if (auto* a = dynamic_cast<const QZArray*>(v)) {
            if (depth + 1 > QZPlistMaxDepth) return fail("containers nested too deep (or holding themselves)");
            if (a->count() == 0) {
                line("<array/>");
                return true;
            }
            line("<array>");
            for (auto& item : a->items()) {
                ++indent_;
                bool ok = value(item.get(), depth + 1);
                --indent_;
                if (!ok) return false;
            }
            line("</array>");
            return true;
        }
        if (auto* d = dynamic_cast<const QZDictionary*>(v)) {
            if (depth + 1 > QZPlistMaxDepth) return fail("containers nested too deep (or holding themselves)");
            if (d->count() == 0) {
                line("<dict/>");
                return true;
            }
            // Keys as they are written, in that order. Two keys that are
            // the same once cleaned would make a file that its reader
            // refuses: that fails the write instead.
            std::vector<std::pair<std::string, const QZObject*>> entries;
            entries.reserve(d->count());
            for (auto& [key, item] : d->entries()) {
                std::string written = key;
                if (makeXmlText(written)) replacedText = true;
                entries.emplace_back(std::move(written), item.get());
            }
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t i = 1; i < entries.size(); ++i)
                if (entries[i].first == entries[i - 1].first)
                    return fail("two keys of a <dict> that are the same once written: \"" +
                                entries[i].first.substr(0, 40) + "\"");
            line("<dict>");
            for (const auto& [key, item] : entries) {  // key order
                ++indent_;
                leaf("key", key);
                bool ok = value(item, depth + 1);
                --indent_;
                if (!ok) return false;
            }
            line("</dict>");
            return true;
        }
        if (!v) return fail("nothing where a value belongs");
        return fail("an object of class " + (v->qzClass() ? v->qzClass()->name() : std::string("(unregistered)")) +
                    " has no property-list form");
    }

private:
    int indent_ = 0;

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    void line(std::string_view text) {
        out.append(static_cast<std::size_t>(indent_), '\t');
        out += text;
        out += '\n';
    }

    bool leaf(std::string_view tag, std::string_view text) {
        out.append(static_cast<std::size_t>(indent_), '\t');
        out += '<';
        out += tag;
        out += '>';
        escape(text);
        out += "</";
        out += tag;
        out += ">\n";
        return true;
    }

    void escape(std::string_view raw) {
        std::string text(raw);
        if (makeXmlText(text)) replacedText = true;
        for (char c : text) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\r': out += "&#13;"; break;  // a raw one would read back as a line feed
                default: out += c;
            }
        }
    }
};

}  // namespace

QZRef<QZObject> QZPlistReadBytes(std::string_view bytes) { return readBytes(bytes, nullptr, "(bytes)", true); }

QZRef<QZObject> QZPlistReadBytesPlainly(std::string_view bytes) {
    return readBytes(bytes, nullptr, "(bytes)", false);
}

QZRef<QZObject> QZPlistReadFile(const std::string& path) {
    std::string bytes;
    if (!getPlatform()->readTextFile(path, bytes, QZPlistMaxBytes)) return nullptr;
    bool parseAgain = false;
    QZRef<QZObject> value = readBytes(bytes, bytes.data(), path, true, &parseAgain);
    if (!parseAgain) return value;
    if (!getPlatform()->readTextFile(path, bytes, QZPlistMaxBytes)) return nullptr;
    return readBytes(bytes, nullptr, path, true);
}

std::string QZPlistWriteBytes(const QZObject* root) {
    Writer w;
    if (!w.value(root, 0)) {
        QZLog("Cannot write the property list: %@", w.error);
        return {};
    }
    if (w.replacedText) QZLog("Property list: characters that are not UTF-8 text were written as U+FFFD");
    std::string out;
    out.reserve(kHeader.size() + w.out.size() + kFooter.size());
    out += kHeader;
    out += w.out;
    out += kFooter;
    return out;
}

bool QZPlistWriteFile(const std::string& path, const QZObject* root) {
    std::string bytes = QZPlistWriteBytes(root);
    if (bytes.empty()) {
        QZLog("The property list %@ was not written", path);
        return false;
    }
    return getPlatform()->writeTextFileAtomically(path, bytes);
}
