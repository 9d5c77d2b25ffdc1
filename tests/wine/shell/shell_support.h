#pragma once
// What the shell registration tests read and prepare: values under HKEY_CLASSES_ROOT, keys
// the process may not write, shortcut files read back through the shell link object.
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/archiver/win_probe.h"

namespace shelltest {

inline const char kTitle[] = "Brennix File Packer";
inline const char kQuestion[] = "圧縮ファイルを Keldora に関連付けますか？";
inline const char kDone[] =
    "拡張子「圧縮ファイル」をこの Keldora に関連付けました。\nこれ以降ダブルクリックするだけで\nKeldora が自動的に起動します。";
inline const char* const kTypeKeys[] = {".lzh", ".zip", "LzhArchiveFile", "ZipArchiveFile"};
inline const char* const kRowKeys[] = {".lzh",           "LzhArchiveFile", "LzhArchiveFile\\shell\\open\\command",
                                ".zip",           "ZipArchiveFile", "ZipArchiveFile\\shell\\open\\command"};

// The raw default value of a key under HKEY_CLASSES_ROOT: its type and bytes as stored.
struct Raw {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const Raw& o) const { return type == o.type && bytes == o.bytes; }
};
inline Raw Sz(const std::string& text) { return {REG_SZ, text + '\0'}; }

inline Raw ValueOf(const std::string& key, const char* name = "") {
  Raw raw;
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return raw;
  char data[1024];
  DWORD size = sizeof data;
  if (RegQueryValueExA(k, name, nullptr, &raw.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
    raw.bytes.assign(data, size);
  else
    raw.type = REG_NONE;
  RegCloseKey(k);
  return raw;
}

inline void StoreValue(const std::string& key, const char* name, const std::string& text) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(k);
}

// Everyone may read the key but neither set its values nor add subkeys.
inline void LockKey(const std::string& key) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  alignas(DWORD) BYTE buffer[256];
  auto* acl = reinterpret_cast<ACL*>(buffer);
  InitializeAcl(acl, sizeof buffer, ACL_REVISION);
  AddAccessDeniedAce(acl, ACL_REVISION, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone);
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
  RegCloseKey(k);
  FreeSid(everyone);
}

inline void UnlockKey(const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, WRITE_DAC, &k) != ERROR_SUCCESS) return;
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
  RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &sd);
  RegCloseKey(k);
}

inline void RemoveAssociations() {
  for (const char* key : kRowKeys) UnlockKey(key);
  for (const char* key : kTypeKeys) RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
}

// What a shortcut file holds, read back through the shell link object.
struct Link {
  bool loaded = false;
  std::string path, directory, arguments;
  int show = 0;  // as stored in the file: the shell reads anything but 1, 3 and 7 as 1
};

inline Link ReadLink(const std::string& file) {
  Link link;
  IShellLinkA* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shellLink))))
    return link;
  IPersistFile* persist = nullptr;
  shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  std::wstring wide(file.begin(), file.end());
  if (persist && SUCCEEDED(persist->Load(wide.c_str(), STGM_READ))) {
    char text[MAX_PATH * 2] = {};
    link.loaded = true;
    shellLink->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    link.path = text;
    text[0] = 0;
    shellLink->GetWorkingDirectory(text, sizeof text);
    link.directory = text;
    text[0] = 0;
    shellLink->GetArguments(text, sizeof text);
    link.arguments = text;
    std::string bytes = probe::readFile(file);
    if (bytes.size() >= 0x40) link.show = static_cast<unsigned char>(bytes[0x3C]) | bytes[0x3D] << 8;
  }
  if (persist) persist->Release();
  shellLink->Release();
  return link;
}

inline std::string FolderPath(int csidl) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// Opens the file as a double click in Explorer would, with `parameters` as a Send To
// would pass them; the started process when the shell tells it, else nullptr.
inline bool OpenThroughShell(const std::string& file, HANDLE* process, const std::string& parameters = "") {
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  run.lpFile = file.c_str();
  run.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  run.nShow = SW_SHOW;
  bool done = ShellExecuteExA(&run);
  *process = done ? run.hProcess : nullptr;
  return done;
}

// The current user's desktop, SendTo and Start menu as folders of the test program's own
// (Wine maps the desktop to the host's home, which every prefix of the machine shares), for
// the whole run: the shell keeps the desktop's path once it has looked it up. Links saved
// there make no menu entries on the host.
class PrivateShellFolders {
 public:
  static constexpr const char* kUserShellFolders =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

  // Redirects the folders on the first call; empties them on every call.
  static void Prepare() {
    static PrivateShellFolders folders;
    for (const Saved& folder : folders.saved_) {
      std::string path = folders.root_ / folder.name;
      probe::removeTree(path);
      CreateDirectoryA(path.c_str(), nullptr);
    }
  }

 private:
  PrivateShellFolders() {
    std::string overrides(4096, '\0');
    DWORD n = GetEnvironmentVariableA("WINEDLLOVERRIDES", &overrides[0], DWORD(overrides.size()));
    overrides.resize(n < overrides.size() ? n : 0);
    SetEnvironmentVariableA("WINEDLLOVERRIDES", (overrides + (n ? ";" : "") + "winemenubuilder.exe=d").c_str());
    RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_ALL_ACCESS, &key_);
    for (Saved& folder : saved_) {
      DWORD size = sizeof folder.data;
      if (RegQueryValueExA(key_, folder.name, nullptr, &folder.type, folder.data, &size) == ERROR_SUCCESS)
        folder.size = size;
      std::string path = root_ / folder.name;
      CreateDirectoryA(path.c_str(), nullptr);
      RegSetValueExA(key_, folder.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
    }
  }
  ~PrivateShellFolders() {
    for (const Saved& folder : saved_) {
      if (folder.size)
        RegSetValueExA(key_, folder.name, 0, folder.type, folder.data, folder.size);
      else
        RegDeleteValueA(key_, folder.name);
    }
    RegCloseKey(key_);
  }

  struct Saved {
    const char* name;
    DWORD type = REG_NONE;
    BYTE data[MAX_PATH * 2] = {};
    DWORD size = 0;
  };
  probe::TempFolder root_{"kshellfolders"};
  HKEY key_ = nullptr;
  Saved saved_[3] = {{"Desktop"}, {"SendTo"}, {"Start Menu"}};
};

inline void Touch(const std::string& path) { probe::writeFile(path, "MZ"); }

inline std::vector<Raw> SixValues() {
  std::vector<Raw> values;
  for (const char* key : kRowKeys) values.push_back(ValueOf(key));
  return values;
}

inline std::vector<Raw> ExpectedSix(const std::string& program) {
  std::string command = "\"" + program + "\" \"%1\"";
  return {Sz("LzhArchiveFile"), Sz("LZH 圧縮ﾌｧｲﾙ"), Sz(command),
          Sz("ZipArchiveFile"), Sz("ZIP 圧縮ﾌｧｲﾙ"), Sz(command)};
}

}  // namespace shelltest
