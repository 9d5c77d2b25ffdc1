// The test bed itself: what every Windows test relies on.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The ANSI calls read byte strings in this code page, so the Japanese literals compiled to 932 are
// only understood when the process runs with it.
TEST(TestBed, RunsWithCodePage932) { EXPECT_EQ(GetACP(), 932u); }

TEST(TestBed, JapaneseUiFaceIsReplaced) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t value[64] = {};
  DWORD size = sizeof(value);
  // "ＭＳ Ｐゴシック"
  LONG rc = RegQueryValueExW(key, L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(value), &size);
  // Closed before the assertion, because a failing ASSERT_EQ leaves the test at once.
  RegCloseKey(key);
  ASSERT_EQ(rc, ERROR_SUCCESS);
  EXPECT_STREQ(value, L"IPAPGothic");
}

TEST(TestBed, HasADisplayForWindows) {
  HWND w = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  DestroyWindow(w);
}

}  // namespace
