#pragma once
// A list of choices of which one is shown (the menu's player-count list).
// Choosing an entry tells the listener its index; filling the list replaces
// its entries and chooses the first.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/components.h"

namespace tablaro {

class MenuDropdown : public Behaviour {
public:
    std::vector<std::string> options;
    int value = 0;
    Label* caption = nullptr;  // shows the chosen entry
    std::function<void(int index)> onValueChanged;

    void setOptions(std::vector<std::string> entries);
    // Chooses an entry (clamped to the list) and tells the listener when it changed.
    void choose(int index);
    // The next entry, round the list (a tap on the list's button).
    void next();
    // Sets the chosen entry without telling the listener.
    void setValueWithoutNotify(int index);

private:
    void refresh();
};

}  // namespace tablaro
