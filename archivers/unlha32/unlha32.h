#pragma once
// The classic UnLha32.dll API as this library offers it (stdcall, ANSI code page 932).
// Programs load the DLL and look the functions up by these undecorated names.
#include <windows.h>

#include "archivers/classic/individual_info.h"

extern "C" {

// The library's version x 100 (106 = 1.06).
constexpr WORD kUnlhaVersion = 106;

// One member as the listing functions report it (szAttribute: "dahsr" letters or '-').
using INDIVIDUALINFO = classic::INDIVIDUALINFO;

typedef HGLOBAL HARC;

// UnlhaCheckArchive's modes and UnlhaQueryFunctionList's numbers: classic::CheckMode and
// classic::FunctionNumber.

// Runs a command; 0 or a classic result code. The log goes to `output` (cut at `size`,
// always NUL-terminated; null with size 0 is allowed).
int WINAPI Unlha(HWND window, LPCSTR commandLine, LPSTR output, DWORD size);
WORD WINAPI UnlhaGetVersion(void);
// TRUE while a call of this library runs.
BOOL WINAPI UnlhaGetRunning(void);
// TRUE when the file is an LZH archive (with CHECKARCHIVE_FULLCRC: whose members all decode).
BOOL WINAPI UnlhaCheckArchive(LPCSTR archive, int mode);
// The number of members, or -1 when the file is no readable archive.
int WINAPI UnlhaGetFileCount(LPCSTR archive);
BOOL WINAPI UnlhaQueryFunctionList(int function);
// A listing handle, or null when the archive cannot be read.
HARC WINAPI UnlhaOpenArchive(HWND window, LPCSTR archive, DWORD mode);
int WINAPI UnlhaCloseArchive(HARC archive);
// 0: a member was found; -1: no more; else a result code. `wildcards` may hold several
// patterns separated by blanks; null or empty selects all.
int WINAPI UnlhaFindFirst(HARC archive, LPCSTR wildcards, INDIVIDUALINFO* info);
int WINAPI UnlhaFindNext(HARC archive, INDIVIDUALINFO* info);

}  // extern "C"
