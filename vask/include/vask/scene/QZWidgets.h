// The node kinds that scene files build and the game's code drives: text,
// pictures, buttons, a text field with its font, a number spin box, a
// vertically dragged scroll box, a list that lays its children out in order,
// a container that shows one child of several, and a progress bar.
//
// Every kind is a registered class with a factory, so a file can name it
// (docs/formats/scene-files.md). Each shows a bound data source
// (`setDataSource:`, or a <bind> of a file): QZLabel its text, QZTextInput
// and QZSpinbox their value (two-way: their edits set the source),
// QZDragBox its scroll offset (two-way), QZProgress its value and
// QZVariantContainer the child named by a string.
//
// Decorative kinds (text, image, progress) take no press unless they have a
// click string, so a press reaches the button or item beneath them.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/scene/QZNode.h"

class QZBinding;
class QZDataSource;
class QZImageData;
class QZString;
class QZStringDataSource;
class QZNumberDataSource;

// A font: the file it comes from and its size, and which characters it can
// draw. Without a real font behind it (headless), printable ASCII and the
// Latin-1 letters count as drawable; the platform layer may install a test
// that asks the loaded font.
class QZFont : public QZObject {
    QZ_DECLARE_CLASS(QZFont)
public:
    QZFont() = default;
    QZFont(std::string path, float size) : path_(std::move(path)), size_(size) {}
    const std::string& path() const { return path_; }
    float size() const { return size_; }

    bool canDraw(char32_t c) const;
    // `filterString:`: the text with every character the font cannot draw
    // left out (also broken UTF-8 bytes); none for none.
    QZRef<QZString> filterString(QZString* text) const;
    std::string filterText(std::string_view utf8) const;

    using GlyphTest = std::function<bool(const QZFont& font, char32_t c)>;
    // Replaces the drawable-character test (none restores the default).
    static void setGlyphTest(GlyphTest test);

    std::string description() const override;

private:
    std::string path_;
    float size_ = 16.0f;
};

// Lays text out in lines: it breaks at every "\n" and, when `width` > 0,
// wraps on spaces so that no line is wider than `width` (by `measure`); a
// word wider than `width` on its own is broken between characters (UTF-8
// kept whole), at least one character per line. Spaces at a wrap are
// dropped; a width of 0 or less only breaks at "\n".
std::vector<std::string> QZWrapText(std::string_view text, float width,
                                    const std::function<float(std::string_view)>& measure);

// Text: a label. Its text breaks at "\n" and wraps at the node's width (when
// it has one); the lines are aligned horizontally in the node's width and
// the block vertically in its height, `lineSpacing` points between lines.
class QZLabel : public QZNode {
    QZ_DECLARE_CLASS(QZLabel)
public:
    enum class Align { Left, Center, Right };
    enum class VAlign { Top, Center, Bottom };

    QZLabel();
    ~QZLabel() override;
    static QZRef<QZLabel> labelWithText(std::string text);

    // Holds the same string object and shows later in-place edits of it;
    // none shows no text.
    void setText(QZString* text) override;
    QZString* textObject() const { return text_.get(); }
    // What the label shows now.
    std::string text() const;
    // Shows the text of a string-table key in the player's language
    // (QZLocalize: a key without an entry shows itself).
    void setTextKey(std::string key);
    const std::string& textKey() const { return textKey_; }

    void setFontPath(std::string path) { fontPath_ = std::move(path); }
    const std::string& fontPath() const { return fontPath_; }
    void setFontSize(float size) { fontSize_ = size; }
    float fontSize() const { return fontSize_; }
    void setColor(uint32_t argb) { color_ = argb; }
    uint32_t color() const { return color_; }
    void setAlign(Align a) { align_ = a; }
    Align align() const { return align_; }
    void setVerticalAlign(VAlign a) { valign_ = a; }
    VAlign verticalAlign() const { return valign_; }
    // Points added between lines (may be negative; 0).
    void setLineSpacing(float s) { lineSpacing_ = std::isfinite(s) ? s : 0.0f; }
    float lineSpacing() const { return lineSpacing_; }
    // The lines drawn now (the text wrapped at the node's width).
    std::vector<std::string> lines() const;
    // The height of one line of the font at the label's size.
    float lineHeight() const;
    // How a bound number is shown ("%i", "%.1f", "%i gold"); empty: plain.
    void setFormat(std::string format) { format_ = std::move(format); }
    const std::string& format() const { return format_; }

    // A number or string data source shown as the text.
    void setDataSource(QZObject* source) override;

