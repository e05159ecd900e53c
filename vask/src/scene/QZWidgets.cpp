/*
 * Builds the widget nodes (labels, images, buttons, a text field, a spin box, a scrolling drag
 * box, a laid-out list, a one-of-many container and a progress bar) and the UTF-8, text-wrapping
 * and number-format helpers they use. A widget given a data source binds to it through QZBinding,
 * and the editable ones write their changes back through that binding. The text field takes
 * keyboard focus when no node holds it, retrying from a scheduled update; a drag box takes mouse
 * focus when a press starts inside it and scrolls once the pointer passes a threshold.
 */
#include "vask/scene/QZWidgets.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "vask/scene/QZAction.h"
#include "vask/scene/QZBinding.h"
#include "vask/core/QZDataSource.h"
#include "vask/platform/QZFont.h"
#include "vask/scene/QZInput.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRenderer.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZFont, QZObject)
QZ_OP(QZFont, "filterString:", filterString)
QZ_DEFINE_CLASS(QZLabel, QZNode)
QZ_DEFINE_CLASS(QZImage, QZNode)
QZ_DEFINE_CLASS(QZButton, QZNode)
QZ_DEFINE_CLASS(QZTextInput, QZNode)
QZ_OP(QZTextInput, "font", font)
QZ_DEFINE_CLASS(QZSpinbox, QZNode)
QZ_OP(QZSpinbox, "inc", inc)
QZ_OP(QZSpinbox, "dec", dec)
QZ_DEFINE_CLASS(QZDragBox, QZNode)
QZ_DEFINE_CLASS(QZNodeList, QZNode)
QZ_DEFINE_CLASS(QZVariantContainer, QZNode)
QZ_OP(QZVariantContainer, "selectChild:", selectChild)
QZ_DEFINE_CLASS(QZProgress, QZNode)

namespace {

// Colour product (ARGB, per channel).
uint32_t mulColor(uint32_t a, uint32_t b) {
    // Each byte is multiplied as a fraction of 255, rounded: 0xFF with 0x80 gives 0x80, and 0x80
    // with 0x80 gives (16384 + 127) / 255 = 64, so 0xFFFFFFFF leaves the other colour unchanged.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * cb + 127) / 255) << shift;
    }
    return out;
}

QZRef<QZImageData> loadImage(const std::string& path) {
    // An empty path gives null without asking the resource manager.
    if (path.empty()) return nullptr;
    return QZResourceManager::sharedManager()->getImage(path);
}

void drawImage(QZRenderer& r, QZImageData* image, const CGRect& rect) {
    if (!image) return;
    // push/pop keeps the image choice from reaching later drawing.
    r.push();
    r.setImageData(image);
    r.drawRect(rect);
    r.pop();
}

// Decodes one UTF-8 character at i; false (and one byte skipped) when broken.
bool nextChar(std::string_view s, std::size_t& i, char32_t& c, std::size_t& len) {
    // The lead byte sets the length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4). A bad lead
    // byte, a sequence cut off by the end or a bad continuation byte skips one byte; an overlong
    // form, a surrogate or a value above 0x10FFFF skips the whole sequence: C0 80 decodes to 0,
    // below the 2-byte minimum 0x80, so len is 2 and the result false.
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
        len = 1;
        return false;
    }
    c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            len = 1;
            return false;
        }
        c = (c << 6) | (cc & 0x3F);
    }
    len = static_cast<std::size_t>(n);
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;  // overlong / invalid
    return true;
}

std::size_t utf8Length(std::string_view s) {
    // Counts the way nextChar steps, so each broken byte counts as one character.
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        std::size_t len;
        nextChar(s, i, c, len);
        i += len;
        ++n;
    }
    return n;
}

// Drops the last UTF-8 character.
void popChar(std::string& s) {
    // Removes continuation bytes (10xxxxxx) and then the byte they follow; an empty string is left
    // as is.
    while (!s.empty()) {
        auto b = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((b & 0xC0) != 0x80) break;
    }
}

