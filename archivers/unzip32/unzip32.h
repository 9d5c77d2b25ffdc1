#pragma once
// The classic UnZip32.dll API as this library offers it (stdcall, ANSI code page 932).
// Programs load the DLL and look the functions up by these undecorated names.
#include <windows.h>

#include "archivers/classic/individual_info.h"

extern "C" {

// The library's version x 100 (106 = 1.06).
constexpr WORD kUnZipVersion = 106;

// One member as the listing functions report it (szAttribute: "dahsr" letters or '-', 'e'
// after them for an encrypted member).
using INDIVIDUALINFO = classic::INDIVIDUALINFO;

typedef HGLOBAL HARC;

// UnZipCheckArchive's modes and UnZipQueryFunctionList's numbers: classic::CheckMode and
// classic::FunctionNumber.

// Runs a command line (see command.h); the log goes to szOutput (dwSize bytes, NUL-terminated).
int WINAPI UnZip(HWND hwnd, LPCSTR szCmdLine, LPSTR szOutput, DWORD dwSize);
WORD WINAPI UnZipGetVersion();
// TRUE while a call of this library runs.
BOOL WINAPI UnZipGetRunning();
// TRUE when the archive is sound; with CHECKARCHIVE_FULLCRC every member is decoded.
BOOL WINAPI UnZipCheckArchive(LPCSTR szFileName, int iMode);
// Number of members, or -1.
int WINAPI UnZipGetFileCount(LPCSTR szArcFile);
BOOL WINAPI UnZipQueryFunctionList(int iFunction);
// The listing set: NULL when the archive does not open.
HARC WINAPI UnZipOpenArchive(HWND hwnd, LPCSTR szFileName, DWORD dwMode);
int WINAPI UnZipCloseArchive(HARC harc);
// 0: found; -1: no more; else a result code.
int WINAPI UnZipFindFirst(HARC harc, LPCSTR szWildName, INDIVIDUALINFO* lpSubInfo);
int WINAPI UnZipFindNext(HARC harc, INDIVIDUALINFO* lpSubInfo);

}  // extern "C"
