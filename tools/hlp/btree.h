#pragma once
// The B+ trees of a help file (its directory, topic ids, keywords, titles): fixed-size
// pages, leaves chained both ways, index pages above them until one page is the root.
#include <cstdint>
#include <string>
#include <vector>

namespace hlp {

struct BTreeEntry {
  std::string key;   // the entry's key as an index page repeats it
  std::string leaf;  // the whole leaf record: key and data
};

struct BTreeShape {
  std::uint16_t pageSize;
  std::uint16_t flags;
  const char* structure;  // the field letters of a leaf record
};

// The tree as an internal file's content; `entries` must be in the tree's key order.
std::string buildBTree(const std::vector<BTreeEntry>& entries, const BTreeShape& shape);

// Little-endian pieces shared by the writers.
void put16(std::string& out, std::uint16_t v);
void put32(std::string& out, std::uint32_t v);

}  // namespace hlp