    bool hitTest(CGPoint parentPoint) const override;
    void draw(QZRenderer& r) override;

private:
    QZRef<QZString> text_;
    std::string textKey_;
    std::string fontPath_;
    float fontSize_ = 16.0f;
    uint32_t color_ = 0xFFFFFFFFu;
    Align align_ = Align::Left;
    VAlign valign_ = VAlign::Top;
    float lineSpacing_ = 0.0f;
    std::string format_;
    QZRef<QZBinding> binding_;
    // The last layout, reused while text, width and size stay the same.
    struct Layout {
        std::string text;
        float width = -1.0f, size = 0.0f;
        std::vector<std::string> lines;
    };
    mutable Layout layout_;
};

// A picture.
class QZImage : public QZNode {
    QZ_DECLARE_CLASS(QZImage)
public:
    QZImage();
    ~QZImage() override;
    // A node showing the picture, sized to it.
    static QZRef<QZImage> imageWithFile(const std::string& path);

    // Loads the picture through the resource manager's getImage:; a node
    // without a size takes the picture's. A missing picture draws nothing.
    void setImage(const std::string& path) override;
    const std::string& imagePath() const { return path_; }
    void setImageData(QZImageData* image);
    QZImageData* imageData() const { return image_.get(); }

    bool hitTest(CGPoint parentPoint) const override;
    void draw(QZRenderer& r) override;

private:
    std::string path_;
    QZRef<QZImageData> image_;
};

// A button: a click string and its looks (normal, pressed, disabled). A
// bound boolean enables it.
class QZButton : public QZNode {
    QZ_DECLARE_CLASS(QZButton)
public:
    QZButton();
    ~QZButton() override;

    void setImage(const std::string& path) override;
    void setPressedImage(const std::string& path);
    void setDisabledImage(const std::string& path);
    const std::string& imagePath() const { return imagePath_; }
    bool isPressed() const { return pressed_; }
    void setPressed(bool p) { pressed_ = p; }
    // The picture drawn now (the disabled or pressed look when there is one).
    QZImageData* currentImage() const;

    void setDataSource(QZObject* source) override;

    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void mouseLeave() override;
    void click() override;
    void draw(QZRenderer& r) override;

private:
    std::string imagePath_;
    QZRef<QZImageData> image_, pressedImage_, disabledImage_;
    bool pressed_ = false;
    QZRef<QZBinding> binding_;
};

// A one-line text field editing a bound string data source. It takes the
// key focus when pressed, and whenever it is shown while the scene's key
// focus is free; it edits only while it and everything above it is shown and
// enabled; typed characters its font cannot draw are left out.
class QZTextInput : public QZNode {
    QZ_DECLARE_CLASS(QZTextInput)
public:
    QZTextInput();
    ~QZTextInput() override;

    QZFont* font() const { return font_.get(); }
    void setFont(QZFont* font);
    void setColor(uint32_t argb) { color_ = argb; }
    uint32_t color() const { return color_; }
    // Most characters the field takes (32).
    void setMaxLength(unsigned n) { maxLength_ = n; }
    unsigned maxLength() const { return maxLength_; }

    // The edited text: the bound source's, or the field's own without one.
    std::string text() const;
    // Replaces the text (through the bound source when there is one).
    void setText(QZString* text) override;
    void setDataSource(QZObject* source) override;
    QZStringDataSource* stringSource() const;

    void onEnterStage() override;
    void onExitStage() override;
    void update(float dt) override;
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void keyDown(unsigned code) override;
    void textInput(const std::string& utf8) override;
    void draw(QZRenderer& r) override;

private:
    void store(std::string text);
    // Takes the scene's key focus when no node has it; true when taken.
    bool takeFreeKeyFocus();
    QZRef<QZFont> font_;
    uint32_t color_ = 0xFFFFFFFFu;
    unsigned maxLength_ = 32;
    QZRef<QZStringDataSource> own_;
    QZRef<QZBinding> binding_;
};

// A number with a step: a press and release on its left half takes a step
// down, on its right half a step up (also `dec` / `inc`). Two-way with a bound number
// data source; text children named in the file show the value through their
// own bindings.
class QZSpinbox : public QZNode {
    QZ_DECLARE_CLASS(QZSpinbox)
public:
    QZSpinbox();
    ~QZSpinbox() override;

    void setStep(float step) { step_ = step; }
    float step() const { return step_; }
    void setMin(std::optional<double> v) { min_ = v; }
    void setMax(std::optional<double> v) { max_ = v; }

    double value() const;
    void setValue(double v);
    void inc();
    void dec();

    void setDataSource(QZObject* source) override;
    QZNumberDataSource* numberSource() const;

    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;

private:
    friend class QZBinding;
    void showValue(double v) { value_ = v; }
    float step_ = 1.0f;
    double value_ = 0.0;
    std::optional<double> min_, max_;
    QZRef<QZBinding> binding_;
    CGPoint pressPoint_;
    bool pressed_ = false;
};