// Breaks one word wider than the width between characters; the last piece
// is left in `word` (it may still share a line with the next word).
void breakLongWord(std::string& word, float width, const std::function<float(std::string_view)>& measure,
                   std::vector<std::string>& out) {
    // Each round keeps the longest prefix that fits, one character at least so a single too-wide
    // character still moves on: at 10 per character and width 30, "abcdefg" emits "abc" and "def"
    // and leaves "g". A cut reaching the end means nothing can be split off, which ends the loop.
    while (measure(word) > width) {
        std::size_t cut = 0;  // the longest prefix that fits, one character at least
        for (std::size_t i = 0; i < word.size();) {
            char32_t c;
            std::size_t len;
            nextChar(word, i, c, len);
            if (cut > 0 && measure(std::string_view(word).substr(0, i + len)) > width) break;
            i += len;
            cut = i;
        }
        if (cut >= word.size()) break;
        out.push_back(word.substr(0, cut));
        word.erase(0, cut);
    }
}

// One paragraph (no "\n") wrapped on spaces.
void wrapParagraph(std::string_view para, float width, const std::function<float(std::string_view)>& measure,
                   std::vector<std::string>& out) {
    std::string line;
    bool any = false;  // has the line started?
    // Splits on every single space, so a run of spaces gives empty words, and i runs to
    // para.size() so the text after the last space is taken. A width of 0 or less never wraps.
    // With width 50 at 10 per character, "aa bb cc" emits "aa bb" (exactly 50 fits) and keeps "cc"
    // for the final push; an empty paragraph yields one empty line.
    for (std::size_t i = 0; i <= para.size();) {
        std::size_t end = std::min(para.find(' ', i), para.size());
        std::string word(para.substr(i, end - i));
        i = end + 1;
        std::string joined = any ? line + " " + word : word;
        if (any && width > 0.0f && measure(joined) > width) {
            line.erase(line.find_last_not_of(' ') + 1);  // spaces at the wrap are dropped
            out.push_back(line);
            joined = word;
            // An empty word at a wrap leaves the new line unstarted, so the next word is not
            // joined with a leading space.
            any = !word.empty();
        } else {
            any = true;
        }
        if (width > 0.0f) breakLongWord(joined, width, measure, out);
        line = std::move(joined);
    }
    out.push_back(line);
}

// Visible and enabled, and so is every node above it.
bool shownAndEnabled(const QZNode* n) {
    for (; n; n = n->parent())
        if (!n->visible() || !n->enabled()) return false;
    return true;
}

QZFont::GlyphTest& glyphTest() {
    // A process-wide override set by QZFont::setGlyphTest; while empty, canDraw uses its built-in
    // ranges.
    static QZFont::GlyphTest test;
    return test;
}

}  // namespace

std::vector<std::string> QZWrapText(std::string_view text, float width,
                                    const std::function<float(std::string_view)>& measure) {
    // Empty text gives no lines and a non-finite width means no wrapping. Each "\n" starts a
    // paragraph of at least one line, so "a\n" gives "a" and "".
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (!std::isfinite(width)) width = 0.0f;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        wrapParagraph(para, width, measure, out);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Number formats from files

std::string QZFormatNumberForDisplay(const std::string& format, double value, bool isReal) {
    // An empty format prints the value truncated toward zero with %lld, or with %g when isReal.
    // Otherwise it may hold one placeholder: an optional 0, up to two width digits, an optional
    // '.' with at most one digit, any 'l's, then i, d, u, f or g. "Gold %05.1f" with 3.14159 gives
    // "Gold 003.1". A second placeholder, a third width digit or another conversion rejects the
    // whole format.
    if (format.empty()) {
        if (!isReal) return QZFormat("%lld", static_cast<int64_t>(value));
        return QZFormat("%g", value);
    }
    std::string out, spec;
    bool bad = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[0][width][.precision][l|ll](i|d|u|f|g)
        std::size_t j = i + 1;
        std::string s = "%";
        if (j < format.size() && format[j] == '0') s += format[j++];
        int digits = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && digits < 2)
            s += format[j++], ++digits;
        if (j < format.size() && format[j] == '.') {
            s += format[j++];
            int p = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && p < 1)
                s += format[j++], ++p;
        }
        while (j < format.size() && format[j] == 'l') ++j;
        char conv = j < format.size() ? format[j] : '\0';
        if (!spec.empty() || (conv != 'i' && conv != 'd' && conv != 'u' && conv != 'f' && conv != 'g')) {
            bad = true;
            break;
        }
        spec = s;
        if (conv == 'f' || conv == 'g') {
            out += QZFormat(spec + conv, value);
        } else {
            out += QZFormat(spec + "lld", static_cast<int64_t>(value));
        }
        i = j;
    }
    if (bad) {
        // Each rejected format is logged once, then shown as with an empty format.
        static std::set<std::string> told;
        if (told.insert(format).second) QZLog("number format \"%@\" is not one number placeholder; shown plain", format);
        return QZFormatNumberForDisplay({}, value, isReal);
    }
    return out;
}

