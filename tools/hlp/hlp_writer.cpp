/*
 * Turns a help project into the bytes of a Windows Help file, built in memory and returned as one
 * string. Each topic becomes a run of link records: a header, its title, then its paragraphs.
 * buildTopicFile lays all records end to end, which fixes their positions, and only then fills in
 * the header fields that point elsewhere. The topic offsets it returns go into |SYSTEM, |CONTEXT,
 * |TTLBTREE and |KWDATA, so it runs before those are built. fileSystem packs the internal files
 * and adds their directory.
 */
#include "tools/hlp/hlp_writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/text_codec.h"
#include "tools/hlp/btree.h"

namespace hlp {

namespace {

// |TOPIC comes in 4 KiB blocks of LZ77 data that the viewers expand into 16 KiB each; a
// position names the expanded block and the place in it. Every 8 bytes are written as
// literals behind a zero flag byte, so each block holds the same number of text bytes and
// positions are known before anything is written.
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::uint32_t kBlockHeader = 12;
constexpr std::uint32_t kExpandedBlock = 0x4000;
constexpr std::uint32_t kPacked = kBlockSize - kBlockHeader;
// 4084 packed bytes hold 453 full groups of nine, with 3624 bytes of text, and a rest of 7, one
// flag and 6 of text: 3630 in all.
constexpr std::uint32_t kBlockText = kPacked / 9 * 8 + (kPacked % 9 ? kPacked % 9 - 1 : 0);
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kLinkHeader = 21;

constexpr std::uint8_t kTopicHeaderRecord = 0x02;
constexpr std::uint8_t kTextRecord = 0x20;

// The values index the descriptor table in fontFile, so both must keep the same order.
enum Font : std::uint16_t { kBody, kBodyBold, kHeading, kTitle, kFontCount };

constexpr std::uint16_t kShiftJisCharset = 128;

std::string faceName() { return base::utf8ToCp932(u8"ＭＳ Ｐゴシック"); }

constexpr std::uint8_t kFontChange = 0x80;
constexpr std::uint8_t kParagraphEnd = 0x82;
constexpr std::uint8_t kTopicJump = 0xE3;
constexpr std::uint8_t kHotspotEnd = 0x89;
constexpr std::uint8_t kFormatEnd = 0xFF;

// Paragraph settings present in a record (the bits before the values).
constexpr std::uint16_t kSpaceAbove = 0x0002;
constexpr std::uint16_t kSpaceBelow = 0x0004;
constexpr std::uint16_t kLeftIndent = 0x0010;
constexpr std::uint16_t kFirstLineIndent = 0x0040;

// The low bit tells the lengths apart, clear for one byte and set for two: 100 becomes 0xC8, 200
// becomes 0x0191. v has to stay below 0x8000.
void putCompressedUnsigned16(std::string& out, std::uint32_t v) {
  if (v < 0x80) out += static_cast<char>(v * 2);
  else put16(out, static_cast<std::uint16_t>(v * 2 + 1));
}

// The offset keeps negative values out of the stored form: the bullet's -16 becomes (-16 + 64) * 2
// = 96. The long form holds -16384 to 16383.
void putCompressedSigned16(std::string& out, int v) {
  if (v >= -64 && v < 64) out += static_cast<char>((v + 64) * 2);
  else put16(out, static_cast<std::uint16_t>((v + 16384) * 2 + 1));
}

// Two bytes for the short form, four for the long. The sum is taken in 64 bits because v +
// 0x40000000 can pass the int32 range.
void putCompressedSigned32(std::string& out, std::int32_t v) {
  if (v >= -16384 && v < 16384) put16(out, static_cast<std::uint16_t>((v + 16384) * 2));
  else put32(out, static_cast<std::uint32_t>((static_cast<std::int64_t>(v) + 0x40000000) * 2 + 1));
}

// Overwrites four bytes, lowest first, without changing the length, as positions are fixed by the
// time it is called.
void patch32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Text and formatting of one paragraph: every command follows one NUL-terminated string.
class ParagraphText {
 public:
  void text(const std::string& s) { pending_ += s; }
  void command(std::uint8_t code, const std::string& argument = "") {
    // Pending text is closed even when empty, so that strings and commands stay paired. A plain
    // body paragraph "abc" gives an empty string for the font, "abc" for the paragraph end and an
    // empty one for the format end: six bytes with the NULs.
    strings_ += pending_;
    strings_ += '\0';
    pending_.clear();
    format_ += static_cast<char>(code);
    format_ += argument;
  }
  void font(Font f) {
    std::string a;
    put16(a, f);
    command(kFontChange, a);
  }
  void end() {
    command(kParagraphEnd);
    command(kFormatEnd);
  }
  const std::string& strings() const { return strings_; }
  const std::string& format() const { return format_; }

