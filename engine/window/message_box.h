// A message box for fatal errors: a platform dialog where there is a display,
// standard error otherwise.
#pragma once

namespace orm {

void ShowMessageBox(const char* text, const char* caption);

}  // namespace orm
