// The system clipboard's text.
#pragma once
#include <string>

namespace orm {

// False when the clipboard holds no text (the output is then empty).
bool PlatformGetClipboardText(std::string* out);
bool PlatformSetClipboardText(const std::string& text);

}  // namespace orm