 private:
  std::string strings_, format_, pending_;
};

struct Link {
  std::uint8_t type = kTextRecord;
  std::string data1, data2;
  std::uint32_t chars = 0;  // what the record adds to the character count of its block
  std::size_t topic = 0;
  std::uint32_t position = 0;  // in the expanded topic stream
};

struct Spacing {
  int above = 0, below = 0, left = 0, firstLine = 0;
};

Link textRecord(const ParagraphText& p, const Spacing& s) {
  Link link;
  link.type = kTextRecord;
  link.data2 = p.strings();
  link.chars = static_cast<std::uint32_t>(link.data2.size());
  std::string& d = link.data1;
  putCompressedSigned32(d, static_cast<std::int32_t>(link.data2.size()));
  putCompressedUnsigned16(d, link.chars);
  d += '\0';
  d += static_cast<char>(0x80);
  put16(d, 0);
  // A zero spacing leaves out both its bit and its value; the values follow in the order of their
  // bits. The bullet's {0, 3, 30, -16} gives bits 0x0054, then the bytes 0x86, 0xBC and 0x60.
  std::uint16_t bits = 0;
  if (s.above) bits |= kSpaceAbove;
  if (s.below) bits |= kSpaceBelow;
  if (s.left) bits |= kLeftIndent;
  if (s.firstLine) bits |= kFirstLineIndent;
  put16(d, bits);
  if (s.above) putCompressedSigned16(d, s.above);
  if (s.below) putCompressedSigned16(d, s.below);
  if (s.left) putCompressedSigned16(d, s.left);
  if (s.firstLine) putCompressedSigned16(d, s.firstLine);
  d += p.format();
  return link;
}

// Must stay the first record after the topic header, because buildTopicFile points kScroll at the
// record in that place.
Link titleRecord(const std::string& title) {
  ParagraphText p;
  p.font(kTitle);
  p.text(title);
  p.end();
  return textRecord(p, Spacing{0, 10, 0, 0});
}

Link paragraphRecord(const Paragraph& para) {
  ParagraphText p;
  Font base = para.kind == ParagraphKind::Heading ? kHeading : kBody;
  p.font(base);
  if (para.kind == ParagraphKind::Bullet) p.text(base::utf8ToCp932(u8"・"));
  Font current = base;
  for (const Run& r : para.runs) {
    // Bold runs change the face only in body text and bullets, as the heading face is bold
    // already.
    Font wanted = r.bold && base == kBody ? kBodyBold : base;
    if (wanted != current) {
      p.font(wanted);
      current = wanted;
    }
    if (!r.jump.empty()) {
      std::string hash;
      put32(hash, contextHash(r.jump));
      // This closes the text before the jump, so the jump's own words become the string closed by
      // kHotspotEnd. The argument is the same hash under which |CONTEXT lists the target.
      p.command(kTopicJump, hash);
      p.text(r.text);
      p.command(kHotspotEnd);
    } else {
      p.text(r.text);
    }
  }
  p.end();
  switch (para.kind) {
    case ParagraphKind::Heading: return textRecord(p, Spacing{12, 4, 0, 0});
    case ParagraphKind::Bullet: return textRecord(p, Spacing{0, 3, 30, -16});
    case ParagraphKind::Body: break;
  }
  return textRecord(p, Spacing{0, 6, 0, 0});
}

// Topic header fields, in order; filled once every position is known.
enum HeaderField { kTopicSize, kBrowseBack, kBrowseForward, kTopicNumber, kNonScroll, kScroll, kNextTopic };

// Only the number is known yet. The other fields hold their place as kNone, so that linkSize is
// already right when buildTopicFile places the record and later patches it.
Link topicHeader(const std::string& title, std::uint32_t number) {
  Link link;
  link.type = kTopicHeaderRecord;
  for (int i = 0; i < 7; ++i) put32(link.data1, i == kTopicNumber ? number : kNone);
  link.data2 = title;
  return link;
}

std::uint32_t linkSize(const Link& l) {
  return static_cast<std::uint32_t>(kLinkHeader + l.data1.size() + l.data2.size());
}

// Maps a place in the unbroken record stream to the viewers' form, where each block spans 0x4000
// and begins with its header. Position 4000 is byte 370 of block 1, so it gives 16384 + 370 + 12 =
// 16766.
std::uint32_t topicPos(std::uint32_t position) {
  return position / kBlockText * kExpandedBlock + position % kBlockText + kBlockHeader;
}

struct TopicFile {
  std::string content;
  std::vector<std::uint32_t> topicOffsets;  // per topic, as |CONTEXT and jumps name it
};

TopicFile buildTopicFile(const HelpProject& project) {
  std::vector<Link> links;
  std::vector<std::size_t> headers;
  for (std::size_t t = 0; t < project.topics.size(); ++t) {
    const Topic& topic = project.topics[t];
    headers.push_back(links.size());
    links.push_back(topicHeader(topic.title, static_cast<std::uint32_t>(t)));
    links.push_back(titleRecord(topic.title));
    for (const Paragraph& p : topic.paragraphs) links.push_back(paragraphRecord(p));
    for (std::size_t i = headers.back(); i < links.size(); ++i) links[i].topic = t;
  }
  // The last record holds nothing: the viewers stop at it.
  headers.push_back(links.size());
  // Its entry in headers makes headers[h + 1] valid for every real topic and marks where that
  // topic's records end.
  links.push_back(topicHeader("", static_cast<std::uint32_t>(project.topics.size())));
  links.back().topic = project.topics.size();

  std::uint32_t position = 0;
  for (Link& l : links) {
    // A record may run on into the next block, but with this limit it touches two blocks at most.
    if (linkSize(l) > kBlockText) throw std::length_error("a paragraph is too long for a topic block: split it");
    l.position = position;
    position += linkSize(l);
  }

  // Topic offsets: the block and the characters before the header in that block.
  TopicFile out;
  std::vector<std::uint32_t> offsets(headers.size());
  for (std::size_t h = 0; h < headers.size(); ++h) {
    std::uint32_t block = links[headers[h]].position / kBlockText;
    std::uint32_t chars = 0;
    // Walks back over the records that start in the header's block; one that only runs into it
    // counts for the earlier block. A header in block 2 after 100 characters gets 2 * 0x8000 + 100
    // = 0x10064.
    for (std::size_t i = headers[h]; i-- > 0 && links[i].position / kBlockText == block;) chars += links[i].chars;
    offsets[h] = block * 0x8000 + chars;
  }
  out.topicOffsets.assign(offsets.begin(), offsets.end() - 1);

  for (std::size_t h = 0; h + 1 < headers.size(); ++h) {
    Link& header = links[headers[h]];
    std::uint32_t size = 0;
    for (std::size_t i = headers[h]; i < headers[h + 1]; ++i) size += linkSize(links[i]);
    patch32(header.data1, 4 * kTopicSize, size);
    patch32(header.data1, 4 * kBrowseBack, h == 0 ? kNone : offsets[h - 1]);
    // For the last topic h + 2 equals headers.size(), so browsing ends there and does not reach
    // the closing header.
    patch32(header.data1, 4 * kBrowseForward, h + 2 == headers.size() ? kNone : offsets[h + 1]);
    patch32(header.data1, 4 * kScroll, topicPos(links[headers[h] + 1].position));
    patch32(header.data1, 4 * kNextTopic, topicPos(links[headers[h + 1]].position));
  }

  std::string stream;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& l = links[i];
    put32(stream, linkSize(l));
    put32(stream, static_cast<std::uint32_t>(l.data2.size()));
    put32(stream, i == 0 ? kNone : topicPos(links[i - 1].position));
    put32(stream, i + 1 == links.size() ? kNone : topicPos(links[i + 1].position));
    put32(stream, static_cast<std::uint32_t>(kLinkHeader + l.data1.size()));
    stream += static_cast<char>(l.type);
    stream += l.data1;
    stream += l.data2;
  }
  // Room behind the last record, so that the last block is never shorter than a viewer reads.
  stream.append(64, '\0');

