// A program that only notes how it was started: its command line and current folder,
// appended as two lines to the file named by KELDORA_RECORDER_LOG. Planted where a
// program must not be run, or started in place of one, it shows what was launched.
#include <windows.h>

#include <cstdio>

int main() {
  char logPath[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableA("KELDORA_RECORDER_LOG", logPath, sizeof(logPath));
  if (n == 0 || n >= sizeof(logPath)) return 1;
  char folder[MAX_PATH * 4] = {};
  GetCurrentDirectoryA(sizeof(folder), folder);
  if (FILE* f = std::fopen(logPath, "ab")) {
    std::fprintf(f, "%s\n%s\n", GetCommandLineA(), folder);
    std::fclose(f);
  }
  return 0;
}
