#pragma once
// The registry classes: TRegistry (one current key below a root) and TRegIniFile
// (a key whose subkeys are sections holding string values).
#include <string>

#include "ui/types.h"

namespace ui {

class TRegistry : public TObject {
 public:
  TRegistry();
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);
  HKEY CurrentKey() const { return current_; }

  // Opens `key` (relative to the current key, or to the root when it starts with a
  // backslash or there is no current key) with full access, creating it and its missing
  // parents when allowed. False on failure; no error is raised.
  bool OpenKey(const std::string& key, bool canCreate);
  bool CreateKey(const std::string& key);
  bool KeyExists(const std::string& key);
  void CloseKey();

  bool ValueExists(const std::string& name);
  // REG_NONE when the value is missing.
  DWORD GetDataType(const std::string& name);
  // -1 when the value is missing.
  int GetDataSize(const std::string& name);
  // The text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL, unexpanded; a value
  // of another type raises ERegistryException.
  std::string ReadString(const std::string& name);
  // Writes REG_SZ with its terminating NUL; a failure raises ERegistryException.
  void WriteString(const std::string& name, const std::string& value);

 protected:
  HKEY BaseKey(bool relative) const;
  static bool IsRelative(const std::string& key);

  HKEY root_ = HKEY_CURRENT_USER;
  HKEY current_ = nullptr;
};

class TRegIniFile : public TRegistry {
 public:
  // Opens (creating when missing) `fileName` below `root`.
  explicit TRegIniFile(const std::string& fileName, HKEY root = HKEY_CURRENT_USER);
  // Whether the key of the file could be opened or created.
  bool IsOpen() const { return current_ != nullptr; }

  // The value from the section subkey; `defaultValue` when the subkey or the value is
  // missing, the empty text for data of size 0. Another type than a string raises.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
  // The value read as a whole number; `defaultValue` when it is none.
  int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
  // Creates the section when missing and writes the value as REG_SZ; raises on failure.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);

 private:
  // While alive, the section's key (already opened) is the current key; then it is closed
  // and the file's key is current again.
  class SectionScope {
   public:
    SectionScope(TRegIniFile& file, HKEY section) : file_(file), saved_(file.current_) { file.current_ = section; }
    ~SectionScope() {
      RegCloseKey(file_.current_);
      file_.current_ = saved_;
    }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

   private:
    TRegIniFile& file_;
    HKEY saved_;
  };
};

}  // namespace ui