  const std::uint32_t blocks = static_cast<std::uint32_t>((stream.size() + kBlockText - 1) / kBlockText);
  std::size_t next = 0;                  // first link not yet placed in a block
  std::uint32_t lastBefore = kNone;      // last link that starts in an earlier block
  std::uint32_t headerBefore = kNone;    // the topic header in force where the block starts
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint32_t firstLink = kNone, last = lastBefore, header = headerBefore;
    // next carries on from block to block, so each record is placed once. firstLink stays kNone
    // when no record starts here, as can happen in a last block of padding.
    for (; next < links.size() && links[next].position < (b + 1) * kBlockText; ++next) {
      std::uint32_t pos = topicPos(links[next].position);
      if (firstLink == kNone) firstLink = pos;
      last = pos;
      if (links[next].type == kTopicHeaderRecord) header = pos;
    }
    // The block header describes the state before this block, so lastBefore and headerBefore move
    // on only after it is written.
    put32(out.content, lastBefore);
    put32(out.content, firstLink);
    put32(out.content, headerBefore);
    std::string chunk = stream.substr(static_cast<std::size_t>(b) * kBlockText, kBlockText);
    // A full chunk gives 453 groups of nine bytes and one of seven; with the 12-byte header that
    // is exactly 4096, so only the last block can be shorter.
    for (std::size_t i = 0; i < chunk.size(); i += 8) {
      out.content += '\0';
      out.content += chunk.substr(i, 8);
    }
    lastBefore = last;
    headerBefore = header;
  }
  return out;
}

