#pragma once
// Shared by the codec tests: generated inputs (test_data.cpp, portable), a stand-alone member
// reader for archives made by the peers, and running a peer (test_support.cpp, native only).
#include <cstdint>
#include <string>
#include <vector>

namespace lzhtest {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t n, std::uint32_t seed);
// Word salad with lines: compresses like prose.
Bytes textBytes(std::size_t n, std::uint32_t seed);
// Structured records with small integers and repeats: compresses like program binaries.
Bytes binaryBytes(std::size_t n, std::uint32_t seed);

// The first member of an LZH archive of header level 0, 1 or 2: just enough header reading
// to find the packed bytes (independent of the archive layer, so a fault there cannot hide
// one here).
struct Member {
  std::string method;
  std::uint64_t originalSize = 0;
  std::uint16_t crc = 0;
  Bytes packed;
};
bool firstMember(const Bytes& archive, Member* member);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);
// Runs a shell command; returns its exit status.
int run(const std::string& command);
std::string tempDir();

}  // namespace lzhtest
