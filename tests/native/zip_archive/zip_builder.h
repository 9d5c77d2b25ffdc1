#pragma once
// Builds ZIP archives byte by byte for tests: every header field can be set, so hostile and
// unusual archives (names no zipper writes, disagreeing headers, overlapping members) are
// easy to make. Deflate data comes from zlib, the independent reference.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct Member {
  std::string name;            // stored bytes
  std::string data;            // the member's content
  std::uint16_t method = 0;    // 0 stored, 8 deflate (via zlib)
  std::uint16_t flags = 0;
  std::uint16_t madeBy = 20;   // host 0 (FAT)
  std::uint32_t external = 0;  // external attributes
  std::string extra;           // both headers
  std::string localExtra;      // local header only (appended)
  std::string localName;       // local header name when different ("" = same)
  std::uint16_t dosTime = 0x6000, dosDate = 0x5A21;
  // Overrides: when set, written instead of the true values.
  bool overrideCrc = false;
  std::uint32_t crc = 0;
  bool overrideSize = false;
  std::uint32_t size = 0;
  bool pointAtPrevious = false;  // central entry points at the previous member's local header
  std::string packedOverride;    // raw packed bytes instead of compressing `data`
  bool noLocal = false;          // write no local header or data for this member
};

inline void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline void put64(std::string& s, std::uint64_t v) {
  put32(s, static_cast<std::uint32_t>(v));
  put32(s, static_cast<std::uint32_t>(v >> 32));
}

inline std::string rawDeflate(const std::string& data, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::uint32_t crcOf(const std::string& s) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The Unicode path extra field for `utf8`, made for the stored bytes `raw`.
inline std::string unicodePathExtra(const std::string& raw, const std::string& utf8) {
  std::string body;
  body += '\x01';
  put32(body, crcOf(raw));
  body += utf8;
  std::string f;
  put16(f, 0x7075);
  put16(f, static_cast<std::uint32_t>(body.size()));
  return f + body;
}

struct Built {
  std::string bytes;
};

inline std::string buildZip(const std::vector<Member>& members, const std::string& comment = "",
                            const std::string& prefix = "") {
  std::string out = prefix;
  std::string central;
  std::uint32_t previousOffset = 0;
  for (const Member& m : members) {
    std::string packed = !m.packedOverride.empty() ? m.packedOverride : m.method == 8 ? rawDeflate(m.data) : m.data;
    std::uint32_t crc = m.overrideCrc ? m.crc : crcOf(m.data);
    std::uint32_t size = m.overrideSize ? m.size : static_cast<std::uint32_t>(m.data.size());
    std::uint32_t offset = static_cast<std::uint32_t>(out.size() - prefix.size());
    if (m.pointAtPrevious) offset = previousOffset;
    if (!m.noLocal && !m.pointAtPrevious) {
      const std::string& lname = m.localName.empty() ? m.name : m.localName;
      std::string extra = m.extra + m.localExtra;
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, m.flags);
      put16(out, m.method);
      put16(out, m.dosTime);
      put16(out, m.dosDate);
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(packed.size()));
      put32(out, size);
      put16(out, static_cast<std::uint32_t>(lname.size()));
      put16(out, static_cast<std::uint32_t>(extra.size()));
      out += lname + extra + packed;
    }
    previousOffset = offset;
    put32(central, 0x02014b50);
    put16(central, m.madeBy);
    put16(central, 20);
    put16(central, m.flags);
    put16(central, m.method);
    put16(central, m.dosTime);
    put16(central, m.dosDate);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(m.name.size()));
    put16(central, static_cast<std::uint32_t>(m.extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, m.external);
    put32(central, offset);
    central += m.name + m.extra;
  }
  std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size() - prefix.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cdOffset);
  put16(out, static_cast<std::uint32_t>(comment.size()));
  out += comment;
  return out;
}

}  // namespace ziptest
