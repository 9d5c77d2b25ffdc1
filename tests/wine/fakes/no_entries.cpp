// A library that carries the archiver's file name but none of its entry points.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI NotAnArchiver() { return 0; }
