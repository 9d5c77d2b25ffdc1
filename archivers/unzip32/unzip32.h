#pragma once
// UnZip32.dll's exports, for programs (and tests) that call it.
#include <windows.h>

#include "archivers/unzip32/individual_info.h"

typedef HGLOBAL HARC;

extern "C" {
// Runs a command line (see command.h); the log goes to szOutput (dwSize bytes, NUL-terminated).
int WINAPI UnZip(HWND hwnd, LPCSTR szCmdLine, LPSTR szOutput, DWORD dwSize);
// This library's version times 100.
WORD WINAPI UnZipGetVersion();
// TRUE while a call is running.
BOOL WINAPI UnZipGetRunning();
// TRUE when the archive is sound; iMode 2 (CHECKARCHIVE_FULLCRC) and up decode every member.
BOOL WINAPI UnZipCheckArchive(LPCSTR szFileName, int iMode);
// Number of members, or -1.
int WINAPI UnZipGetFileCount(LPCSTR szArcFile);
// TRUE for the classic function numbers this library offers.
BOOL WINAPI UnZipQueryFunctionList(int iFunction);
// The listing set: NULL when the archive does not open.
HARC WINAPI UnZipOpenArchive(HWND hwnd, LPCSTR szFileName, DWORD dwMode);
int WINAPI UnZipCloseArchive(HARC harc);
// 0: found; -1: no more; else a result code.
int WINAPI UnZipFindFirst(HARC harc, LPCSTR szWildName, unzip32::INDIVIDUALINFO* lpSubInfo);
int WINAPI UnZipFindNext(HARC harc, unzip32::INDIVIDUALINFO* lpSubInfo);
}
