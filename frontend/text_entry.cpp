/*
 * Routes typed text and backspaces to one input field, looked up afresh on each call, so no focus
 * state is kept here.
 */
#include "frontend/text_entry.h"

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

// If several fields claim focus, the first in the context's object order wins.
InputField* focusedInputField(const Context& context) {
    for (GameObject* o : context.objects()) {
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        if (auto* field = o->getComponent<InputField>(); field && field->focused && field->enabled) return field;
    }
    return nullptr;
}

bool deliverTypedText(Context& context, const std::string& text) {
    InputField* field = focusedInputField(context);
    if (!field) return false;
    ContextScope scope(context);
    field->type(text);
    return true;
}

bool deliverBackspace(Context& context) {
    InputField* field = focusedInputField(context);
    if (!field) return false;
    field->backspace();
    return true;
}

}  // namespace tablaro