std::string cstring(const std::string& s) { return s + '\0'; }

std::string systemFile(const HelpProject& project, std::uint32_t contentsOffset) {
  std::string out;
  put16(out, 0x036C);
  put16(out, 33);  // the 4.0 format
  put16(out, 1);
  put32(out, 0);   // no build date, so that the same source gives the same file
  put16(out, 4);   // LZ77 topic blocks of 4 KiB
  auto record = [&](std::uint16_t type, const std::string& data) {
    put16(out, type);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
  };
  record(1, cstring(project.title));
  if (!project.copyright.empty()) record(2, cstring(project.copyright));
  std::string contents;
  put32(contents, contentsOffset);
  record(3, contents);
  // Asks the viewer for browse buttons, which follow the back and forward fields of the topic
  // headers.
  record(4, cstring("BrowseButtons()"));
  std::string charset;
  put16(charset, kShiftJisCharset);
  record(11, charset);
  std::string defaultFont;
  defaultFont += static_cast<char>(9);
  defaultFont += static_cast<char>(kShiftJisCharset);
  defaultFont += cstring(faceName());
  record(12, defaultFont);
  return out;
}

std::string fontFile() {
  constexpr std::uint16_t kFaceLength = 20;
  constexpr std::uint8_t kSwiss = 3;
  struct Descriptor {
    std::uint8_t attributes;  // 1 bold
    std::uint8_t halfPoints;
    std::uint8_t rgb[3];
  };
  // One entry per Font value, in that order; 20 half points are 10 pt, 28 are 14 pt.
  const Descriptor fonts[kFontCount] = {
      {0, 20, {0, 0, 0}}, {1, 20, {0, 0, 0}}, {1, 22, {0, 0, 128}}, {1, 28, {0, 0, 128}}};
  std::string out;
  put16(out, 1);
  put16(out, kFontCount);
  // The two table offsets: the face name follows these four 16-bit values, and the descriptors
  // follow its 20 bytes, at 28.
  put16(out, 8);
  put16(out, 8 + kFaceLength);
  std::string face = faceName();
  face.resize(kFaceLength, '\0');
  out += face;
  for (const Descriptor& f : fonts) {
    out += static_cast<char>(f.attributes);
    out += static_cast<char>(f.halfPoints);
    out += static_cast<char>(kSwiss);
    put16(out, 0);
    for (std::uint8_t c : f.rgb) out += static_cast<char>(c);
    out.append(3, '\xFF');
  }
  return out;
}

// Keywords sort as the viewers look them up: ASCII letters without case, other bytes as they are.
bool keywordLess(const std::string& a, const std::string& b) {
  // As the order of the keyword map this makes words differing only in ASCII case one key, kept in
  // the spelling met first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto fold = [](char c) {
      unsigned char u = static_cast<unsigned char>(c);
      return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
    };
    return fold(x) < fold(y);
  });
}

// The internal files behind the 16-byte header, the directory last.
std::string fileSystem(const std::map<std::string, std::string>& files) {
  // Holds the place of the header, which needs the directory's position and the total size and so
  // is written last.
  std::string out(16, '\0');
  auto appendFile = [&](const std::string& content) {
    std::uint32_t at = static_cast<std::uint32_t>(out.size());
    put32(out, static_cast<std::uint32_t>(content.size() + 9));
    put32(out, static_cast<std::uint32_t>(content.size()));
    out += static_cast<char>(4);
    out += content;
    return at;
  };
  std::vector<BTreeEntry> directory;
  // The map yields the names in byte order, so the directory entries come out sorted.
  for (const auto& [name, content] : files) {
    std::uint32_t at = appendFile(content);
    BTreeEntry e{cstring(name), cstring(name)};
    put32(e.leaf, at);
    directory.push_back(e);
  }
  std::uint32_t directoryAt = appendFile(buildBTree(directory, BTreeShape{1024, 0x0402, "z4"}));
  std::string header;
  put32(header, 0x00035F3F);
  put32(header, directoryAt);
  put32(header, kNone);
  put32(header, static_cast<std::uint32_t>(out.size()));
  out.replace(0, 16, header);
  return out;
}

}  // namespace

