// A node bound to a data source: the node shows the source's value at once
// and again after every set. The binding holds the source and subscribes
// to it; it is tied to the node weakly and ends (unsubscribing) when it is
// released. Two-way kinds (text field, spin box, drag box) write their edits
// through the binding, which does not echo them back to the node.
#pragma once

#include <string>
#include <string_view>

#include "vask/core/QZDataSource.h"
#include "vask/scene/QZNode.h"

// What a bound value drives.
enum class QZBindTarget {
    Own,       // the node kind's own value (see QZWidgets.h); a plain node: State
    Text,      // the text (numbers through a format)
    Value,     // a spin box's number, a text field's text (two-way)
    Scroll,    // a drag box's scroll offset (two-way)
    Progress,  // a progress bar's value 0..1
    Variant,   // the child a variant container shows
    State,     // the node-level state of that name
    Enabled,
    Disabled,
    Visible,
    Hidden,
};

// "text", "value", ... as the files write them; false for an unknown word.
bool QZParseBindTarget(std::string_view word, QZBindTarget& out);
// The target a node kind takes by default (Own resolved).
QZBindTarget QZDefaultBindTarget(const QZNode* node);

class QZBinding : public QZObject {
    QZ_DECLARE_CLASS(QZBinding)
public:
    QZBinding() = default;
    ~QZBinding() override;

    // Binds and shows the value now. None for no node or no source.
    static QZRef<QZBinding> bind(QZNode* node, QZDataSource* source, QZBindTarget to,
                                 std::string format = {});

    QZNode* node() const { return node_.get(); }
    QZDataSource* source() const { return source_.get(); }
    QZBindTarget target() const { return to_; }

    // Shows the source's value on the node again.
    void refresh();
    // Two-way kinds: sets the source without the value coming back.
    void writeNumber(double v, bool real);
    void writeString(std::string s);

private:
    void apply();
    QZWeak<QZNode> node_;
    QZRef<QZDataSource> source_;
    QZDataSource::Token token_ = 0;
    QZBindTarget to_ = QZBindTarget::Own;
    std::string format_;
    bool writing_ = false;
};
