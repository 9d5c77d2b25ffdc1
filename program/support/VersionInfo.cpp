#include "support/VersionInfo.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/FmxUtils.h"
#include "ui/application.h"

namespace support {
namespace {

// version.dll is no library every process has loaded: take it from the system folder
// only, by full path, and only for as long as one reading takes.
class VersionFunctions {
 public:
  VersionFunctions() : module_(loadSystemLibrary("version.dll")) {
    if (!module_) return;
    size_ = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(module_, "GetFileVersionInfoSizeA")));
    info_ = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(module_, "GetFileVersionInfoA")));
    query_ = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(module_, "VerQueryValueA")));
  }
  ~VersionFunctions() {
    if (module_) FreeLibrary(module_);
  }
  VersionFunctions(const VersionFunctions&) = delete;
  VersionFunctions& operator=(const VersionFunctions&) = delete;

  bool usable() const { return size_ && info_ && query_; }
  DWORD size(const char* file) const {
    DWORD unused = 0;
    return size_(file, &unused);
  }
  void read(const char* file, std::vector<char>& block) const {
    info_(file, 0, static_cast<DWORD>(block.size()), block.data());
  }
  // The sub-block at `path` and its length; the length alone tells whether it is there.
  UINT query(const std::vector<char>& block, const char* path, void** value) const {
    UINT length = 0;
    *value = nullptr;
    query_(block.data(), path, value, &length);
    return *value ? length : 0;
  }

 private:
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  HMODULE module_;
  SizeFn size_ = nullptr;
  InfoFn info_ = nullptr;
  QueryFn query_ = nullptr;
};

}  // namespace

void versionInfoText(const std::string& fileName, std::string& text) {
  VersionFunctions version;
  DWORD size = version.usable() ? version.size(fileName.c_str()) : 0;
  if (size == 0) {
    text = "No Version Info";
    return;
  }
  std::vector<char> block(size);
  version.read(fileName.c_str(), block);

  void* value = nullptr;
  UINT length = version.query(block, "\\VarFileInfo\\Translation", &value);
  if (length < sizeof(DWORD)) return;
  DWORD translation = 0;
  std::memcpy(&translation, value, sizeof translation);
  // Language first, then code page: 0x0411 with 0x03A4 names the block "041103A4".
  char name[9];
  std::snprintf(name, sizeof name, "%04X%04X", static_cast<unsigned>(translation & 0xFFFF),
                static_cast<unsigned>(translation >> 16));

  std::string path = std::string("\\StringFileInfo\\") + name + "\\ProductVersion";
  length = version.query(block, path.c_str(), &value);
  std::string product = "None";
  if (length > 0) {
    const char* chars = static_cast<const char*>(value);
    const char* end = block.data() + block.size();
    // Up to the terminating NUL, and never past the block.
    size_t limit = (chars >= block.data() && chars < end) ? static_cast<size_t>(end - chars) : 0;
    size_t n = 0;
    while (n < limit && chars[n] != '\0') ++n;
    product.assign(chars, n);
  }
  text = "ProductVersion : " + product;
}

}  // namespace support

void GetVersionInfoText(std::string& text) { support::versionInfoText(ui::TApplication::ExeName(), text); }
