// UTF-8 source, compiled to code page 932.
#include "archiver/LibraryMessages.h"

#include <windows.h>

#include <cstring>

#include "ui/dialogs.h"

#ifndef KELDORA_LIBRARY_AUTHOR
// The build may define this and the site macro itself; the defaults apply only when it does not.
#define KELDORA_LIBRARY_AUTHOR "Keldora Project"
#endif
#ifndef KELDORA_LIBRARY_SITE
#define KELDORA_LIBRARY_SITE "https://keldora.example.org/archivers/"
#endif

namespace archiver {
namespace {

constexpr char kLine2Lha[] = "氏によって作成された UnLha32.dll は";
constexpr char kLine2Zip[] = "氏によって作成された UnZip32.dll は";
constexpr char kLine4[] = "から入手できます";

// Null marks an unknown kind; libraryMissingText turns it into an empty string, and
// ShowLibraryMissing then shows no box.
const char* firstLine(int kind) {
  switch (kind) {
    case 1: return "Lzhﾌｧｲﾙの圧縮・解凍には UnLha32.dll が必要です";
    case 2: return "Zipﾌｧｲﾙの解凍には UnZip32.dll が必要です";
    case 3: return "UnLha32.dll はインストールされていません";
    case 4: return "UnZip32.dll はインストールされていません";
    default: return nullptr;
  }
}

}  // namespace

std::string libraryMissingText(int kind) {
  const char* first = firstLine(kind);
  if (!first) return std::string();
  // Lines are separated by a lone carriage return.
  std::string text = first;
  text += '\r';
  text += KELDORA_LIBRARY_AUTHOR;
  // This line continues the author's name without a separator, since the text starts with the
  // Japanese for "created by". Kinds 1 and 3 concern UnLha32.dll, 2 and 4 UnZip32.dll. Kind 3, for
  // example, reads: not installed, author and UnLha32 line, site, closing line.
  text += (kind == 1 || kind == 3) ? kLine2Lha : kLine2Zip;
  text += '\r';
  text += KELDORA_LIBRARY_SITE;
  text += '\r';
  text += kLine4;
  return text;
}

void ShowLibraryMissing(int kind) {
  std::string text = libraryMissingText(kind);
  if (!text.empty()) ShowPlainMessage(text);
}

std::string entryMissingText(const char* entryName) {
  // "Unhal" is how this message has always read; users and scripts may look for it.
  if (std::strcmp(entryName, "Unlha") == 0) return "Unhal関数が見つからない";
  // Other names are reported as they stand, so "UnZip" gives the name followed directly by the
  // not-found wording.
  return std::string(entryName) + "関数が見つからない";
}

void ShowEntryMissing(const char* entryName) { ShowPlainMessage(entryMissingText(entryName)); }

void ShowPlainMessage(const std::string& text) { ui::ShowMessage(text, kApplicationTitle); }

}  // namespace archiver
