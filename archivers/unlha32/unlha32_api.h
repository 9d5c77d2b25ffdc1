#pragma once
// The classic UnLha32.dll API as this library offers it (stdcall, ANSI code page 932).
// Programs load the DLL and look the functions up by these undecorated names.
#include <windows.h>

extern "C" {

// The library's version x 100 (106 = 1.06).
constexpr WORD kUnlhaVersion = 106;

// Longest member name the listing record holds.
constexpr int kUnlhaNameMax = 512;

// One member as the listing functions report it. Byte-packed: callers declare it with or
// without padding, and 558 bytes is what both forms hold.
#pragma pack(push, 1)
struct INDIVIDUALINFO {
  DWORD dwOriginalSize;    // low 32 bits for members past 4 GiB
  DWORD dwCompressedSize;
  DWORD dwCRC;             // the member's CRC-16
  UINT uFlag;              // 0
  UINT uOSType;            // 0 MS-DOS, 2 Unix, 4 Macintosh, 18 Windows NT, 19 Windows 95, 10 other
  WORD wRatio;             // packed / original in per mille
  WORD wDate;              // MS-DOS date and time of the last write
  WORD wTime;
  char szFileName[kUnlhaNameMax + 1];
  char dummy1[3];
  char szAttribute[8];     // "rhsad" letters or '-', as the list command shows them
  char szMode[8];          // the method id, e.g. "-lh5-"
};
#pragma pack(pop)
static_assert(sizeof(INDIVIDUALINFO) == 558, "the classic record");

typedef HGLOBAL HARC;

// Checks for UnlhaCheckArchive.
enum : int { CHECKARCHIVE_RAPID = 0, CHECKARCHIVE_BASIC = 1, CHECKARCHIVE_FULLCRC = 2 };

// Function numbers for UnlhaQueryFunctionList.
enum : int {
  ISARC = 0,
  ISARC_GET_VERSION = 1,
  ISARC_GET_RUNNING = 8,
  ISARC_CHECK_ARCHIVE = 16,
  ISARC_GET_FILE_COUNT = 18,
  ISARC_QUERY_FUNCTION_LIST = 19,
  ISARC_OPEN_ARCHIVE = 23,
  ISARC_CLOSE_ARCHIVE = 24,
  ISARC_FIND_FIRST = 25,
  ISARC_FIND_NEXT = 26,
};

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