// ---------------------------------------------------------------------------
// QZFont

bool QZFont::canDraw(char32_t c) const {
    // An installed glyph test decides alone; otherwise printable ASCII and the Latin-1 letters
    // 0xC0 to 0xFF are drawable.
    if (glyphTest()) return glyphTest()(*this, c);
    if (c >= 0x20 && c <= 0x7E) return true;
    // Latin-1 letters (the multiplication and division signs are not).
    return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

std::string QZFont::filterText(std::string_view s) const {
    // Keeps each drawable character byte for byte; broken bytes and invalid sequences are stepped
    // over by nextChar's len and dropped.
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        std::size_t len = 1;
        bool ok = nextChar(s, i, c, len);
        if (ok && canDraw(c)) out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

QZRef<QZString> QZFont::filterString(QZString* text) const {
    if (!text) return nullptr;
    return QZStr(filterText(text->str()));
}

void QZFont::setGlyphTest(GlyphTest test) { glyphTest() = std::move(test); }

std::string QZFont::description() const { return QZFormat("<QZFont %@ %g>", path_, static_cast<double>(size_)); }

// ---------------------------------------------------------------------------
// QZLabel

QZLabel::QZLabel() = default;
QZLabel::~QZLabel() = default;

QZRef<QZLabel> QZLabel::labelWithText(std::string text) {
    auto l = QZMake<QZLabel>();
    l->setText(QZStr(std::move(text)));
    return l;
}

void QZLabel::setText(QZString* text) { text_ = text; }

std::string QZLabel::text() const { return text_ ? text_->str() : std::string(); }

// The key is kept but its text is looked up only once, now.
void QZLabel::setTextKey(std::string key) {
    textKey_ = std::move(key);
    setText(QZStr(QZLocalize(textKey_)).get());
}

void QZLabel::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    binding_ = QZBinding::bind(this, dynamic_cast<QZDataSource*>(source), QZBindTarget::Text);
}

// A label is hit only when it has a click handler.
bool QZLabel::hitTest(CGPoint p) const { return hasOnClick() && QZNode::hitTest(p); }

// The wrapped lines are cached on text, width and font size and rebuilt only when one changes; the
// node's width is the wrap width, so 0 gives one line per paragraph.
std::vector<std::string> QZLabel::lines() const {
    std::string t = text();
    const float width = size().width;
    if (layout_.text != t || layout_.width != width || layout_.size != fontSize_) {
        const float pt = fontSize_;
        layout_.lines = QZWrapText(t, width, [pt](std::string_view s) {
            return QZMeasureText(std::string(s), pt).width;
        });
        layout_.text = std::move(t);
        layout_.width = width;
        layout_.size = fontSize_;
    }
    return layout_.lines;
}

float QZLabel::lineHeight() const {
    // "Ag" spans a capital and a descender, giving a full line's height.
    float h = QZMeasureText("Ag", fontSize_).height;
    return h > 0.0f ? h : fontSize_;  // no font: the size itself
}

// Block height is n lines plus n - 1 gaps: 3 lines of 20 with spacing 4 give 68, so Center in a
// 100-high label starts 16 lower. The colour is multiplied into the renderer's current one, and
// empty lines draw nothing but still advance y.
void QZLabel::draw(QZRenderer& r) {
    QZNode::draw(r);
    const std::vector<std::string> ls = lines();
    if (ls.empty()) return;
    const float lh = lineHeight();
    const float blockHeight = ls.size() * lh + (ls.size() - 1) * lineSpacing_;
    float y = position().y;
    if (valign_ == VAlign::Center) y += (size().height - blockHeight) / 2;
    if (valign_ == VAlign::Bottom) y += size().height - blockHeight;
    r.push();
    r.setImageData(nullptr);
    r.setColor(mulColor(r.color(), color_));
    for (const std::string& line : ls) {
        CGPoint at{position().x, y};
        if (align_ != Align::Left && !line.empty()) {
            float w = QZMeasureText(line, fontSize_).width;
            at.x += align_ == Align::Center ? (size().width - w) / 2 : size().width - w;
        }
        if (!line.empty()) r.drawText(line, at, fontSize_);
        y += lh + lineSpacing_;
    }
    r.pop();
}

// ---------------------------------------------------------------------------
// QZImage

QZImage::QZImage() = default;
QZImage::~QZImage() = default;

QZRef<QZImage> QZImage::imageWithFile(const std::string& path) {
    auto i = QZMake<QZImage>();
    i->setImage(path);
    return i;
}

// The path is kept even when loading fails and the image is null.
void QZImage::setImage(const std::string& path) {
    path_ = path;
    setImageData(loadImage(path).get());
}

void QZImage::setImageData(QZImageData* image) {
    image_ = image;
    // Takes the image's size only when unsized and not filling its parent.
    if (image_ && size().width <= 0 && size().height <= 0 && !fillsParent()) setSize(image_->size());
}

bool QZImage::hitTest(CGPoint p) const { return hasOnClick() && QZNode::hitTest(p); }

void QZImage::draw(QZRenderer& r) {
    QZNode::draw(r);
    drawImage(r, image_.get(), frame());
}

// ---------------------------------------------------------------------------
// QZButton

QZButton::QZButton() = default;
QZButton::~QZButton() = default;

void QZButton::setImage(const std::string& path) {
    imagePath_ = path;
    image_ = loadImage(path);
    if (image_ && size().width <= 0 && size().height <= 0) setSize(image_->size());
}
void QZButton::setPressedImage(const std::string& path) { pressedImage_ = loadImage(path); }
void QZButton::setDisabledImage(const std::string& path) { disabledImage_ = loadImage(path); }

// Each state falls back to the normal image when its own image is not set.
QZImageData* QZButton::currentImage() const {
    if (!enabled() && disabledImage_) return disabledImage_.get();
    if (enabled() && pressed_ && pressedImage_) return pressedImage_.get();
    return image_.get();
}

void QZButton::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    binding_ = QZBinding::bind(this, dynamic_cast<QZDataSource*>(source), QZBindTarget::Enabled);
}