// A box whose items are scrolled vertically by dragging. Items are added as
// its children (at 0,Y in the box's own space) and move with the scroll
// offset (0 at the top, down to `minDisplacementY`, which is ≤ 0). A press
// on an item or on the box starts a possible drag; once the pointer has
// moved more than a few points the press clicks nothing. The offset is
// two-way with a bound number data source. Items are cut to the box: a part
// scrolled outside it is neither drawn nor pressed.
class QZDragBox : public QZNode {
    QZ_DECLARE_CLASS(QZDragBox)
public:
    QZDragBox();
    ~QZDragBox() override;

    // How far the pointer moves before a press becomes a drag (points).
    static constexpr float kDragThreshold = 8.0f;

    // A bound box shows its source's offset again within the new limit.
    void setMinDisplacementY(float y);
    float minDisplacementY() const { return minDisplacementY_; }
    // The scroll offset (0 .. minDisplacementY).
    float displacementY() const { return displacement_; }
    void setDisplacementY(float y);
    // Scrolls so that the point (an item's centre, in the items' space)
    // comes to the box's middle, within the limits; immediately or over a
    // short glide.
    void scrollToImmediately(CGPoint point, bool immediately);
    bool isDragging() const { return dragging_; }

    // Items live in an inner node that scrolls (the box's only child);
    // these reach the items.
    void addChild(QZNode* child) override;
    void insertChild(QZNode* child, std::size_t index) override;
    void removeChild(QZNode* child) override;
    void removeAllChildren() override;
    QZNode* content();

    void setDataSource(QZObject* source) override;

    // A press inside a drag box's subtree: the nearest drag box above the
    // node starts following the pointer, unless the node took the pointer
    // for itself. The scene calls it for every press of the left button on
    // a node below a drag box, whatever the node is (a button, a picture
    // with a click, a plain node that holds an item's parts).
    static void pressStartedIn(QZNode* node, CGPoint parentPoint);

    bool clipsChildren() const override { return true; }
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void mouseMove(CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void update(float dt) override;

private:
    friend class QZBinding;
    void beginTracking(CGPoint scenePoint, QZNode* pressed);
    void applyDisplacement(float y, bool notify);
    float clamp(float y) const;

    QZRef<QZNode> content_;
    float minDisplacementY_ = 0.0f;
    float displacement_ = 0.0f;
    bool tracking_ = false;
    bool dragging_ = false;
    CGPoint pressScene_;
    float pressDisplacement_ = 0.0f;
    QZWeak<QZNode> pressed_;
    std::optional<float> glideTarget_;
    QZRef<QZBinding> binding_;
};

// Lays its children out one after the other in child order, from its
// top-left: in a row (horizontal) or a column, with a gap between them.
class QZNodeList : public QZNode {
    QZ_DECLARE_CLASS(QZNodeList)
public:
    QZNodeList() = default;
    void setVertical(bool v) {
        vertical_ = v;
        onRelayout();
    }
    bool vertical() const { return vertical_; }
    void setSpacing(float s) {
        spacing_ = s;
        onRelayout();
    }
    float spacing() const { return spacing_; }

    // (addChild goes through insertChild.)
    void insertChild(QZNode* child, std::size_t index) override;
    void removeChild(QZNode* child) override;
    void removeAllChildren() override;
    void onRelayout() override;

private:
    bool vertical_ = false;
    float spacing_ = 0.0f;
};

// Shows the one child of the selected name and hides the others
// (`selectChild:`; a bound string selects too). An unknown name hides all.
class QZVariantContainer : public QZNode {
    QZ_DECLARE_CLASS(QZVariantContainer)
public:
    QZVariantContainer();
    ~QZVariantContainer() override;
    void selectChild(const std::string& name);
    const std::string& selectedName() const { return selected_; }
    QZNode* selectedChild() const;

    void insertChild(QZNode* child, std::size_t index) override;
    void setDataSource(QZObject* source) override;

private:
    std::string selected_;
    bool hasSelection_ = false;
    QZRef<QZBinding> binding_;
};

// A picture shown from its left edge up to a fraction (0..1) of its width.
class QZProgress : public QZNode {
    QZ_DECLARE_CLASS(QZProgress)
public:
    QZProgress();
    ~QZProgress() override;

    void setImage(const std::string& path) override;
    void setImageData(QZImageData* image);
    QZImageData* imageData() const { return image_.get(); }
    // Kept within 0..1 (a value that is not a number reads 0).
    void setValue(float v);
    float value() const { return value_; }

    void setDataSource(QZObject* source) override;
    bool hitTest(CGPoint parentPoint) const override;
    void draw(QZRenderer& r) override;

private:
    QZRef<QZImageData> image_;
    float value_ = 0.0f;
    QZRef<QZBinding> binding_;
};

// Shows a number with a format that a file gives: one placeholder of
// "%i" "%d" "%u" "%li" "%lli" "%f" "%g" with an optional zero flag, width
// and precision, and "%%"; any other format shows the number plain (and
// logs once per format).
std::string QZFormatNumberForDisplay(const std::string& format, double value, bool isReal);
