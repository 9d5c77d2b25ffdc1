#pragma once
// The classic API both libraries offer (stdcall, ANSI code page 932), declared once for a
// library whose command export is PREFIX: PREFIX, PREFIXGetVersion, PREFIXGetRunning,
// PREFIXCheckArchive, PREFIXGetFileCount, PREFIXQueryFunctionList and the listing set
// PREFIXOpenArchive, PREFIXFindFirst, PREFIXFindNext, PREFIXCloseArchive. Programs load the
// DLL and look the functions up by these undecorated names.
#include <windows.h>

#include "archivers/classic/individual_info.h"
#include "keldora_version.h"

// One member as the listing functions report it (szAttribute: "dahsr" letters or '-', 'e'
// after them for an encrypted member).
using INDIVIDUALINFO = classic::INDIVIDUALINFO;
typedef HGLOBAL HARC;

// Both libraries have the product's version x 100 (106 = 1.06).
constexpr WORD kClassicVersion = KELDORA_VERSION_NUMBER;

#define KELDORA_CLASSIC_API(PREFIX)                                                                \
  extern "C" {                                                                                     \
  /* Runs a command string; 0 or a result code. The log goes to `output`: cut at `size`, always */ \
  /* NUL-terminated, never inside a double-byte character; null with size 0 is allowed. */        \
  int WINAPI PREFIX(HWND window, LPCSTR commandLine, LPSTR output, DWORD size);                    \
  WORD WINAPI PREFIX##GetVersion(void);                                                            \
  /* TRUE while a call of this library runs: one runs at a time, a second gets 0x801F. */         \
  BOOL WINAPI PREFIX##GetRunning(void);                                                            \
  /* TRUE when the file is an archive of the library's format; with classic::kCheckFullCrc in */  \
  /* the low two bits of `mode`, when every member decodes too. */                                 \
  BOOL WINAPI PREFIX##CheckArchive(LPCSTR archive, int mode);                                      \
  /* The number of members, or -1 when the file is no readable archive. */                        \
  int WINAPI PREFIX##GetFileCount(LPCSTR archive);                                                 \
  /* TRUE for the classic::FunctionNumber values the library offers. */                           \
  BOOL WINAPI PREFIX##QueryFunctionList(int function);                                             \
  /* A listing handle, or null when the archive cannot be read. */                                 \
  HARC WINAPI PREFIX##OpenArchive(HWND window, LPCSTR archive, DWORD mode);                        \
  /* 0, or 0x8021 for a handle that is not open. */                                                \
  int WINAPI PREFIX##CloseArchive(HARC archive);                                                   \
  /* 0: a member was found; -1: no more; else a result code. `wildcards` may hold several */      \
  /* patterns separated by blanks; null or empty selects all. A null `info` is allowed. */        \
  int WINAPI PREFIX##FindFirst(HARC archive, LPCSTR wildcards, INDIVIDUALINFO* info);              \
  int WINAPI PREFIX##FindNext(HARC archive, INDIVIDUALINFO* info);                                 \
  }
