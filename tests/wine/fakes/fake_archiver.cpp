// A stand-in for UnLha32.dll or UnZip32.dll (FAKE_UNZIP) that records what it is given
// and answers from a script, so tests can see the program's exact calls.
//
//   KELDORA_FAKE_LOG     file that receives one line per call:
//                        <entry> TAB <window handle, decimal> TAB <size> TAB <command>
//   KELDORA_FAKE_SCRIPT  results of the successive command calls, comma-separated, e.g.
//                        "0+out,0x8020,0+out" (or "@<file>" holding that text). A number is
//                        returned; "+out" also creates the file the command would make
//                        ("a": the archive + ".lzh" unless it already ends so; "s": the
//                        archive with ".exe"); "+vanish" moves this library's file aside
//                        (to <name>.gone), so the program's next load of it fails.
//                        The last item repeats; no script means 0.
//   KELDORA_FAKE_VERSION the version entry's result (default 117).
// Calls are counted from the log, so the count survives the library being unloaded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/cp932.h"

namespace {

#ifdef FAKE_UNZIP
constexpr char kCommandName[] = "UnZip";
constexpr char kVersionName[] = "UnZipGetVersion";
#else
constexpr char kCommandName[] = "Unlha";
constexpr char kVersionName[] = "UnlhaGetVersion";
#endif

std::string environment(const char* name) {
  char small[1024];
  DWORD n = GetEnvironmentVariableA(name, small, sizeof(small));
  if (n == 0) return std::string();
  if (n < sizeof(small)) return std::string(small, n);
  std::string big(n, '\0');
  n = GetEnvironmentVariableA(name, big.data(), n);
  big.resize(n);
  return big;
}

std::string readFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

// Command calls already logged (by this library or an earlier load of it).
size_t commandCallsSoFar(const std::string& logPath) {
  std::string log = readFile(logPath);
  std::string prefix = std::string(kCommandName) + "\t";
  size_t count = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    if (log.compare(start, prefix.size(), prefix) == 0) ++count;
    start = end + 1;
  }
  return count;
}

void appendLog(const std::string& line) {
  std::string path = environment("KELDORA_FAKE_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

struct Step {
  int result = 0;
  bool createOutput = false;
  bool vanish = false;
};

Step scriptedStep(size_t index) {
  std::string script = environment("KELDORA_FAKE_SCRIPT");
  if (!script.empty() && script[0] == '@') script = readFile(script.substr(1));
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= script.size() && !script.empty()) {
    size_t end = script.find(',', start);
    if (end == std::string::npos) end = script.size();
    items.push_back(script.substr(start, end - start));
    start = end + 1;
  }
  Step step;
  if (items.empty()) return step;
  const std::string& item = items[index < items.size() ? index : items.size() - 1];
  step.result = static_cast<int>(std::strtol(item.c_str(), nullptr, 0));
  step.createOutput = item.find("+out") != std::string::npos;
  step.vanish = item.find("+vanish") != std::string::npos;
  return step;
}

bool endsWithIgnoreCase(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && base::equalsIgnoreAsciiCase(s.substr(s.size() - t.size()), t);
}

void createOutputOf(const char* command) {
  std::vector<std::string> args = base::splitCommandLine(command ? command : "");
  if (args.size() < 2) return;
  std::string target;
  if (args[0] == "a") {
    target = endsWithIgnoreCase(args[1], ".lzh") ? args[1] : args[1] + ".lzh";
  } else if (args[0] == "s") {
    target = base::withoutExtension(args[1]) + ".exe";
  } else {
    return;
  }
  if (FILE* f = std::fopen(target.c_str(), "ab")) {
    std::fputs("fake output\n", f);
    std::fclose(f);
  }
}

void moveSelfAside() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&moveSelfAside), &self);
  char path[MAX_PATH * 2] = {};
  if (!self || !GetModuleFileNameA(self, path, sizeof(path))) return;
  MoveFileExA(path, (std::string(path) + ".gone").c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI FAKE_COMMAND_ENTRY(HWND window, LPCSTR command, LPSTR output, DWORD size) {
  std::string logPath = environment("KELDORA_FAKE_LOG");
  size_t index = logPath.empty() ? 0 : commandCallsSoFar(logPath);
  appendLog(std::string(kCommandName) + "\t" + std::to_string(reinterpret_cast<ULONG_PTR>(window)) + "\t" +
            std::to_string(size) + "\t" + (command ? command : ""));
  // Use the whole buffer the caller promised, as a real library reporting at length may.
  if (output && size > 0) {
    for (DWORD i = 0; i + 1 < size; ++i) output[i] = '.';
    output[size - 1] = '\0';
  }
  Step step = scriptedStep(index);
  if (step.createOutput) createOutputOf(command);
  if (step.vanish) moveSelfAside();
  return step.result;
}

__declspec(dllexport) WORD WINAPI FAKE_VERSION_ENTRY() {
  appendLog(std::string(kVersionName) + "\t-\t-\t-");
  std::string version = environment("KELDORA_FAKE_VERSION");
  return static_cast<WORD>(version.empty() ? 117 : std::strtol(version.c_str(), nullptr, 0));
}

}  // extern "C"
