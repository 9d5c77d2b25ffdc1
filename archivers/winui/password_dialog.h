#pragma once
// The question for the password of an encrypted member: modal, owned by `owner` (may be 0).
#include <windows.h>

#include <optional>
#include <string>

namespace winui {

enum PasswordControl : WORD { kPasswordEdit = 301, kPasswordName = 302 };

// `name` is code page 932; the answer is UTF-8, as typed (a password may hold characters
// that code page 932 has not). nullopt when the user cancels (or closes it).
std::optional<std::string> askPassword(HWND owner, const std::string& name);

}  // namespace winui
