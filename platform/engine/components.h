#pragma once
// The engine's stock components: images, labels, buttons, input fields,
// toggles, animators, particle effects and 2-D box colliders. They hold data
// that the game sets and the frontend draws; none of them holds game logic.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace tablaro {

// A sprite or UI image. `sprite` names what to draw (the frontend knows how to
// draw each name, for example "card/12", "card_back", "avatar/3", "panel").
class Image : public CloneableComponent<Image> {
public:
    std::string sprite;
    Color color = Color::white();
    int sortingOrder = 0;
    // Part of a radial or horizontal fill that is shown, 0 to 1 (timer rings).
    float fillAmount = 1.0f;
};

enum class TextAnchor { Left, Center, Right };

// A text label. With richText the colour tag <color=#RRGGBBAA>…</color> is
// honoured; without it the text is shown exactly as written.
class Label : public CloneableComponent<Label> {
public:
    std::string text;
    Color color = Color::black();
    float fontSize = 0.4f;  // world units
    TextAnchor alignment = TextAnchor::Center;
    bool richText = true;
    int sortingOrder = 0;
};

// A clickable control. click() runs the listeners when the button is
// interactable and its object is active in the hierarchy.
class Button : public CloneableComponent<Button> {
public:
    bool interactable = true;
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    // Answers whether the click reached the listeners.
    bool click();

private:
    std::vector<std::function<void()>> listeners_;
};

// A single-line text entry (room codes, names, chat lines).
class InputField : public CloneableComponent<InputField> {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0 = none
    bool digitsOnly = false;
    bool focused = false;
    // Told what a typing left out (a non-digit of a digits-only field, or
    // what went past the limit), so the field can say why.
    std::function<void(const std::string& refused)> onRefused;
    // Appends typed text, honouring the limit and the digits-only rule.
    void type(const std::string& typed);
    void backspace();
};

class Toggle : public CloneableComponent<Toggle> {
public:
    bool isOn = false;
    std::function<void(bool)> onValueChanged;
    void set(bool on);
};

// Triggers and bools by name, as a state machine would take them. The record
// of triggers lets tests and the frontend see what was asked; `onChange` lets
// the frontend start a tween.
class Animator : public CloneableComponent<Animator> {
public:
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool hasPendingTrigger(const std::string& name) const;
    // Takes a pending trigger away, answering whether it was pending (the tween consumes it).
    bool consumeTrigger(const std::string& name);
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    void play(const std::string& state);
    const std::vector<std::string>& triggerHistory() const { return history_; }
    const std::string& lastState() const { return state_; }
    int triggerCount(const std::string& name) const;
    std::function<void(const std::string& parameter)> onChange;
    // Set by the scene for animators whose idle state shows nothing (a chat
    // bubble, a banner): the window draws the object only while a tween plays.
    bool hideWhenIdle = false;

private:
    std::map<std::string, bool> bools_;
    std::vector<std::string> pending_;
    std::vector<std::string> history_;
    std::string state_;
};

class ParticleEffect : public CloneableComponent<ParticleEffect> {
public:
    Color color = Color::white();
    float duration = 1.0f;  // seconds one burst lasts
    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    int playCount() const { return plays_; }
    // Seconds since the last play, advanced by the frontend or left at 0 headless.
    float elapsed = 0;

private:
    bool playing_ = false;
    int plays_ = 0;
};

// An axis-aligned box in the object's local plane; turned and scaled with it.
class BoxCollider2D : public CloneableComponent<BoxCollider2D> {
public:
    Vec2 size{1, 1};
    Vec2 offset{0, 0};
    bool containsWorldPoint(Vec2 world) const;
};

}  // namespace tablaro
