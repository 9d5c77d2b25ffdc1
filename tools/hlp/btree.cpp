/*
 * Builds a B+ tree in memory and returns it as one byte string: a header followed by pages of
 * equal size. Records are packed into leaves in the order given, then index levels are stacked on
 * top until a single page is left, the root. Pages refer to each other by their position in the
 * page list, so leaves come first and the root last. The header is written at the end, when the
 * root, page count and depth are known.
 */
#include "tools/hlp/btree.h"

#include <stdexcept>

namespace hlp {

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

namespace {

constexpr std::size_t kLeafHeader = 8;
constexpr std::size_t kIndexHeader = 6;

// A page while it is being filled. firstKey is not written into the page itself; it is handed to
// the level above, which uses it to tell this page from its left neighbour.
struct Page {
  std::string body;
  std::uint16_t count = 0;
  std::string firstKey;
  std::uint16_t firstChild = 0;  // index pages: the page left of every key
};

}  // namespace

std::string buildBTree(const std::vector<BTreeEntry>& entries, const BTreeShape& shape) {
  const std::size_t size = shape.pageSize;
  std::vector<std::string> pages;

  // Leaves, filled in order.
  std::vector<Page> level;
  for (const BTreeEntry& e : entries) {
    if (kLeafHeader + e.leaf.size() > size) throw std::length_error("a B+ tree record is longer than its page");
    // Records are not split across pages: one that does not fit in the space left opens a new
    // leaf.
    if (level.empty() || kLeafHeader + level.back().body.size() + e.leaf.size() > size) {
      level.push_back(Page{});
      level.back().firstKey = e.key;
    }
    level.back().body += e.leaf;
    ++level.back().count;
  }
  // Without entries there is still one empty leaf, so the tree has a root.
  if (level.empty()) level.push_back(Page{});
  const std::size_t leafCount = level.size();
  for (std::size_t i = 0; i < leafCount; ++i) {
    std::string page;
    // The first field is the number of unused bytes. With 1024-byte pages and 100 bytes of records
    // it is 1024 - 8 - 100 = 916.
    put16(page, static_cast<std::uint16_t>(size - kLeafHeader - level[i].body.size()));
    put16(page, level[i].count);
    put16(page, i == 0 ? 0xFFFF : static_cast<std::uint16_t>(i - 1));
    put16(page, i + 1 == leafCount ? 0xFFFF : static_cast<std::uint16_t>(i + 1));
    page += level[i].body;
    page.resize(size, '\0');
    pages.push_back(page);
  }

  // Index levels: each names its first child in the header and every other child by its first key.
  std::uint16_t levels = 1;
  std::vector<std::pair<std::string, std::uint16_t>> children;
  for (std::size_t i = 0; i < leafCount; ++i) children.emplace_back(level[i].firstKey, static_cast<std::uint16_t>(i));
  while (children.size() > 1) {
    std::vector<Page> parents;
    for (std::size_t i = 0; i < children.size(); ++i) {
      std::string record = children[i].first;
      put16(record, children[i].second);
      // The child that opens an index page goes into its header without a key. For leaves 0, 1, 2
      // with first keys a, m, t that fit one page, firstChild is 0, the body holds m with 1 and t
      // with 2, and count is 2.
      if (parents.empty() || kIndexHeader + parents.back().body.size() + record.size() > size) {
        parents.push_back(Page{});
        parents.back().firstKey = children[i].first;
        parents.back().firstChild = children[i].second;
        continue;
      }
      parents.back().body += record;
      ++parents.back().count;
    }
    children.clear();
    for (const Page& p : parents) {
      std::string page;
      put16(page, static_cast<std::uint16_t>(size - kIndexHeader - p.body.size()));
      put16(page, p.count);
      put16(page, p.firstChild);
      page += p.body;
      page.resize(size, '\0');
      // The page's number is the list's size before the push, so this line must come first.
      children.emplace_back(p.firstKey, static_cast<std::uint16_t>(pages.size()));
      pages.push_back(page);
    }
    ++levels;
  }
  // 0xFFFF stands for no neighbour, so it cannot be a page number. Numbers cut to 16 bits above do
  // no harm, because this throws before anything is returned.
  if (pages.size() > 0xFFFE) throw std::length_error("too many B+ tree pages");

  std::string out;
  put16(out, 0x293B);
  put16(out, shape.flags);
  put16(out, shape.pageSize);
  std::string structure(shape.structure);
  structure.resize(16, '\0');
  out += structure;
  put16(out, 0);  // always zero
  put16(out, 0);  // page splits
  // One child is left here, the root. For a tree of one leaf that is page 0, with a depth of 1.
  put16(out, children.front().second);
  put16(out, 0xFFFF);
  put16(out, static_cast<std::uint16_t>(pages.size()));
  put16(out, levels);
  put32(out, static_cast<std::uint32_t>(entries.size()));
  for (const std::string& p : pages) out += p;
  return out;
}

}  // namespace hlp
