// Test helper: the string-table texts (labels with a textKey) under a node
// whose wrapped lines are taller than their label, one description each
// ("<key>: <n> lines, <height> > <label height>"); empty when all fit.
// QZInEachLanguage runs a check under the English, German and French
// locales and goes back to English after (also when the check fails).
#pragma once

#include <string>
#include <vector>

#include "vask/core/QZFormat.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZLocale.h"

inline void QZCollectKeyedLabels(QZNode* node, std::vector<QZLabel*>& out) {
    if (!node) return;
    if (auto* l = dynamic_cast<QZLabel*>(node); l && !l->textKey().empty()) out.push_back(l);
    for (const auto& c : node->children()) QZCollectKeyedLabels(c.get(), out);
}

inline std::vector<std::string> QZTextsOverflowing(const std::vector<QZLabel*>& labels) {
    std::vector<std::string> out;
    for (QZLabel* l : labels) {
        const auto lines = l->lines();
        const float n = static_cast<float>(lines.size());
        const float height = n * l->lineHeight() + (n > 0 ? n - 1 : 0) * l->lineSpacing();
        if (height > l->size().height + 0.5f)
            out.push_back(QZFormat("%@: %i lines, %g > %g", l->textKey(), static_cast<int>(lines.size()),
                                   static_cast<double>(height), static_cast<double>(l->size().height)));
    }
    return out;
}

template <class Check>
void QZInEachLanguage(Check check) {
    struct Restore {
        ~Restore() {
            QZLocale::setupLocaleFromString("en_GB.UTF-8");
            QZLocalizeReset();
        }
    } restore;
    for (const char* locale : {"en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        QZLocale::setupLocaleFromString(locale);
        QZLocalizeReset();
        check(locale);
    }
}
