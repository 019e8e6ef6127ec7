/*
 * Rewrites the label from the field's state on every frame.
 */
#include "menu/input_field_view.h"

#include <cmath>

namespace tablaro {

void InputFieldView::update(float deltaTime) {
    // Wraps within one second: the caret shows for the first half and is hidden for the second.
    blink_ = std::fmod(blink_ + deltaTime, 1.0f);
    refresh();
}

void InputFieldView::refresh() {
    if (!field || !label) return;
    label->richText = false;  // typed text is shown as typed
    const bool caret = field->focused && blink_ < 0.5f;
    if (field->text.empty() && !field->focused) {
        label->text = field->placeholder;
        label->color = placeholderColor;
        return;
    }
    // A space takes the caret's place while it is hidden.
    label->text = field->text + (caret ? "|" : " ");
    label->color = textColor;
}

}  // namespace tablaro
