/*
 * Reads and writes the Windows registry through a current key, and on top of that offers sections
 * and idents in the manner of an INI file. Paths with a leading backslash start at the root key;
 * others start at the current key, or at the root when none is open. Opening a key reports failure
 * by its result, while failing to read or write a value throws. The INI layer opens a section's
 * subkey, holds it in a SectionScope and then uses the plain value methods.
 */
#include "ui/registry.h"

#include <vector>

#include "base/number_text.h"

namespace ui {

namespace {

const char kCreateFailed[] = "キー %s の作成に失敗しました";
const char kSetFailed[] = "'%s' の設定に失敗しました";
const char kInvalidType[] = "'%s' のデータ型が不正です";
const char kGetFailed[] = "'%s' のデータの取得に失敗しました";

std::string withoutLeadingBackslash(const std::string& key) {
  return !key.empty() && key[0] == '\\' ? key.substr(1) : key;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  if (root_ == root) return;
  // The open key lies under the old root, so it is closed before the switch.
  CloseKey();
  root_ = root;
}

bool TRegistry::IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

// With no key open, relative names fall back to the root key.
HKEY TRegistry::BaseKey(bool relative) const { return (relative && current_) ? current_ : root_; }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  HKEY base = BaseKey(IsRelative(key));
  std::string path = withoutLeadingBackslash(key);
  HKEY opened = nullptr;
  LONG rc;
  if (canCreate) {
    // Opens the key if it exists and otherwise creates it with any missing levels above it.
    rc = RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened,
                         nullptr);
  } else {
    rc = RegOpenKeyExA(base, path.c_str(), 0, KEY_ALL_ACCESS, &opened);
  }
  if (rc != ERROR_SUCCESS) return false;
  // The old key is closed only after the new one is open, because the path may be relative to it;
  // on failure it stays current. With Software\A open, "B" opens Software\A\B, whereas "\B" opens
  // B under the root.
  CloseKey();
  current_ = opened;
  return true;
}

// An existing key counts as success. Failure throws, so the result is true whenever there is one.
// The current key does not change.
bool TRegistry::CreateKey(const std::string& key) {
  HKEY base = BaseKey(IsRelative(key));
  std::string path = withoutLeadingBackslash(key);
  HKEY created = nullptr;
  LONG rc = RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &created, nullptr);
  if (rc != ERROR_SUCCESS) throw ERegistryException(formatMessage(kCreateFailed, key));
  RegCloseKey(created);
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  HKEY opened = nullptr;
  std::string path = withoutLeadingBackslash(key);
  if (RegOpenKeyExA(BaseKey(IsRelative(key)), path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

void TRegistry::CloseKey() {
  if (current_) RegCloseKey(current_);
  current_ = nullptr;
}

// A value of size 0 exists; only the -1 of a failed query means it does not.
bool TRegistry::ValueExists(const std::string& name) { return GetDataSize(name) >= 0; }

DWORD TRegistry::GetDataType(const std::string& name) {
  DWORD type = REG_NONE;
  // Nothing is read but the type. A missing value gives REG_NONE, just like one stored with that
  // type.
  if (RegQueryValueExA(BaseKey(true), name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return REG_NONE;
  return type;
}

int TRegistry::GetDataSize(const std::string& name) {
  DWORD size = 0;
  if (RegQueryValueExA(BaseKey(true), name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return -1;
  return static_cast<int>(size);
}

std::string TRegistry::ReadString(const std::string& name) {
  HKEY key = BaseKey(true);
  // Size and data come from separate queries, and another process may change the value in between,
  // so the loop starts over when the buffer has become too small.
  for (;;) {
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      throw ERegistryException(formatMessage(kGetFailed, name));
    // Comes before the type check, so an empty value of any type reads as an empty string.
    if (size == 0) return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(formatMessage(kInvalidType, name));
    // Registry strings may be stored without their NUL. The extra zero byte ends them: three bytes
    // "abc" get a buffer of four.
    std::vector<char> data(size + 1, '\0');
    DWORD got = size;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;  // it grew in between
    if (rc != ERROR_SUCCESS) throw ERegistryException(formatMessage(kGetFailed, name));
    // Checked again because the second query may have met a value replaced by one of another type.
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(formatMessage(kInvalidType, name));
    return std::string(data.data());  // up to the first NUL
  }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // Uses current_ directly, so unlike reading, writing does not fall back to the root key.
  HKEY key = current_;
  // The size includes the closing NUL: "abc" is written as 4 bytes.
  LONG rc = key ? RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1))
                : ERROR_INVALID_HANDLE;  // no current key: nothing to write into
  if (rc != ERROR_SUCCESS) throw ERegistryException(formatMessage(kSetFailed, name));
}

// ---- TRegIniFile --------------------------------------------------------------------

TRegIniFile::TRegIniFile(const std::string& fileName, HKEY root) {
  // Set directly, as no key is open yet that would need closing.
  root_ = root;
  // If this fails, current_ stays null: reads then return their defaults and writes throw.
  OpenKey(fileName, true);
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  if (!current_) return defaultValue;
  HKEY sub = nullptr;
  if (RegOpenKeyExA(current_, section.c_str(), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) return defaultValue;
  SectionScope scope(*this, sub);
  // A missing ident has to be caught here, since the base ReadString would throw for it.
  if (!ValueExists(ident)) return defaultValue;
  return TRegistry::ReadString(ident);
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) {
  // The default travels as text, so for a missing value 5 becomes "5" and parses back to 5. Stored
  // text that does not parse gives the default as well.
  std::string text = ReadString(section, ident, base::formatWholeNumber(defaultValue));
  return base::parseWholeNumber(text).value_or(defaultValue);
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) {
  // Any number other than 0 counts as true.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  if (!current_) throw ERegistryException(formatMessage(kCreateFailed, section));
  // Makes sure the section exists before it is opened; a failure throws from there.
  CreateKey(section);
  HKEY sub = nullptr;
  if (RegOpenKeyExA(current_, section.c_str(), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
    throw ERegistryException(formatMessage(kSetFailed, ident));
  SectionScope scope(*this, sub);
  TRegistry::WriteString(ident, value);
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, base::formatWholeNumber(value));
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  // Written as the digits that ReadBool gets back through ReadInteger.
  WriteString(section, ident, value ? "1" : "0");
}

}  // namespace ui