// Reads the id as digits in base 43, wrapping at 32 bits: "ab" gives 17 * 43 + 18 = 749. Both
// cases of a letter have the same value, so ids that differ only in case hash alike.
std::uint32_t contextHash(const std::string& id) {
  std::uint32_t hash = 0;
  for (char c : id) {
    std::uint32_t v = 0;
    if (c >= 'A' && c <= 'Z') v = c - 'A' + 17;
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 17;
    else if (c >= '1' && c <= '9') v = c - '0';
    else if (c == '0') v = 10;
    else if (c == '.') v = 12;
    else if (c == '_') v = 13;
    hash = hash * 43 + v;
  }
  return hash;
}

}  // namespace hlp

namespace hlp {

std::string writeHelpFile(const HelpProject& project) {
  checkProject(project);
  TopicFile topics = buildTopicFile(project);
  std::map<std::string, std::size_t> index;
  for (std::size_t t = 0; t < project.topics.size(); ++t) index[project.topics[t].id] = t;

  std::map<std::string, std::string> files;
  files["|SYSTEM"] = systemFile(project, topics.topicOffsets[index.at(project.contents)]);
  files["|FONT"] = fontFile();
  files["|TOPIC"] = topics.content;

  std::vector<std::pair<std::int32_t, std::uint32_t>> contexts;
  for (std::size_t t = 0; t < project.topics.size(); ++t)
    contexts.emplace_back(static_cast<std::int32_t>(contextHash(project.topics[t].id)), topics.topicOffsets[t]);
  // The hashes are compared as signed numbers, so those from 0x80000000 up come before the small
  // ones.
  std::sort(contexts.begin(), contexts.end());
  std::vector<BTreeEntry> contextEntries;
  for (const auto& [hash, offset] : contexts) {
    BTreeEntry e;
    put32(e.key, static_cast<std::uint32_t>(hash));
    e.leaf = e.key;
    put32(e.leaf, offset);
    contextEntries.push_back(e);
  }
  files["|CONTEXT"] = buildBTree(contextEntries, BTreeShape{2048, 0x0002, "L4"});

  std::vector<BTreeEntry> titleEntries;
  // No sorting is needed: each title record adds characters between two headers, so the offsets
  // rise with the topic order.
  for (std::size_t t = 0; t < project.topics.size(); ++t) {
    BTreeEntry e;
    put32(e.key, topics.topicOffsets[t]);
    e.leaf = e.key + cstring(project.topics[t].title);
    titleEntries.push_back(e);
  }
  files["|TTLBTREE"] = buildBTree(titleEntries, BTreeShape{2048, 0x0002, "Lz"});

  std::map<std::string, std::vector<std::uint32_t>, bool (*)(const std::string&, const std::string&)> keywords(
      keywordLess);
  for (std::size_t t = 0; t < project.topics.size(); ++t)
    for (const std::string& k : project.topics[t].keywords) {
      // A topic is entered once per word, even if it lists the word twice or in another case.
      std::vector<std::uint32_t>& at = keywords[k];
      if (std::find(at.begin(), at.end(), topics.topicOffsets[t]) == at.end()) at.push_back(topics.topicOffsets[t]);
    }
  std::string keywordData;
  std::vector<BTreeEntry> keywordEntries;
  for (const auto& [word, offsets] : keywords) {
    BTreeEntry e{cstring(word), cstring(word)};
    // The leaf gives the number of topics and the byte in |KWDATA where their offsets begin, taken
    // before they are appended. After a first word with two topics the second begins at 8.
    put16(e.leaf, static_cast<std::uint16_t>(offsets.size()));
    put32(e.leaf, static_cast<std::uint32_t>(keywordData.size()));
    for (std::uint32_t o : offsets) put32(keywordData, o);
    keywordEntries.push_back(e);
  }
  files["|KWBTREE"] = buildBTree(keywordEntries, BTreeShape{2048, 0x0002, "F24"});
  files["|KWDATA"] = keywordData;
  return fileSystem(files);
}

}  // namespace hlp
