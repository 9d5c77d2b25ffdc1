#pragma once
// The question for the password of an encrypted member: modal, owned by `owner` (may be 0).
#include <windows.h>

#include <optional>
#include <string>

namespace winui {

enum PasswordControl : WORD { kPasswordEdit = 301, kPasswordName = 302 };

// `name` and the answer are code page 932; nullopt when the user cancels (or closes it).
std::optional<std::string> askPassword(HWND owner, const std::string& name);

}  // namespace winui