void QZButton::buttonDownPoint(unsigned button, CGPoint p) {
    QZNode::buttonDownPoint(button, p);
    if (button == msLeft) pressed_ = true;
}

void QZButton::buttonUpPoint(unsigned button, CGPoint p) {
    QZNode::buttonUpPoint(button, p);
    if (button == msLeft) pressed_ = false;
}

// Sliding off the button drops the pressed look.
void QZButton::mouseLeave() {
    QZNode::mouseLeave();
    pressed_ = false;
}

void QZButton::click() {
    pressed_ = false;
    QZNode::click();
}

void QZButton::draw(QZRenderer& r) {
    QZNode::draw(r);
    drawImage(r, currentImage(), frame());
}

// ---------------------------------------------------------------------------
// QZTextInput

QZTextInput::QZTextInput() : font_(QZMake<QZFont>()), own_(QZMake<QZStringDataSource>()) {}
QZTextInput::~QZTextInput() = default;

// A null font is replaced by a new default one, so this setter never leaves font_ null for
// textInput and draw.
void QZTextInput::setFont(QZFont* font) { font_ = font ? QZRef<QZFont>(font) : QZMake<QZFont>(); }

// A bound source that is not a string source is passed over for own_; store makes the same choice,
// so reads and writes go to one place.
QZStringDataSource* QZTextInput::stringSource() const {
    if (binding_)
        if (auto* s = dynamic_cast<QZStringDataSource*>(binding_->source())) return s;
    return own_.get();
}

