/*
 * Answers the DLL's questions about an archive by reading its member list through the LZH core. A
 * listing keeps the members that open read, and the base class then reaches them by index through
 * selected and fill. checkArchive and fileCount read a list of their own for each call and keep
 * nothing.
 */
#include "archivers/unlha32/listing.h"

#include "archivers/core/result_codes.h"
#include "archivers/unlha32/runner.h"

namespace unlha32 {

namespace {

// The classic OS numbers of the LZH OS ids.
constexpr std::pair<std::uint8_t, std::uint32_t> kOsTypes[] = {
    {'M', 0}, {'U', 2}, {'m', 4}, {'2', 5}, {'H', 14}, {'C', 15}, {'F', 16}, {'W', 18}, {'w', 19},
};

}  // namespace

void fillInfo(const lzh::MemberHeader& h, classic::INDIVIDUALINFO& info) {
  classic::MemberFacts m;
  m.originalSize = h.originalSize;
  m.packedSize = h.packedSize;
  m.crc = h.crc16;
  m.osType = classic::osTypeFrom(kOsTypes, h.osId);
  // A zero file time means none is known; the header's DOS time is then used as it is.
  std::uint64_t ft = h.lastWriteTime();
  m.dosDateTime = ft ? lzh::localDosTimeFromFileTime(ft) : h.dosTime;
  m.name = h.isDirectory() ? h.name + '\\' : h.name;
  m.attributes = h.attributes | (h.isDirectory() ? std::uint32_t{archivers::kAttrDirectory} : 0u);
  // Exactly five characters, the length of an LZH method id such as "-lh5-".
  m.mode = std::string(h.methodId, 5);
  classic::fillIndividualInfo(m, info);
}

std::int32_t ArchiveListing::open(archivers::FileSystem& fs, const std::string& path) {
  return lzh::listArchive(fs, path, members_);
}

// The same matching as the commands use, so a search and a command pick the same members.
bool ArchiveListing::selected(const std::vector<std::string>& patterns, std::size_t index) const {
  return memberSelected(patterns, members_[index].header.name);
}

void ArchiveListing::fill(std::size_t index, classic::INDIVIDUALINFO& info) const {
  fillInfo(members_[index].header, info);
}

bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck) {
  std::vector<lzh::Member> members;
  std::int32_t rc = lzh::listArchive(fs, path, members);
  // A list that cannot be read is a no in either mode; only a full check goes on to decode.
  if (rc != archivers::kOk || !fullCheck) return rc == archivers::kOk;
  lzh::ExtractOptions opt;
  opt.testOnly = true;
  archivers::OperationCallbacks quiet;
  return lzh::extractArchive(fs, path, opt, quiet) == archivers::kOk;
}

int fileCount(archivers::FileSystem& fs, const std::string& path) {
  std::vector<lzh::Member> members;
  return lzh::listArchive(fs, path, members) == archivers::kOk ? static_cast<int>(members.size()) : -1;
}

}  // namespace unlha32
