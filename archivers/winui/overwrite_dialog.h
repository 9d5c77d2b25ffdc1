#pragma once
// The question asked when an extracted file would replace an existing one: yes, no, yes to
// all, no to all, cancel. Modal, owned by `owner` (may be 0); closing it counts as cancel.
#include <windows.h>

#include <string>

#include "archivers/core/operation_callbacks.h"

namespace winui {

enum OverwriteButton : WORD { kOverwriteYesToAll = 201, kOverwriteNoToAll = 202 };

// `path` in code page 932.
archivers::OverwriteAnswer askOverwrite(HWND owner, const std::string& path);

}  // namespace winui