std::string QZTextInput::text() const { return stringSource()->string(); }

void QZTextInput::store(std::string text) {
    if (binding_ && dynamic_cast<QZStringDataSource*>(binding_->source()))
        binding_->writeString(std::move(text));
    else
        own_->setString(std::move(text));
}

void QZTextInput::setText(QZString* text) { store(text ? text->str() : std::string()); }

void QZTextInput::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    auto* s = dynamic_cast<QZStringDataSource*>(source);
    // Another kind of source is logged and bound as null.
    if (source && !s) QZLog("QZTextInput %@: a text field shows a string data source, not %@", name(), source);
    binding_ = QZBinding::bind(this, s, QZBindTarget::Value);
}

// Takes focus only when the scene has none and this field and every node above it are visible and
// enabled, so it never takes focus from another node.
bool QZTextInput::takeFreeKeyFocus() {
    QZScene* sc = scene();
    if (!sc || sc->keyFocus() || !shownAndEnabled(this)) return false;
    sc->setKeyFocus(this);
    return true;
}

void QZTextInput::onEnterStage() {
    QZNode::onEnterStage();
    takeFreeKeyFocus();
    scheduleUpdate();  // a field shown later (its form's state) takes the keys then
}

void QZTextInput::onExitStage() {
    unscheduleUpdate();
    QZNode::onExitStage();
}

void QZTextInput::update(float dt) {
    QZNode::update(dt);
    // Waiting for the keys changes nothing on screen, and only something
    // else can free them.
    if (!takeFreeKeyFocus()) QZScheduler::sharedScheduler()->callWaitsForChange();
}

void QZTextInput::buttonDownPoint(unsigned button, CGPoint p) {
    QZNode::buttonDownPoint(button, p);
    // A press on the field takes the keys even from another node.
    if (QZScene* sc = scene()) sc->setKeyFocus(this);
}

void QZTextInput::keyDown(unsigned code) {
    QZNode::keyDown(code);
    if (!shownAndEnabled(this)) return;
    if (code == kbBackspace) {
        std::string t = text();
        popChar(t);
        store(std::move(t));
    }
}

// Input is filtered to characters the font can draw, then appended one character at a time up to
// maxLength_ characters: with a limit of 5, "abc" plus "defg" becomes "abcde". The source is
// written only on a change.
void QZTextInput::textInput(const std::string& utf8) {
    QZNode::textInput(utf8);
    if (!shownAndEnabled(this)) return;
    std::string add = font_->filterText(utf8);
    std::string t = text();
    // Character by character, up to the limit.
    for (std::size_t i = 0; i < add.size() && utf8Length(t) < maxLength_;) {
        char32_t c;
        std::size_t len;
        nextChar(add, i, c, len);
        t.append(add, i, len);
        i += len;
    }
    if (t != text()) store(std::move(t));
}

// A caret "|" is appended while the field has the keys; the text is centred on the font size,
// never above the top: height 40 and size 16 put it 12 down.
void QZTextInput::draw(QZRenderer& r) {
    QZNode::draw(r);
    std::string t = text();
    QZScene* sc = scene();
    if (sc && sc->keyFocus() == this) t += "|";
    if (t.empty()) return;
    r.push();
    r.setImageData(nullptr);
    r.setColor(mulColor(r.color(), color_));
    float h = font_->size();
    r.drawText(t, CGPoint{position().x, position().y + std::max(0.0f, (size().height - h) / 2)}, h);
    r.pop();
}

