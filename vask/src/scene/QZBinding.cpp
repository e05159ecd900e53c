/*
 * Keeps a scene node in step with a data source. bind picks the node property to drive (the node's
 * default when Own is given), subscribes to the source and applies the current value at once; each
 * later change notification calls apply again. apply reads the source as text, number or flag
 * through the helpers below and writes the result according to the target kind. writeNumber and
 * writeString push values back into the source with writing_ set, so any apply reached during that
 * write is skipped. The destructor ends the subscription.
 */
#include "vask/scene/QZBinding.h"

#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZWidgets.h"

QZ_DEFINE_CLASS(QZBinding, QZObject)

namespace {

// Only number and string sources give a flag; a string is true only when it is exactly "1", "YES",
// "yes" or "true", so "True" or "on" read as false.
bool sourceBool(QZDataSource* s) {
    if (auto* n = dynamic_cast<QZNumberDataSource*>(s)) return n->boolValue();
    if (auto* t = dynamic_cast<QZStringDataSource*>(s)) {
        const std::string& v = t->string();
        return v == "1" || v == "YES" || v == "yes" || v == "true";
    }
    return false;
}

// A string source is parsed through QZStr's doubleValue; any other kind of source reads as 0.
double sourceNumber(QZDataSource* s) {
    if (auto* n = dynamic_cast<QZNumberDataSource*>(s)) return n->doubleValue();
    if (auto* t = dynamic_cast<QZStringDataSource*>(s)) return QZStr(t->string())->doubleValue();
    return 0.0;
}

std::string sourceText(QZDataSource* s, const std::string& format) {
    if (auto* t = dynamic_cast<QZStringDataSource*>(s)) return t->string();
    if (auto* n = dynamic_cast<QZNumberDataSource*>(s))
        return n->isReal() ? QZFormatNumberForDisplay(format, n->doubleValue(), true)
                           : QZFormatNumberForDisplay(format, static_cast<double>(n->longLongValue()), false);
    return {};
}

}  // namespace

// Exact match against the fixed table; the empty word means Own. On no match it returns false and
// leaves out untouched.
bool QZParseBindTarget(std::string_view w, QZBindTarget& out) {
    static const std::pair<std::string_view, QZBindTarget> words[] = {
        {"", QZBindTarget::Own},           {"text", QZBindTarget::Text},
        {"value", QZBindTarget::Value},    {"scroll", QZBindTarget::Scroll},
        {"progress", QZBindTarget::Progress}, {"variant", QZBindTarget::Variant},
        {"state", QZBindTarget::State},    {"enabled", QZBindTarget::Enabled},
        {"disabled", QZBindTarget::Disabled}, {"visible", QZBindTarget::Visible},
        {"hidden", QZBindTarget::Hidden},
    };
    for (auto& [word, t] : words) {
        if (word == w) {
            out = t;
            return true;
        }
    }
    return false;
}

// The first matching class wins, so the order of the checks decides for a node that is more than
// one of these; anything unlisted falls back to State.
QZBindTarget QZDefaultBindTarget(const QZNode* node) {
    if (dynamic_cast<const QZLabel*>(node)) return QZBindTarget::Text;
    if (dynamic_cast<const QZTextInput*>(node) || dynamic_cast<const QZSpinbox*>(node)) return QZBindTarget::Value;
    if (dynamic_cast<const QZDragBox*>(node)) return QZBindTarget::Scroll;
    if (dynamic_cast<const QZProgress*>(node)) return QZBindTarget::Progress;
    if (dynamic_cast<const QZVariantContainer*>(node)) return QZBindTarget::Variant;
    if (dynamic_cast<const QZButton*>(node)) return QZBindTarget::Enabled;
    return QZBindTarget::State;
}

QZBinding::~QZBinding() {
    if (source_ && token_) source_->unsubscribe(token_);
}

QZRef<QZBinding> QZBinding::bind(QZNode* node, QZDataSource* source, QZBindTarget to, std::string format) {
    // A null node or source gives a null binding with no subscription.
    if (!node || !source) return nullptr;
    auto b = QZMake<QZBinding>();
    b->node_ = node;
    b->source_ = source;
    b->to_ = to == QZBindTarget::Own ? QZDefaultBindTarget(node) : to;
    b->format_ = std::move(format);
    QZBinding* raw = b.get();
    // Tied to the binding itself: once it is gone the callback is never run.
    b->token_ = source->subscribe([raw](QZDataSource*) { raw->apply(); }, raw);
    // Applied once now, so the node shows the source's value before any change arrives.
    b->apply();
    return b;
}

void QZBinding::refresh() { apply(); }

void QZBinding::writeNumber(double v, bool real) {
    auto* n = dynamic_cast<QZNumberDataSource*>(source_.get());
    // Only a number source takes the write; an integer write truncates through the cast, so 2.9 is
    // stored as 2.
    if (!n) return;
    writing_ = true;
    if (real)
        n->setDouble(v);
    else
        n->setLongLong(static_cast<int64_t>(v));
    writing_ = false;
}

void QZBinding::writeString(std::string s) {
    auto* t = dynamic_cast<QZStringDataSource*>(source_.get());
    if (!t) return;
    writing_ = true;
    t->setString(std::move(s));
    writing_ = false;
}

void QZBinding::apply() {
    // The node is held weakly: once it is gone apply does nothing. While this binding writes to
    // the source, apply is skipped so the value the node just sent is not pushed back onto it.
    QZRef<QZNode> node = node_.lock();
    if (!node || !source_ || writing_) return;
    QZDataSource* s = source_.get();
    switch (to_) {
        case QZBindTarget::Own:
        case QZBindTarget::Text: {
            std::string format = format_;
            // The label's own format is used only when the binding was given none.
            if (auto* label = dynamic_cast<QZLabel*>(node.get()); label && format.empty()) format = label->format();
            node->setText(QZStr(sourceText(s, format)));
            break;
        }
        case QZBindTarget::Value:
            if (auto* spin = dynamic_cast<QZSpinbox*>(node.get()))
                spin->showValue(sourceNumber(s));
            else if (!dynamic_cast<QZTextInput*>(node.get()))  // a text field reads its source as it draws
                node->setText(QZStr(sourceText(s, format_)));
            break;
        case QZBindTarget::Scroll:
            if (auto* box = dynamic_cast<QZDragBox*>(node.get()))
                box->applyDisplacement(static_cast<float>(sourceNumber(s)), false);
            break;
        case QZBindTarget::Progress:
            if (auto* p = dynamic_cast<QZProgress*>(node.get())) p->setValue(static_cast<float>(sourceNumber(s)));
            break;
        case QZBindTarget::Variant:
            if (auto* v = dynamic_cast<QZVariantContainer*>(node.get())) v->selectChild(sourceText(s, format_));
            break;
        case QZBindTarget::State: {
            std::string name = sourceText(s, format_);
            // An empty name leaves the state as it is, and setState runs only when the name
            // differs from the current state.
            if (!name.empty() && node->state() != name) node->setState(name);
            break;
        }
        case QZBindTarget::Enabled: node->setEnabled(sourceBool(s)); break;
        case QZBindTarget::Disabled: node->setEnabled(!sourceBool(s)); break;
        case QZBindTarget::Visible: node->setVisible(sourceBool(s)); break;
        case QZBindTarget::Hidden: node->setVisible(!sourceBool(s)); break;
    }
}
