#pragma once
// Typed text from the keyboard (SDL text input) to the text entry that has
// the keyboard: the active, focused input field. No SDL here: tests feed it.
#include <string>

namespace tablaro {

class Context;
class InputField;

// The focused input field of an active object, or nothing.
InputField* focusedInputField(const Context& context);
// Types UTF-8 text into the focused field (its own rules refuse what does
// not belong); answers whether a field took it.
bool deliverTypedText(Context& context, const std::string& text);
// Removes the last character of the focused field.
bool deliverBackspace(Context& context);

}  // namespace tablaro