// ---------------------------------------------------------------------------
// QZSpinbox

QZSpinbox::QZSpinbox() = default;
QZSpinbox::~QZSpinbox() = default;

QZNumberDataSource* QZSpinbox::numberSource() const {
    return binding_ ? dynamic_cast<QZNumberDataSource*>(binding_->source()) : nullptr;
}

double QZSpinbox::value() const { return value_; }

// A non-finite value becomes 0, then the optional bounds apply. It is written as real when the
// source is real or the step has a fraction, e.g. 0.5.
void QZSpinbox::setValue(double v) {
    if (!std::isfinite(v)) v = 0.0;
    if (min_) v = std::max(v, *min_);
    if (max_) v = std::min(v, *max_);
    value_ = v;
    if (binding_) {
        QZNumberDataSource* s = numberSource();
        bool real = (s && s->isReal()) || std::floor(step_) != step_;
        binding_->writeNumber(v, real);
    }
}

void QZSpinbox::inc() { setValue(value_ + step_); }
void QZSpinbox::dec() { setValue(value_ - step_); }

void QZSpinbox::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    auto* s = dynamic_cast<QZNumberDataSource*>(source);
    if (source && !s) QZLog("QZSpinbox %@: a spin box shows a number data source, not %@", name(), source);
    binding_ = QZBinding::bind(this, s, QZBindTarget::Value);
}

void QZSpinbox::buttonDownPoint(unsigned button, CGPoint p) {
    QZNode::buttonDownPoint(button, p);
    if (button == msLeft) {
        pressed_ = true;
        pressPoint_ = p;
    }
}

// Only a left press released inside an enabled box steps, and the side is where the press began:
// the left half decrements, the right half increments.
void QZSpinbox::buttonUpPoint(unsigned button, CGPoint p) {
    QZNode::buttonUpPoint(button, p);
    if (button != msLeft || !pressed_) return;
    pressed_ = false;
    if (!enabled() || !CGRectContainsPoint(frame(), p)) return;  // released elsewhere: no step
    if (pressPoint_.x < position().x + size().width / 2)
        dec();
    else
        inc();
}

// ---------------------------------------------------------------------------
// QZDragBox

QZDragBox::QZDragBox() = default;
QZDragBox::~QZDragBox() = default;

// Inserted through QZNode::insertChild because this class's insertChild forwards to content()
// again; children added to the box go into this node, which moves with the displacement.
QZNode* QZDragBox::content() {
    // Made on first use, once the box itself is fully made and held.
    if (!content_) {
        content_ = QZMake<QZNode>();
        content_->setPosition(CGPoint{0, displacement_});
        QZNode::insertChild(content_, 0);
    }
    return content_.get();
}

void QZDragBox::addChild(QZNode* child) { content()->addChild(child); }
void QZDragBox::insertChild(QZNode* child, std::size_t index) { content()->insertChild(child, index); }
// The content node itself is never removed; a child placed directly on the box is removed from the
// box.
void QZDragBox::removeChild(QZNode* child) {
    if (!child || child == content_.get()) return;
    if (child->parent() == content_.get())
        content_->removeChild(child);
    else
        QZNode::removeChild(child);
}
void QZDragBox::removeAllChildren() {
    if (content_) content_->removeAllChildren();
}

// The displacement lies between minDisplacementY_ (0 or below) and 0: with a minimum of -300, 50
// gives 0 and -400 gives -300; non-finite gives 0.
float QZDragBox::clamp(float y) const {
    if (!std::isfinite(y)) return 0.0f;
    return std::clamp(y, std::min(0.0f, minDisplacementY_), 0.0f);
}

void QZDragBox::setMinDisplacementY(float y) {
    minDisplacementY_ = std::isfinite(y) ? std::min(0.0f, y) : 0.0f;
    // A bound offset is shown again within the new limits; the source keeps
    // its value (a list filled after the file was loaded gets its kept
    // scroll position back).
    if (binding_)
        binding_->refresh();
    else
        applyDisplacement(displacement_, false);
}

