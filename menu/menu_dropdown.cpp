/*
 * Keeps a chosen index into a list of texts. The methods all set it through
 * setValueWithoutNotify(), which clamps it and rewrites the caption; choose() adds the notice to
 * the listener.
 */
#include "menu/menu_dropdown.h"

#include <algorithm>

namespace tablaro {

void MenuDropdown::setOptions(std::vector<std::string> entries) {
    options = std::move(entries);
    setValueWithoutNotify(0);
}

void MenuDropdown::choose(int index) {
    const int before = value;
    setValueWithoutNotify(index);
    // Compared after clamping: with 3 entries and value 2, choose(7) stays at 2 and is silent.
    if (value != before && onValueChanged) onValueChanged(value);
}

void MenuDropdown::next() {
    // An empty list would make the remainder below divide by zero.
    if (options.empty()) return;
    choose((value + 1) % static_cast<int>(options.size()));
}

void MenuDropdown::setValueWithoutNotify(int index) {
    value = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
    refresh();
}

void MenuDropdown::refresh() {
    if (caption) caption->text = options.empty() ? std::string() : options[static_cast<size_t>(value)];
}

}  // namespace tablaro
