// Property lists read from and written to bytes, and Base64.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "vask/core/QZBase64.h"
#include "vask/core/QZBoard.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"
#include "qz_test_tempdir.h"

namespace {

// Builds one dictionary holding each value kind the writer handles, with the edge cases of each.
// These include strings with XML-special characters, a blank string, an empty string and an empty
// key, integers at both int64 ends, and signed zero, the smallest subnormal and both infinities
// among the reals. It also holds true and false, data with all 256 byte values, empty data, dates
// before and after zero, and empty and nested containers. The round-trip test below needs every
// one of them to come back equal.
QZRef<QZDictionary> everyKind() {
    auto root = QZDictionary::dictionary();
    // Holds each character XML escapes, the sequence that would end a CDATA section, a tab, a CR
    // LF pair and a lone CR. The round trip then proves the reader hands back CR bytes as they
    // were written.
    root->setString("text", "a < b && c > d \"quoted\" 'single' ]]> \t tab\nline\r\nwindows\r");
    root->setString("unicode", "Grüße, ☃, 😀");
    root->setString("blank", "   ");
    root->setString("", "empty key");
    root->setString("empty", "");
    auto ints = QZArray::array();
    // Both int64 extremes must survive writing and reading; one past either of them is refused by
    // the reader (see the malformed cases).
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(42), std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()})
        ints->addObject(QZNum(v));
    root->setObjectForKey(ints, "integers");
    auto reals = QZArray::array();
    // 5e-324 is the smallest positive subnormal double. 123456789.123456789 needs all its
    // significant digits written to come back bit for bit. Infinities have no decimal form, so the
    // writer and reader must agree on a spelling for them.
    for (double v : {0.1, -0.0, 1.0, 3.0, -2.5, 1e300, 5e-324, 123456789.123456789,
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        reals->addObject(QZNumD(v));
    root->setObjectForKey(reals, "reals");
    root->setBool("yes", true);
    root->setBool("no", false);
    std::vector<uint8_t> bytes(256);
    // Covers every byte value 0 to 255 once, so the Base64 data form is exercised for all of them.
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    root->setObjectForKey(QZMake<QZData>(bytes), "data");
    root->setObjectForKey(QZMake<QZData>(), "noData");
    auto dates = QZArray::array();
    // Includes a negative time, 365 days before zero, so dates before the epoch must be written
    // and read too.
    for (int64_t t : {int64_t(0), int64_t(-86400 * 365), int64_t(1797465600), int64_t(253402300799)})
        dates->addObject(QZMake<QZDate>(t));
    root->setObjectForKey(dates, "dates");
    auto nested = QZArray::array();
    nested->addObject(QZArray::array());
    nested->addObject(QZDictionary::dictionary());
    auto inner = QZDictionary::dictionary();
    inner->setInt("deep", 7);
    nested->addObject(inner);
    root->setObjectForKey(nested, "nested");
    return root;
}

// Three properties are checked: writing is repeatable, reading gives back an equal value, and
// writing that read value reproduces the first bytes exactly.
TEST(Plist, EveryKindRoundTripsAndWritesTheSameBytes) {
    auto root = everyKind();
    std::string first = QZPlistWriteBytes(root);
    ASSERT_FALSE(first.empty());
    // A second write of the same value must give identical bytes, so nothing in the output may
    // vary between calls.
    EXPECT_EQ(first, QZPlistWriteBytes(root));

    QZRef<QZObject> back = QZPlistReadBytes(first);
    ASSERT_TRUE(back);
    EXPECT_TRUE(QZValueEquals(root, back));
    // Writing the read-back value must match the first text, so reading loses nothing the writer
    // puts out.
    EXPECT_EQ(first, QZPlistWriteBytes(back));

    // Reals come back bit for bit (the sign of zero included); kinds stay apart.
    auto* reals = QZCast<QZDictionary>(back)->arrayForKey("reals");
    auto* wrote = root->arrayForKey("reals");
    ASSERT_EQ(reals->count(), wrote->count());
    // Compares bit patterns rather than doubles, because == treats -0.0 and 0.0 as equal.
    for (std::size_t i = 0; i < reals->count(); ++i) {
        auto* n = reals->objectAtIndexAs<QZNumber>(i);
        // Reals such as 1.0 are written without a fraction (the writer-form test shows
        // "<real>2</real>"), yet must read back as reals: the element name, not the digits,
        // decides the kind.
        ASSERT_TRUE(n && n->isReal());
        EXPECT_EQ(std::bit_cast<uint64_t>(n->doubleValue()),
                  std::bit_cast<uint64_t>(wrote->objectAtIndexAs<QZNumber>(i)->doubleValue()));
    }
    auto* d = QZCast<QZDictionary>(back).get();
    EXPECT_TRUE(d->numberForKey("yes")->isBool());
    // The booleans and the integer 0 must keep their own kinds after reading, and not become
    // numbers of another kind.
    EXPECT_TRUE(d->arrayForKey("integers")->objectAtIndexAs<QZNumber>(0)->isInteger());
    EXPECT_EQ(d->textForKey(""), "empty key");
}

// Pins the exact bytes of the writer. Keys come out in order a, b, c although they went in as b,
// a, c. There is one tab per nesting level. The real 2.0 is written as "2", & becomes &amp;, and
// an empty array takes the short <array/> form. Dates are written in UTC with a Z, and bytes 1, 2,
// 3 become the Base64 text "AQID".
TEST(Plist, WriterForm) {
    auto root = QZDictionary::dictionary();
    root->setInt("b", -3);
    root->setDouble("a", 2.0);
    auto list = QZArray::array();
    list->addObject(QZStr("x&y"));
    list->addObject(QZBool(true));
    list->addObject(QZArray::array());
    list->addObject(QZMake<QZDate>(0));
    list->addObject(QZMake<QZData>(std::vector<uint8_t>{1, 2, 3}));
    root->setObjectForKey(list, "c");
    EXPECT_EQ(QZPlistWriteBytes(root),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a</key>\n"
              "\t<real>2</real>\n"
              "\t<key>b</key>\n"
              "\t<integer>-3</integer>\n"
              "\t<key>c</key>\n"
              "\t<array>\n"
              "\t\t<string>x&amp;y</string>\n"
              "\t\t<true/>\n"
              "\t\t<array/>\n"
              "\t\t<date>1970-01-01T00:00:00Z</date>\n"
              "\t\t<data>AQID</data>\n"
              "\t</array>\n"
              "</dict>\n"
              "</plist>\n");
}

// Reading gives mutable containers, and dictionaryForKey and arrayForKey hand out the stored
// children themselves. Edits made through those pointers are therefore seen by later lookups on
// the root.
TEST(Plist, ContainersReadAreEditableAndShared) {
    auto root = QZCast<QZDictionary>(QZPlistReadBytes(
        "<plist><dict><key>options</key><dict><key>mode</key><string>timer</string></dict>"
        "<key>list</key><array><integer>1</integer></array></dict></plist>"));
    ASSERT_TRUE(root);
    QZDictionary* options = root->dictionaryForKey("options");
    ASSERT_TRUE(options);
    // Changes "mode" inside the child dictionary through the pointer that was fetched, not through
    // root.
    options->setString("mode", "moves");
    root->arrayForKey("list")->addObject(QZNum(2));
    EXPECT_EQ(root->dictionaryForKey("options")->textForKey("mode"), "moves");
    EXPECT_EQ(root->arrayForKey("list")->count(), 2u);
}

TEST(Plist, AcceptedForms) {
    struct Case {
        const char* name;
        std::string xml;
        QZRef<QZObject> expected;
    };
    // In the references case, &amp;amp; reads as "&amp;" and &#65; and &#x42; read as A and B.
    // &#X43; (capital X), &foo;, a bare &, &#12 with no semicolon and &#; are all kept as literal
    // text. The BOM case starts with the UTF-8 byte order mark. "+.5e1" is 0.5 × 10 = 5.
    const Case cases[] = {
        {"blanks around numbers", "<plist><integer> 42\n</integer></plist>", QZNum(42)},
        {"plus sign", "<plist><integer>+5</integer></plist>", QZNum(5)},
        {"largest integer", "<plist><integer>9223372036854775807</integer></plist>",
         QZNum(std::numeric_limits<int64_t>::max())},
        {"smallest integer", "<plist><integer>-9223372036854775808</integer></plist>",
         QZNum(std::numeric_limits<int64_t>::min())},
        {"integral real", "<plist><real>5</real></plist>", QZNumD(5.0)},
        {"real forms", "<plist><real>+.5e1</real></plist>", QZNumD(5.0)},
        {"CDATA and entities", "<plist><string><![CDATA[<a>]]>&#x263A;&lt;</string></plist>", QZStr("<a>\u263A<")},
        {"empty elements", "<plist><array><string/><data/><dict/></array></plist>", nullptr},
        {"comments, header, doctype",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<!-- c --><plist version=\"1.0\">"
         "<!-- c --><true/></plist>",
         QZBool(true)},
        {"data with line breaks", "<plist><data>\n\tAQ\n\tID\n</data></plist>",
         QZMake<QZData>(std::vector<uint8_t>{1, 2, 3})},
        {"references between elements", "<plist><array>&#32;&#x9;<true/>&#10;</array></plist>", nullptr},
        {"references and what only looks like one",
         "<plist><string>&quot;&apos;&amp;amp; &#65;&#x42;&#X43; &foo; & &#12 &#;</string></plist>",
         QZStr("\"'&amp; AB&#X43; &foo; & &#12 &#;")},
        {"leap day", "<plist><date>2024-02-29T23:59:59Z</date></plist>", QZMake<QZDate>(1709251199)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZLogCapture log;
        QZRef<QZObject> v = QZPlistReadBytes(c.xml);
        ASSERT_TRUE(v) << log.text();
        // A case with no expected value only checks that reading succeeds and logs nothing.
        if (c.expected) {
            EXPECT_TRUE(QZValueEquals(v, c.expected)) << v->description();
        }
        // The log must be empty, so a character reference between elements that reads as a blank
        // (&#32;) is not taken for text in an array.
        EXPECT_EQ(log.text(), "");
    }
}

// Builds a plist of `depth` nested arrays. For example, nested(2) gives
// "<plist><array><array></array></array></plist>". Only the arrays count toward the depth.
std::string nested(int depth) {
    std::string s = "<plist>";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

// Every input must give no value and log the "Cannot read the property list" line.
// 9223372036854775808 is one past the largest int64. "AQI" is refused because its length is not a
// multiple of four. "A===" has three padding characters.
TEST(Plist, MalformedInputIsLoggedAndGivesNothing) {
    // The zero-byte case gives its length, 35, explicitly: built from the literal alone, the
    // string would stop at the embedded zero byte.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not XML", "hello"},
        {"truncated", "<plist><dict><key>a</key><integer>1</integer>"},
        {"truncated tag", "<plist><dict><key>a</key><integ"},
        {"mismatched tags", "<plist><array></dict></plist>"},
        {"root not plist", "<dict/>"},
        {"empty plist", "<plist/>"},
        {"two values", "<plist><true/><false/></plist>"},
        {"two roots", "<plist><true/></plist><plist/>"},
        {"unknown element", "<plist><set/></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"key twice", "<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>"},
        {"text in dict", "<plist><dict>x<key>a</key><true/></dict></plist>"},
        {"text in array", "<plist><array>x</array></plist>"},
        {"element in string", "<plist><string>a<b/></string></plist>"},
        {"element in key", "<plist><dict><key><b/></key><true/></dict></plist>"},
        {"text in true", "<plist><true>no</true></plist>"},
        {"too deep", nested(QZPlistMaxDepth + 1)},
        {"integer too large", "<plist><integer>9223372036854775808</integer></plist>"},
        {"integer too small", "<plist><integer>-9223372036854775809</integer></plist>"},
        {"integer huge", "<plist><integer>99999999999999999999999999</integer></plist>"},
        {"integer not decimal", "<plist><integer>12abc</integer></plist>"},
        {"integer hex", "<plist><integer>0x10</integer></plist>"},
        {"integer empty", "<plist><integer/></plist>"},
        {"integer sign only", "<plist><integer>-</integer></plist>"},
        {"real not a number", "<plist><real>abc</real></plist>"},
        {"real empty", "<plist><real></real></plist>"},
        {"real two signs", "<plist><real>+-1</real></plist>"},
        {"real out of range", "<plist><real>1e999</real></plist>"},
        {"real trailing text", "<plist><real>1.5x</real></plist>"},
        {"data bad character", "<plist><data>AQ!D</data></plist>"},
        {"data bad padding", "<plist><data>A===</data></plist>"},
        {"data short", "<plist><data>AQI</data></plist>"},
        {"date words", "<plist><date>yesterday</date></plist>"},
        {"date month 13", "<plist><date>2026-13-01T00:00:00Z</date></plist>"},
        {"date 30 February", "<plist><date>2026-02-30T00:00:00Z</date></plist>"},
        {"date 25 hours", "<plist><date>2026-01-01T25:00:00Z</date></plist>"},
        {"date without zone", "<plist><date>2026-01-01T00:00:00</date></plist>"},
        {"zero byte", std::string("<plist><string>a\0b</string></plist>", 35)},
        {"too large", std::string(QZPlistMaxBytes + 1, ' ')},
    };
    for (auto& [name, xml] : cases) {
        SCOPED_TRACE(name);
        QZLogCapture log;
        EXPECT_FALSE(QZPlistReadBytes(xml));
        EXPECT_TRUE(log.contains("Cannot read the property list")) << log.text();
    }
    // The deepest accepted nesting still reads.
    EXPECT_TRUE(QZPlistReadBytes(nested(QZPlistMaxDepth)));
}

// Text that XML cannot hold is replaced by U+FFFD with a log line, both when writing and when
// reading.
TEST(Plist, TextXmlCannotHoldBecomesReplacementCharacter) {
    // Written: the file stays well-formed XML and reads back.
    auto root = QZArray::array();
    root->addObject(QZStr(std::string("a\x01z\x1F", 4)));
    root->addObject(QZStr("bad \xC3 utf8 \xED\xA0\x80"));
    QZLogCapture log;
    std::string xml = QZPlistWriteBytes(root);
    EXPECT_TRUE(log.contains("U+FFFD"));
    auto back = QZCast<QZArray>(QZPlistReadBytes(xml));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objectAtIndexAs<QZString>(0)->str(), "a\uFFFDz\uFFFD");
    EXPECT_EQ(back->objectAtIndexAs<QZString>(1)->str(), "bad \uFFFD utf8 \uFFFD\uFFFD\uFFFD");
    // Read: character references to control characters, raw invalid bytes.
    log.clear();
    // &#1; is a reference to a control character and \xFF a raw byte that is never valid UTF-8;
    // each reads as one U+FFFD.
    auto read = QZCast<QZString>(QZPlistReadBytes("<plist><string>x&#1;y\xFF</string></plist>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->str(), "x\uFFFDy\uFFFD");
    EXPECT_TRUE(log.contains("U+FFFD"));
}

// The writer never writes what its own reader would refuse: keys that are
// one key once cleaned fail the write, and what it does write reads back as
// the cleaned value and writes the same bytes again.
TEST(Plist, KeysThatCleaningWouldMerge) {
    // Gives each key the value 1, 2, … in the given order, so no two keys share a value.
    auto dictWith = [](std::initializer_list<std::string> keys) {
        auto d = QZDictionary::dictionary();
        int n = 0;
        for (const auto& k : keys) d->setInt(k, ++n);
        return d;
    };
    // Puts the dictionary inside an array inside another dictionary, showing that the key check
    // reaches nested dictionaries.
    auto nestedIn = [](QZRef<QZDictionary> inner) {
        auto list = QZArray::array();
        list->addObject(inner);
        auto outer = QZDictionary::dictionary();
        outer->setObjectForKey(list, "levels");
        return outer;
    };
    struct Case {
        const char* name;
        QZRef<QZDictionary> value;
        // Keys read back (in written order); empty: the write fails.
        std::vector<std::string> readBack;
    };
    // "\xFF" and "\xFE" both clean to U+FFFD, so "level\xFF" and "level\xFE" would become one key.
    // In the zero-byte case a zero byte cleans to U+FFFD like an invalid byte does. In the last
    // case "\x01" sorts before "b" as raw bytes, but its cleaned form U+FFFD (EF BF BD) sorts
    // after "b". The written order therefore follows the cleaned keys.
    const Case cases[] = {
        {"two invalid bytes", dictWith({"level\xFF", "level\xFE"}), {}},
        {"invalid byte and U+FFFD", dictWith({"level\xFF", "level\uFFFD"}), {}},
        {"control characters", dictWith({std::string("a\x01", 2), std::string("a\x02", 2)}), {}},
        {"zero byte and invalid byte", dictWith({std::string("k\0", 2), "k\xC3"}), {}},
        {"deep inside", nestedIn(dictWith({"x\xFF", "x\xFE"})), {}},
        {"different once cleaned", dictWith({"a\xFF", "b\xFF"}), {"a\uFFFD", "b\uFFFD"}},
        // The raw order and the written order differ.
        {"order changes", dictWith({std::string("\x01", 1), "b"}), {"b", "\uFFFD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZLogCapture log;
        std::string written = QZPlistWriteBytes(c.value);
        if (c.readBack.empty()) {
            // A failed write gives an empty string and names the clash in the log.
            EXPECT_EQ(written, "");
            EXPECT_TRUE(log.contains("same once written")) << log.text();
            continue;
        }
        auto back = QZCast<QZDictionary>(QZPlistReadBytes(written));
        ASSERT_TRUE(back) << log.text();
        EXPECT_EQ(back->allKeys(), c.readBack);
        // Writing the value that was read reproduces the same bytes, so cleaning twice changes
        // nothing.
        EXPECT_EQ(QZPlistWriteBytes(back), written);
    }
}

// "&#0;" is one more character XML cannot hold: never the end of the text.
// Text outside the root element is refused.
TEST(Plist, ZeroReferencesAndTextOutsideTheRoot) {
    struct Case {
        const char* name;
        std::string xml;
        QZRef<QZObject> expected;  // none: refused
        // True when the value reads with a U+FFFD and its log line; only the blanks case sets
        // false.
        bool replaced = true;      // read with U+FFFD (logged)
    };
    auto keyed = [] {
        auto d = QZDictionary::dictionary();
        d->setBool("k\uFFFDx", true);
        return d;
    };
    // A zero reference in a string or key reads as U+FFFD, and "&#00;" counts as zero too. In an
    // integer, real, data or date it makes the value unreadable, so those are refused. Any text
    // outside the root element is refused, CDATA included; only blanks may surround it, and they
    // log nothing.
    const Case cases[] = {
        {"string", "<plist><string>12&#0;34</string></plist>", QZStr("12\uFFFD34")},
        {"string, hexadecimal", "<plist><string>12&#x0;34&#00;</string></plist>", QZStr("12\uFFFD34\uFFFD")},
        {"key", "<plist><dict><key>k&#0;x</key><true/></dict></plist>", keyed()},
        {"integer", "<plist><integer>12&#0;34</integer></plist>", nullptr},
        {"real", "<plist><real>1&#0;5</real></plist>", nullptr},
        {"data", "<plist><data>AQID&#0;AQID</data></plist>", nullptr},
        {"date", "<plist><date>2026-01-01T00:00:00Z&#0;</date></plist>", nullptr},
        {"text before the root", "junk<plist><true/></plist>", nullptr},
        {"text after the root", "<plist><true/></plist>junk", nullptr},
        {"text around the root", "junk<plist><true/></plist>junk", nullptr},
        {"text before the declaration", "junk<?xml version=\"1.0\"?><plist><true/></plist>", nullptr},
        {"CDATA after the root", "<plist><true/></plist><![CDATA[x]]>", nullptr},
        {"blanks around the root", " \n<plist><true/></plist>\n\t", QZBool(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZLogCapture log;
        QZRef<QZObject> v = QZPlistReadBytes(c.xml);
        if (!c.expected) {
            // The message after << is built only when the expectation fails, that is when v is
            // non-null, so description() is never called on null.
            EXPECT_FALSE(v) << v->description();
            EXPECT_TRUE(log.contains("Cannot read the property list")) << log.text();
            continue;
        }
        ASSERT_TRUE(v) << log.text();
        EXPECT_TRUE(QZValueEquals(v, c.expected)) << v->description();
        // The U+FFFD log line appears exactly when a zero reference was replaced.
        EXPECT_EQ(log.contains("U+FFFD"), c.replaced) << log.text();
    }
}

TEST(Plist, ValuesWithoutAPropertyListFormAreNotWritten) {
    QZLogCapture log;
    // A null value writes nothing and gives an empty string.
    EXPECT_EQ(QZPlistWriteBytes(nullptr), "");

    auto dict = QZDictionary::dictionary();
    dict->setObjectForKey(QZMake<QZBoard>(1, 1), "board");
    EXPECT_EQ(QZPlistWriteBytes(dict), "");
    // The log names the type that has no property-list form.
    EXPECT_TRUE(log.contains("QZBoard"));

    auto self = QZArray::array();  // holds itself: must not recurse without end
    self->addObject(self);
    EXPECT_EQ(QZPlistWriteBytes(self), "");
    // Empties the array so it no longer holds itself once the test ends.
    self->removeAllObjects();

    EXPECT_EQ(QZPlistWriteBytes(QZMake<QZDate>(int64_t(1) << 40)), "");  // past the year 9999
    EXPECT_TRUE(log.contains("Cannot write the property list"));
}

// Texts read from <string> elements: pieces of printable text, tabs and line
// feeds, well-formed UTF-8, and bytes and control characters XML cannot hold
// (each of those reads as one U+FFFD), at every offset a long text has.
TEST(Plist, LongTextsWithBadBytesAnywhereReadAsTheirCleanedPieces) {
    // Each piece pairs raw bytes with what the reader must give back for them. A tab, a line feed
    // and \x7F pass unchanged. \x01 and \x1F are control characters. \x80 is a lone continuation
    // byte, and \xC0 and \xFF never start valid UTF-8.
    struct Piece {
        std::string raw, read;
    };
    const Piece pieces[] = {{"a", "a"},         {"Z9 ", "Z9 "},          {"\t", "\t"},        {"\n", "\n"},
                            {"\x01", "\uFFFD"}, {"\x1F", "\uFFFD"},      {"\x7F", "\x7F"},     {"\xC3\xBC", "\xC3\xBC"},
                            {"\xE2\x98\x83", "\xE2\x98\x83"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                            {"\x80", "\uFFFD"}, {"\xC0", "\uFFFD"},      {"\xFF", "\uFFFD"}};
    std::mt19937 rng(7);
    QZLogCapture log;
    for (int round = 0; round < 300; ++round) {
        std::string raw, read;
        // Each text has 0 to 59 pieces, so empty texts are tried too.
        const int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            // Mostly plain text, as long runs of it are what is read fast.
            const Piece& p = rng() % 4 ? pieces[rng() % 2] : pieces[rng() % std::size(pieces)];
            raw += p.raw;
            read += p.read;
        }
        SCOPED_TRACE(raw);
        auto value = QZCast<QZString>(QZPlistReadBytes("<plist><string>" + raw + "</string></plist>"));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->str(), read);
    }
}

// Random property-list texts in the forms a reader meets: every kind of
// value, blanks and line breaks between elements, and, in some of them,
// comments, CDATA sections and processing instructions anywhere, references,
// bytes XML cannot hold, and faults (text between elements, an element
// inside a text, a key without a value, a key twice).
class PlistTextMaker {
public:
    // A fixed seed makes every run generate the same documents, so a failure can be reproduced.
    explicit PlistTextMaker(uint32_t seed) : rng_(seed) {}

    std::string document() {
        // About half the documents may hold comments, CDATA sections, processing instructions and
        // references between elements; the rest hold none of them.
        markup_ = pick(2) == 0;
        std::string s;
        if (pick(2)) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (markup_ && pick(3) == 0) s += "\n<!DOCTYPE plist>";
        s += blanks() + "<plist version=\"1.0\">" + between() + value(0) + between() + "</plist>" + blanks();
        // One document in 40 gets text after the root, which must be refused.
        if (pick(40) == 0) s += "junk";
        return s;
    }

private:
    std::mt19937 rng_;
    bool markup_ = false;

    // Returns a number in [0, n).
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    template <std::size_t N>
    std::string oneOf(const char* const (&options)[N]) {
        return options[pick(N)];
    }

    std::string blanks() {
        // The empty option is listed twice, so no blanks is the likeliest choice.
        static const char* const kBlanks[] = {"", "", " ", "\n", "\n\t\t", "\r\n  ", "\t"};
        return oneOf(kBlanks);
    }
    std::string markup() {
        static const char* const kMarkup[] = {"<!-- c -->", "<![CDATA[ ]]>", "<![CDATA[x<y]]>", "<?pi x?>", "<!---->"};
        // Markup appears only in documents that allow it, and then one time in four.
        return markup_ && pick(4) == 0 ? oneOf(kMarkup) : "";
    }
    // What stands between two elements of a container.
    std::string between() {
        std::string s = blanks() + markup() + blanks();
        // One time in 150 a bare "x" lands between elements, which is text inside a container and
        // a fault.
        if (pick(150) == 0) s += "x";
        // "&#32;" reads as a blank, which the reader accepts between elements (see AcceptedForms).
        if (markup_ && pick(150) == 0) s += "&#32;";
        return s;
    }
    // The text of a leaf: mostly one plain piece, sometimes several of any
    // (long runs of them now and then).
    std::string text(const char* plain) {
        static const char* const kPieces[] = {
            "abc", " ", "  ", "\n", "\t", "&amp;", "&lt;x&gt;", "&#32;", "&#x263A;", "&#0;", "&bogus;", "& ",
            "\xC3\xBC", "\x01", "\xFF", "12", "-3", "1.5e2", "AQID", "=", "+", "2024-02-29T23:59:59Z"};
        static const char* const kMarkupPieces[] = {"<![CDATA[ ]]>", "<![CDATA[z&amp;]]>", "<!--c-->", "<?p?>"};
        // Two times in three the leaf holds its plain text with blanks around it. Blanks are
        // allowed around numbers but become part of a string.
        if (pick(3)) return blanks() + plain + blanks();
        std::string s;
        // Three times in four there are 0 to 4 pieces, otherwise 0 to 39 for the long runs; zero
        // pieces gives an empty leaf text.
        for (unsigned n = pick(4) ? pick(5) : pick(40); n > 0; --n) {
            if (markup_ && pick(3) == 0)
                s += oneOf(kMarkupPieces);
            else if (pick(60) == 0)
                s += "<b/>";
            else
                s += oneOf(kPieces);
        }
        return s;
    }
    std::string leaf(const std::string& tag, const char* plain) {
        // One leaf in eight uses the empty-element form, which reads as an empty value for strings
        // and data (see AcceptedForms) but is refused for integers.
        if (pick(8) == 0) return "<" + tag + "/>";
        return "<" + tag + ">" + text(plain) + "</" + tag + ">";
    }

    std::string value(int depth) {
        static const char* const kWords[] = {"forest.xml", "moves", "Grüße", "", "a b", "x&amp;y"};
        static const char* const kKeys[] = {"a", "b", "balls", "mode", "options", "z", "\xC3\xA9"};
        // Beyond depth 4 only choices 4 to 9 remain, all leaves. Containers thus sit no deeper
        // than level 4, well below any depth limit. Shallower levels pick a dictionary or an array
        // two times in ten each.
        switch (depth > 4 ? 4 + pick(6) : pick(10)) {
            case 0:
            case 1: {
                std::string s = "<dict>";
                for (unsigned n = pick(4) ? pick(5) : pick(40); n > 0; --n) {
                    s += between() + leaf("key", kKeys[pick(std::size(kKeys))]);
                    // One time in 60 a key gets no value, which is a fault. With only seven keys
                    // to draw from, a key twice in one dictionary is also common.
                    if (pick(60)) s += between() + value(depth + 1);
                }
                return s + between() + "</dict>";
            }
            case 2:
            case 3: {
                std::string s = "<array>";
                for (unsigned n = pick(4); n > 0; --n) s += between() + value(depth + 1);
                return s + between() + "</array>";
            }
            case 4: return leaf("string", kWords[pick(std::size(kWords))]);
            case 5: return leaf("integer", pick(2) ? "42" : "-9223372036854775808");
            case 6: return leaf("real", pick(2) ? "2.5" : "-0");
            case 7: return pick(2) ? leaf("true", "") : leaf("false", "");
            case 8: return leaf("data", "UVpM AQID");
            // One time in ten the last choice is a <set>, an element the reader does not know.
            default: return pick(10) ? leaf("date", "2026-01-01T00:00:00Z") : leaf("set", "");
        }
    }
};

// Reads the text with the shortcuts and without them: both log the same and
// both read a value or both fail.
void readBothWays(const std::string& xml, QZRef<QZObject>& fast, QZRef<QZObject>& plain, std::string& plainLog) {
    // The gtest ASSERT macros can only be used in functions returning void, so results go out
    // through parameters. The caller wraps the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    QZLogCapture log;
    plain = QZPlistReadBytesPlainly(xml);
    plainLog = log.text();
    // The log is cleared so the fast reading's lines are compared alone against the plain ones.
    log.clear();
    fast = QZPlistReadBytes(xml);
    ASSERT_EQ(log.text(), plainLog);
    ASSERT_EQ(static_cast<bool>(fast), static_cast<bool>(plain));
}

// The reader takes shortcuts for the usual forms of a file (blanks between
// elements left out of the parse, plain text taken as it stands): on any
// text it reads the same value, or fails with the same log line, as the
// reading without them.
TEST(Plist, ShortcutsReadAsThePlainReadingDoes) {
    PlistTextMaker maker(11);
    int values = 0, failures = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string xml = maker.document();
        SCOPED_TRACE(xml);
        std::string plainLog;
        QZRef<QZObject> fast, plain;
        ASSERT_NO_FATAL_FAILURE(readBothWays(xml, fast, plain, plainLog));
        if (plain) {
            ASSERT_TRUE(QZValueEquals(fast, plain)) << fast->description() << " / " << plain->description();
            // Equal values must also write equal bytes, which catches differences QZValueEquals
            // may let pass.
            ASSERT_EQ(QZPlistWriteBytes(fast), QZPlistWriteBytes(plain));
        }
        ++(plain ? values : failures);
    }
    // Both outcomes are well represented.
    EXPECT_GT(values, 1000);
    EXPECT_GT(failures, 400);
}

// A broken text is told of in the same words with the shortcuts as without
// them, also when it is read from a file (parsed in place): the parse that
// leaves blanks out can name another fault for the same bytes (a text cut
// off after a "<", say). Every cut of a document with blanks between its
// elements is tried.
TEST(Plist, ACutTextIsToldOfAsThePlainReadingTellsOfIt) {
    const std::string whole =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n"
        "\t<array>\n\t\t<integer>1</integer>\n\t\t<string>two</string>\n\t</array>\n</dict>\n</plist>\n";
    QZTestTempDir dir;
    // Tries every prefix from one byte up to the whole text; only the last one is a complete
    // document.
    for (std::size_t cut = 1; cut <= whole.size(); ++cut) {
        const std::string xml = whole.substr(0, cut);
        SCOPED_TRACE(xml);
        std::string plainLog;
        QZRef<QZObject> fast, plain;
        ASSERT_NO_FATAL_FAILURE(readBothWays(xml, fast, plain, plainLog));
        const std::string path = dir.write("cut.plist", xml);
        QZLogCapture log;
        QZRef<QZObject> fromFile = QZPlistReadFile(path);
        std::string fileLog = plainLog;
        // The byte reader names its source "(bytes)" where the file reader names the path, so each
        // "(bytes)" (7 characters) is replaced before the logs are compared.
        for (std::size_t at; (at = fileLog.find("(bytes)")) != std::string::npos;) fileLog.replace(at, 7, path);
        ASSERT_EQ(log.text(), fileLog);
        ASSERT_EQ(static_cast<bool>(fromFile), static_cast<bool>(plain));
    }
}

// Besides the encoding table, the decoder skips blanks anywhere, also before the "=". Every bad
// text must fail and leave the output empty; out is set to {1} beforehand to show it is cleared.
TEST(Base64, EncodesAndDecodesStrictly) {
    const std::pair<std::string, std::string> known[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE", "//4="}};
    for (auto& [plain, text] : known) {
        std::vector<uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(QZBase64Encode(bytes), text);
        std::vector<uint8_t> out;
        EXPECT_TRUE(QZBase64Decode(text, out));
        EXPECT_EQ(out, bytes);
    }
    std::vector<uint8_t> out;
    EXPECT_TRUE(QZBase64Decode(" Zm9v\r\n\tYmE\n= ", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "fooba");
    // "Zm9" and "Zm9vY" have lengths that are not a multiple of four. "Zm8=Zm8=" pads a group that
    // is not the last. In "Zh==" and "Zm9=" a bit the padding drops is set: h is 33, whose low
    // four bits are not all zero.
    for (const char* bad : {"Zm9", "Zm9vY", "Z===", "=Zm9", "Zm=v", "Zm9v=", "Zm8=Zm8=", "Zm-v", "Zm9v\x80", "Zh==",
                            "Zm9="}) {
        SCOPED_TRACE(bad);
        out = {1};
        EXPECT_FALSE(QZBase64Decode(bad, out));
        EXPECT_TRUE(out.empty());
    }
}

// The strict rules, one character at a time: blanks dropped, then groups of
// four alphabet characters, "=" only as the last one or two of the last
// group, and no bits set that the padding drops.
bool plainBase64Decode(std::string_view text, std::vector<uint8_t>& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string t;
    for (char c : text)
        if (!std::strchr(" \t\n\r\f\v", c) || c == 0) t += c;
    out.clear();
    // After the blanks are dropped the text must split into groups of four; "Zm9" (3) and "Zm9vY"
    // (5) fail here.
    if (t.size() % 4) return false;
    for (std::size_t g = 0; g < t.size(); g += 4) {
        const bool last = g + 4 == t.size();
        int pad = 0;
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = t[g + k];
            std::size_t d = alphabet.find(c);
            // "=" is accepted only in the last group, at its third or fourth place, and at the
            // third place only when the fourth is "=" too. "Zm=v" therefore fails.
            if (c == '=' && last && k >= 2 && (k == 3 || t[g + 3] == '=')) {
                ++pad;
                d = 0;
            } else if (c == 0 || d == std::string::npos || pad) {
                out.clear();
                return false;
            }
            // A padding "=" adds six zero bits, so v always holds 24 bits after the four
            // characters.
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        // One "=" drops the last 8 bits and two drop the last 16, and those bits must be zero. For
        // example, "Zg==" gives Z=25 and g=32, so v = 25<<18 | 32<<12, its low 16 bits are zero,
        // and it decodes to one byte, 0x66 ("f"). "Zh==" has bit 12 set and fails.
        if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) {
            out.clear();
            return false;
        }
        // Takes 3 − pad bytes from the top of v: v>>16, v>>8, then v, with the cast keeping the
        // low eight bits of each.
        for (int k = 0; k < 3 - pad; ++k) out.push_back(static_cast<uint8_t>(v >> (16 - 8 * k)));
    }
    return true;
}

TEST(Base64, DecodesLongTextsAsThePlainRulesDo) {
    const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \n\t-\x80";
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        // Up to about a hundred characters: several runs of the widest steps.
        std::vector<uint8_t> bytes(rng() % 80);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        std::string text = QZBase64Encode(bytes);
        // Two texts run together: one padded in the middle is refused.
        const bool joined = rng() % 4 == 0;
        // Appends a second encoding of 0 to 9 bytes. When the first text ends in "=", the joined
        // text has padding in its middle and must be refused.
        if (joined) text += QZBase64Encode(std::vector<uint8_t>(rng() % 10, 0x41));
        // Most texts stay valid with blanks put in; the others get a wrong
        // character, a "=" or a character more or less somewhere.
        const int edits = static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Positions run up to the text's length inclusive, so edits also land after the last
            // character.
            const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            const char c = chars[rng() % chars.size()];
            switch (rng() % 3) {
                case 0: text.insert(at, 1, rng() % 2 ? ' ' : '\n'); break;
                case 1: text.insert(at, 1, c); break;
                default:
                    // At the end position there is no character to replace, and the text is left
                    // as it is.
                    if (at < text.size()) text[at] = c;
            }
        }
        SCOPED_TRACE(text);
        // fast starts non-empty, so the decoder must overwrite or clear its output, on failure
        // too, to match plain.
        std::vector<uint8_t> fast{1, 2}, plain;
        const bool ok = QZBase64Decode(text, fast);
        EXPECT_EQ(ok, plainBase64Decode(text, plain));
        EXPECT_EQ(fast, plain);
        // Only untouched, unjoined texts must decode to the original bytes; added blanks would
        // also do, but other edits may change the result.
        if (edits == 0 && !joined) {
            EXPECT_EQ(fast, bytes);
        }
    }
}

}  // namespace