void QZDragBox::setDisplacementY(float y) {
    glideTarget_.reset();
    applyDisplacement(y, true);
}

// The binding is written only on a change and when notify is set, so a value re-shown from the
// source is not written back.
void QZDragBox::applyDisplacement(float y, bool notify) {
    float c = clamp(y);
    bool changed = c != displacement_;
    displacement_ = c;
    if (content_) content_->setPosition(CGPoint{0, displacement_});
    if (notify && changed && binding_) binding_->writeNumber(displacement_, true);
}

// Puts point.y at the vertical centre: height 200 and y 500 give -400, then clamped; otherwise
// update glides there.
void QZDragBox::scrollToImmediately(CGPoint point, bool immediately) {
    float target = clamp(size().height / 2 - point.y);
    if (immediately) {
        setDisplacementY(target);
    } else {
        glideTarget_ = target;
        scheduleUpdate();
    }
}

void QZDragBox::update(float dt) {
    QZNode::update(dt);
    if (!glideTarget_ || tracking_) return;
    // Glide: close most of the distance each frame, snap at the end.
    float d = *glideTarget_ - displacement_;
    // Closes a fraction min(1, dt * 10) of the gap each frame, about a sixth at 60 fps, snapping
    // within 0.5 or once dt reaches 0.1; it waits while a drag is tracked.
    float k = std::min(1.0f, dt * 10.0f);
    if (std::fabs(d) < 0.5f || k >= 1.0f) {
        applyDisplacement(*glideTarget_, true);
        glideTarget_.reset();
    } else {
        applyDisplacement(displacement_ + d * k, true);
    }
}

void QZDragBox::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    auto* s = dynamic_cast<QZNumberDataSource*>(source);
    if (source && !s) QZLog("QZDragBox %@: the scroll offset is a number data source, not %@", name(), source);
    binding_ = QZBinding::bind(this, s, QZBindTarget::Scroll);
}

// Looks upward from the pressed node's parent for the nearest drag box and hands it the press in
// scene coordinates.
void QZDragBox::pressStartedIn(QZNode* node, CGPoint parentPoint) {
    if (!node) return;
    QZNode* up = node->parent();
    CGPoint scenePoint = up ? up->convertToScene(parentPoint) : parentPoint;
    for (QZNode* n = up; n; n = n->parent()) {
        if (auto* box = dynamic_cast<QZDragBox*>(n)) {
            box->beginTracking(scenePoint, node);
            return;
        }
    }
}

// A box off the scene, disabled, or whose scene's mouse focus is held by another node does not
// track; otherwise it records the press, stops any glide and takes mouse focus so later moves
// reach it.
void QZDragBox::beginTracking(CGPoint scenePoint, QZNode* pressed) {
    QZScene* sc = scene();
    if (!sc || !enabled()) return;
    // Someone else holds the pointer (a cell, a piece being dragged).
    if (sc->mouseFocus() && sc->mouseFocus() != this) return;
    tracking_ = true;
    dragging_ = false;
    pressScene_ = scenePoint;
    pressDisplacement_ = displacement_;
    pressed_ = pressed;
    glideTarget_.reset();
    sc->setMouseFocus(this);
}

void QZDragBox::buttonDownPoint(unsigned button, CGPoint p) {
    QZNode::buttonDownPoint(button, p);
    if (button != msLeft) return;
    QZNode* up = parent();
    beginTracking(up ? up->convertToScene(p) : p, this);
}

void QZDragBox::mouseMove(CGPoint p) {
    QZNode::mouseMove(p);
    if (!tracking_) return;
    QZNode* up = parent();
    CGPoint s = up ? up->convertToScene(p) : p;
    float dy = s.y - pressScene_.y;
    // Once vertical travel passes kDragThreshold the pending click is cancelled and a pressed
    // button released, so letting go does not click it; the offset then follows the pointer from
    // its value at the press.
    if (!dragging_ && std::fabs(dy) > kDragThreshold) {
        dragging_ = true;
        if (QZScene* sc = scene()) sc->cancelClick();
        if (auto* b = dynamic_cast<QZButton*>(pressed_.get())) b->setPressed(false);
    }
    if (dragging_) applyDisplacement(pressDisplacement_ + dy, true);
}

