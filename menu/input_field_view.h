#pragma once
// Shows a text entry in its label: the typed text, or the placeholder in a
// paler colour while nothing is typed, with a caret while the field has the
// keyboard. Lives on the field's object; a tap on the field gives it the
// keyboard (the field's button).
#include "platform/engine/components.h"

namespace tablaro {

class InputFieldView : public Behaviour {
public:
    InputField* field = nullptr;
    Label* label = nullptr;
    Color textColor = Color::black();
    Color placeholderColor{120, 120, 126, 255};

    void update(float deltaTime) override;
    // The caret blinks on the frame clock: every frame counts.
    double quietUntil() const override { return -std::numeric_limits<double>::infinity(); }
    void refresh();

private:
    float blink_ = 0;
};

}  // namespace tablaro
