#pragma once
// The benchmark corpus: generated text, and program binaries of this system.
#include <cstdint>
#include <vector>

namespace lzhbench {

// Prose-like text from a generated vocabulary with a Zipf distribution, sentences and lines.
std::vector<std::uint8_t> makeText(std::size_t size, std::uint32_t seed);
// The system's executables and libraries, concatenated in name order; generated
// machine-code-like records if too few are found.
std::vector<std::uint8_t> makeBinaries(std::size_t size);

}  // namespace lzhbench