void QZDragBox::buttonUpPoint(unsigned button, CGPoint p) {
    QZNode::buttonUpPoint(button, p);
    if (!tracking_ || button != msLeft) return;
    tracking_ = false;
    dragging_ = false;
    if (auto* b = dynamic_cast<QZButton*>(pressed_.get())) b->setPressed(false);
    pressed_ = nullptr;
    // Mouse focus is handed back only if this box still holds it.
    if (QZScene* sc = scene(); sc && sc->mouseFocus() == this) sc->setMouseFocus(nullptr);
}

// ---------------------------------------------------------------------------
// QZNodeList

void QZNodeList::insertChild(QZNode* child, std::size_t index) {
    QZNode::insertChild(child, index);
    onRelayout();
}
void QZNodeList::removeChild(QZNode* child) {
    QZNode::removeChild(child);
    onRelayout();
}
void QZNodeList::removeAllChildren() {
    QZNode::removeAllChildren();
    onRelayout();
}

// Children are stacked in order from 0 with spacing_ between: vertical heights 20 and 30 with
// spacing 5 put them at y 0 and 25.
void QZNodeList::onRelayout() {
    float at = 0.0f;
    for (const auto& c : children()) {
        if (vertical_) {
            c->setPosition(CGPoint{0, at});
            at += c->size().height + spacing_;
        } else {
            c->setPosition(CGPoint{at, 0});
            at += c->size().width + spacing_;
        }
    }
    QZNode::onRelayout();
}

// ---------------------------------------------------------------------------
// QZVariantContainer

QZVariantContainer::QZVariantContainer() = default;
QZVariantContainer::~QZVariantContainer() = default;

void QZVariantContainer::selectChild(const std::string& name) {
    selected_ = name;
    hasSelection_ = true;
    // Every child with the name is shown and the rest hidden, so no match hides all; later
    // insertions follow the remembered name.
    for (const auto& c : children()) c->setVisible(c->name() == name);
}

QZNode* QZVariantContainer::selectedChild() const {
    if (!hasSelection_) return nullptr;
    for (const auto& c : children())
        if (c->name() == selected_) return c.get();
    return nullptr;
}

void QZVariantContainer::insertChild(QZNode* child, std::size_t index) {
    QZNode::insertChild(child, index);
    // Before any selection an inserted child keeps its own visibility.
    if (child && hasSelection_) child->setVisible(child->name() == selected_);
}

void QZVariantContainer::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    binding_ = QZBinding::bind(this, dynamic_cast<QZDataSource*>(source), QZBindTarget::Variant);
}

// ---------------------------------------------------------------------------
// QZProgress

QZProgress::QZProgress() = default;
QZProgress::~QZProgress() = default;

void QZProgress::setImage(const std::string& path) { setImageData(loadImage(path).get()); }

void QZProgress::setImageData(QZImageData* image) {
    image_ = image;
    if (image_ && size().width <= 0 && size().height <= 0) setSize(image_->size());
}

void QZProgress::setValue(float v) { value_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void QZProgress::setDataSource(QZObject* source) {
    QZNode::setDataSource(source);
    binding_ = QZBinding::bind(this, dynamic_cast<QZDataSource*>(source), QZBindTarget::Progress);
}

bool QZProgress::hitTest(CGPoint p) const { return hasOnClick() && QZNode::hitTest(p); }

// Both rect and texture width scale by the value, so the image is cropped, not squeezed: at 0.25 a
// 200-wide bar shows its left quarter in 50.
void QZProgress::draw(QZRenderer& r) {
    QZNode::draw(r);
    if (!image_ || value_ <= 0.0f) return;
    r.push();
    r.setImageData(image_.get());
    CGRect rect = frame();
    rect.size.width *= value_;
    r.drawRectWithTexRect(rect, CGRect{{0, 0}, {value_, 1}});
    r.pop();
}
