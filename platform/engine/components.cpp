/*
 * Holds the behaviour of the stock components that is more than plain data. Each one changes its
 * own state first and then calls its callback, if one is set, so a callback already sees the new
 * value. Animator keeps requested triggers until someone consumes or resets them, while its
 * history only grows.
 */
#include "platform/engine/components.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/game_object.h"

namespace tablaro {

bool Button::click() {
    if (!interactable || !enabled || !gameObject().activeInHierarchy()) return false;
    auto copy = listeners_;  // a listener may change the listeners
    for (auto& fn : copy) fn();
    return true;
}

// Takes the characters one by one and gathers what does not fit for a single onRefused call. With
// digitsOnly, a limit of 4 and text "12", typing "3a45" leaves "1234" and reports "a5".
void InputField::type(const std::string& typed) {
    std::string refused;
    for (size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (characterLimit > 0 && static_cast<int>(text.size()) >= characterLimit) {
            refused += typed.substr(i);
            break;
        }
        // isdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        if (digitsOnly && !std::isdigit(static_cast<unsigned char>(c))) {
            refused.push_back(c);
            continue;
        }
        text.push_back(c);
    }
    if (!refused.empty() && onRefused) onRefused(refused);
}

void InputField::backspace() {
    if (text.empty()) return;
    // Remove one whole UTF-8 character.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

void Toggle::set(bool on) {
    // Setting the present value calls nothing, so a listener that writes the same value back does
    // not loop.
    if (isOn == on) return;
    isOn = on;
    if (onValueChanged) onValueChanged(on);
}

void Animator::setTrigger(const std::string& name) {
    history_.push_back(name);
    // A name waits at most once, however often it is set: two calls before a consume count 2 in
    // triggerCount but satisfy one consumeTrigger.
    if (std::find(pending_.begin(), pending_.end(), name) == pending_.end())
        pending_.push_back(name);
    if (onChange) onChange(name);
}

void Animator::resetTrigger(const std::string& name) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), name), pending_.end());
}

bool Animator::hasPendingTrigger(const std::string& name) const {
    return std::find(pending_.begin(), pending_.end(), name) != pending_.end();
}

bool Animator::consumeTrigger(const std::string& name) {
    auto it = std::find(pending_.begin(), pending_.end(), name);
    if (it == pending_.end()) return false;
    pending_.erase(it);
    return true;
}

void Animator::setBool(const std::string& name, bool value) {
    bools_[name] = value;
    if (onChange) onChange(name);
}

bool Animator::getBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::play(const std::string& state) {
    state_ = state;
    if (onChange) onChange(state);
}

int Animator::triggerCount(const std::string& name) const {
    return static_cast<int>(std::count(history_.begin(), history_.end(), name));
}

void ParticleEffect::play() {
    playing_ = true;
    elapsed = 0;
    ++plays_;
}

void ParticleEffect::stop() { playing_ = false; }

bool BoxCollider2D::containsWorldPoint(Vec2 world) const {
    // The point takes the object's own z, then goes into local space, where turning and scaling
    // are already undone and a plain comparison with half the size is enough. Points on the edge
    // count as inside.
    const Vec3 local = gameObject().inverseTransformPoint({world.x, world.y, gameObject().position().z});
    return std::abs(local.x - offset.x) <= size.x * 0.5f && std::abs(local.y - offset.y) <= size.y * 0.5f;
}

}  // namespace tablaro
