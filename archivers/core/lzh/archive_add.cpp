// Adding members: one member written at a time, and whole runs of items appended to an
// archive or written into a new one when members are replaced.
#include "archivers/core/lzh/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/lzh/pack_ahead.h"
#include "archivers/core/result_codes.h"
#include "base/cp932.h"

namespace lzh {

using namespace detail;

namespace {

MemberHeader headerFor(const NewMember& nm) {
  MemberHeader h;
  h.name = nm.name;
  h.attributes = nm.attributes & 0xFFFF;
  h.windowsTimes = nm.times;
  return h;
}

void describeWritten(const std::vector<std::uint8_t>& header, std::uint64_t at, Member* written) {
  if (!written) return;
  std::size_t used = 0;
  parseHeader(header.data(), header.size(), written->header, &used);
  written->offset = at;
  written->dataOffset = at + header.size();
}

// A member goes in behind the end mark at `at`, which stays until the member is whole: the
// header's first byte is written last. A process stopped meanwhile leaves the archive as it
// was, with bytes past its end mark that the next member overwrites.
bool beginMember(File& archive, std::uint64_t at, const std::uint8_t* bytes, std::size_t n) {
  static const std::uint8_t zero = 0;
  return archive.seek(at) && archive.truncate(at) && archive.write(&zero, 1) && archive.write(bytes + 1, n - 1);
}

// Makes [at, end) a member: the header's rest, the end mark behind it, then its first byte.
bool commitMember(File& archive, std::uint64_t at, const std::vector<std::uint8_t>& header, std::uint64_t end) {
  static const std::uint8_t zero = 0;
  return archive.seek(at + 1) && archive.write(header.data() + 1, header.size() - 1) && archive.seek(end) &&
         archive.write(&zero, 1) && archive.seek(at) && archive.write(header.data(), 1) && archive.seek(end);
}

// Takes back a member that did not go in whole: the archive ends at its end mark again.
std::int32_t takeBack(File& archive, std::uint64_t at, std::int32_t rc) {
  archive.truncate(at + 1);
  archive.seek(at);
  return rc;
}

// A member packed ahead: header and data in one write.
std::int32_t writePacked(File& archive, std::uint64_t at, const NewMember& nm, const detail::PackedMember& packed,
                         Member* written) {
  MemberHeader h = headerFor(nm);
  if (h.name.size() > 32 * 1024) return archivers::kErrorLongFileName;
  h.method = packed.method;
  std::memcpy(h.methodId, methodId(packed.method), 6);
  h.packedSize = packed.data.size();
  h.originalSize = packed.originalSize;
  h.crc16 = packed.crc16;
  std::vector<std::uint8_t> bytes = writeLevel2Header(h, false);
  std::size_t headerSize = bytes.size();
  bytes.insert(bytes.end(), packed.data.begin(), packed.data.end());
  std::uint64_t end = at + bytes.size();
  if (!beginMember(archive, at, bytes.data(), bytes.size())) return takeBack(archive, at, archivers::writeErrorCode(archive));
  bytes.resize(headerSize);
  if (!commitMember(archive, at, bytes, end)) return takeBack(archive, at, archivers::writeErrorCode(archive));
  describeWritten(bytes, at, written);
  return archivers::kOk;
}

std::int32_t writeStreamed(File& archive, std::uint64_t at, const NewMember& nm, File* source,
                           const WriteOptions& options, OperationCallbacks& cb, Member* written, EncoderState* state) {
  MemberHeader h = headerFor(nm);
  if (h.name.size() > 32 * 1024) return archivers::kErrorLongFileName;
  std::uint64_t hint = source ? source->size() : 0;
  bool force64 = hint > 0xFFFF0000ULL;
  Method method = nm.isDirectory ? Method::lhd : (hint == 0 ? Method::lh0 : options.method);
  if (!nm.isDirectory && !canEncode(method)) method = Method::lh5;
  h.method = method;
  std::memcpy(h.methodId, methodId(method), 6);
  std::vector<std::uint8_t> placeholder = writeLevel2Header(h, force64);

  auto fail = [&](std::int32_t rc) { return takeBack(archive, at, rc); };
  auto writeFailed = [&] { return fail(archivers::writeErrorCode(archive)); };
  if (!beginMember(archive, at, placeholder.data(), placeholder.size())) return writeFailed();
  std::uint64_t dataAt = at + placeholder.size();

  if (source) {
    EncodeResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!source->seek(0)) return fail(archivers::kErrorCannotRead);
      DataReader in(*source, ~0ULL, &cb, hint, options.bufferSize);
      BufferedWriter out(archive, options.bufferSize);
      EncodeOptions eo;
      if (method != Method::lh0) eo.packedLimit = hint;
      eo.sizeHint = hint;
      eo.threads = options.threads;
      eo.state = state;
      eo.segment = options.segment;
      eo.carefulBelow = options.carefulBelow;
      eo.pool = options.pool;
      r = encode(method, options.effort, in, out, eo);
      if (in.cancelled()) return fail(archivers::kErrorUserCancel);
      bool flushed = out.flush();
      if (r.status == CodecStatus::readFailed) return fail(archivers::kErrorCannotRead);
      if (r.status == CodecStatus::writeFailed || !flushed) return writeFailed();
      bool store = method != Method::lh0 &&
                   (r.status == CodecStatus::notShrinking || r.status == CodecStatus::unsupported ||
                    (r.status == CodecStatus::ok && r.packedSize >= r.originalSize));
      if (!store) break;
      // It did not shrink: keep the bytes as they are.
      method = Method::lh0;
      if (!archive.truncate(dataAt) || !archive.seek(dataAt)) return writeFailed();
    }
    if (r.status != CodecStatus::ok) return fail(archivers::kErrorCannotWrite);
    h.method = method;
    std::memcpy(h.methodId, methodId(method), 6);
    h.packedSize = r.packedSize;
    h.originalSize = r.originalSize;
    h.crc16 = r.crc16;
  }
  std::vector<std::uint8_t> header = writeLevel2Header(h, force64);
  // The file grew past 4 GiB while it was read: its header no longer fits the space left.
  if (header.size() != placeholder.size()) return fail(archivers::kErrorTooBig);
  if (!commitMember(archive, at, header, dataAt + h.packedSize)) return writeFailed();
  describeWritten(header, at, written);
  return archivers::kOk;
}

}  // namespace

std::int32_t writeMember(File& archive, std::uint64_t at, const NewMember& nm, File* source,
                         const WriteOptions& options, OperationCallbacks& cb, Member* written) {
  return writeStreamed(archive, at, nm, source, options, cb, written, nullptr);
}

namespace {

std::string normalizedEntryName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';  // never a second byte in code page 932
  }
  while (!name.empty() && base::endsWithBackslash(name)) name.pop_back();
  return name;
}

bool isNewer(const archivers::FileInfo& src, const MemberHeader& m) {
  std::int64_t s = archivers::unixFromFileTime(src.times.lastWrite);
  std::uint64_t mt = m.lastWriteTime();
  if (!mt) return true;
  std::int64_t a = archivers::unixFromFileTime(mt);
  // MS-DOS times have two-second steps.
  std::int64_t slack = (!m.windowsTimes.lastWrite && !m.hasUnixTime) ? 1 : 0;
  return s > a + slack;
}

struct Planned {
  std::size_t item;
  archivers::FileInfo info;
  std::string name;
  int replaces = -1;  // index of the member it replaces
  bool dropped = false;  // a later item has the same name
};

// A name as sameMemberName() sees it: ASCII letters in one case, double bytes as they are.
std::string nameKey(const std::string& name) {
  std::string key = name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (base::isCp932LeadByte(c) && i + 1 < key.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      key[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// What the add run shares between members: the files packed ahead and the working memory of
// the members packed on this thread.
struct PackContext {
  std::unique_ptr<detail::PackAhead> ahead;
  std::vector<std::size_t> turn;  // plan index -> its place in the writing order
  std::unique_ptr<EncoderState> state = takeEncoderState();
  ~PackContext() { keepEncoderState(std::move(state)); }
};

// Writes one planned item (plan index k) at `at`. kOk with *written set, or the failure (the
// archive is back at `at`).
std::int32_t storeItem(FileSystem& fs, File& archive, std::uint64_t at, const std::vector<AddItem>& items,
                       std::size_t k, const Planned& p, const AddOptions& options, OperationCallbacks& cb,
                       PackContext& pc, Member& written) {
  NewMember nm;
  nm.name = p.name;
  nm.isDirectory = p.info.isDirectory;
  nm.attributes = p.info.attributes & ~archivers::kAttrDirectory;
  if (nm.isDirectory) nm.attributes = archivers::kAttrDirectory | (p.info.attributes & 0x07);
  nm.times = p.info.times;
  std::int32_t rc;
  if (std::unique_ptr<detail::PackedMember> packed = pc.ahead ? pc.ahead->take(pc.turn[k]) : nullptr) {
    cb.beginEntry(p.name, packed->originalSize);
    if (!cb.progress(packed->originalSize, packed->originalSize)) return archivers::kErrorUserCancel;
    rc = writePacked(archive, at, nm, *packed, &written);
  } else {
    std::unique_ptr<File> src;
    if (!nm.isDirectory) {
      src = fs.openRead(items[p.item].sourcePath);
      if (!src) return archivers::kErrorFileOpen;
    }
    cb.beginEntry(p.name, p.info.size);
    rc = writeStreamed(archive, at, nm, src.get(), options.write, cb, &written, pc.state.get());
  }
  return rc;
}

// Failures after which no further member is tried.
bool stopsTheRun(std::int32_t rc) {
  return rc == archivers::kErrorUserCancel || rc == archivers::kErrorCannotWrite || rc == archivers::kErrorDiskSpace;
}

bool writeEndMark(File& f, std::uint64_t at) {
  static const std::uint8_t zero = 0;
  return f.seek(at) && f.truncate(at) && f.write(&zero, 1);
}

}  // namespace

std::int32_t addToArchive(FileSystem& fs, const std::string& archivePath, const std::vector<AddItem>& items,
                          const AddOptions& options, OperationCallbacks& cb, AddReport* report) {
  AddReport local;
  AddReport& rep = report ? *report : local;
  std::int32_t worst = archivers::kOk;
  std::unique_ptr<File> arc;
  std::vector<Member> members;
  std::uint64_t start = 0, end = 0;
  // An empty file is taken as a place for a new archive.
  archivers::FileInfo there = fs.stat(archivePath);
  bool existed = there.exists && there.size > 0;
  if (existed) {
    arc = fs.openUpdate(archivePath);  // held until the end: a second writer is refused
    if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
    ArchiveReader reader(*arc);
    std::int32_t rc = reader.open();
    if (rc != archivers::kOk) return rc;  // never write into an archive we cannot read whole
    members = reader.members();
    start = reader.archiveStart();
    end = reader.endOffset();
    // Members written behind a lone end mark would make a file that starts with 0 and is no
    // archive until they are whole: made anew instead.
    if (members.empty() && start == 0) {
      arc.reset();
      existed = false;
    }
  }

  std::unordered_map<std::string, int> memberIndex;
  for (std::size_t j = 0; j < members.size(); ++j) memberIndex[nameKey(members[j].header.name)] = static_cast<int>(j);
  std::unordered_map<std::string, std::size_t> planIndex;
  std::vector<Planned> plan;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const AddItem& item = items[i];
    auto skip = [&](const std::string& why) {
      rep.skipped.push_back(item.sourcePath + ": " + why);
      cb.log(item.sourcePath + ": " + why);
    };
    archivers::FileInfo info = fs.stat(item.sourcePath);
    if (!info.exists) {
      skip("not found");
      worst = archivers::moreSevere(worst, archivers::kErrorNotExist);
      continue;
    }
    if (info.isSymlink) {
      skip("symbolic link, not stored");
      continue;
    }
    Planned p{i, info, normalizedEntryName(item.entryName), -1};
    if (p.name.empty()) {
      skip("no name to store");
      worst = archivers::moreSevere(worst, archivers::kErrorNotFileName);
      continue;
    }
    auto known = memberIndex.find(nameKey(p.name));
    if (known != memberIndex.end()) p.replaces = known->second;
    if (options.mode != AddMode::add && p.replaces >= 0 && !info.isDirectory &&
        !isNewer(info, members[p.replaces].header)) {
      skip("not newer than the archived one");
      continue;
    }
    if (options.mode == AddMode::freshen && p.replaces < 0) {
      skip("not in the archive");
      continue;
    }
    if (options.mode != AddMode::add && p.replaces >= 0 && info.isDirectory) continue;  // folder already there
    // The same name given twice: the later item wins.
    auto [slot, fresh] = planIndex.emplace(nameKey(p.name), plan.size());
    if (!fresh) {
      plan[slot->second].dropped = true;
      slot->second = plan.size();
    }
    plan.push_back(std::move(p));
  }
  plan.erase(std::remove_if(plan.begin(), plan.end(), [](const Planned& q) { return q.dropped; }), plan.end());
  bool rewrite = std::any_of(plan.begin(), plan.end(), [](const Planned& p) { return p.replaces >= 0; });

  if (plan.empty()) return worst;  // nothing to store: the archive is not touched

  // The order the members will be written in: appended in plan order; in a rewrite, each
  // replacement where its old member was, then the new ones.
  std::vector<int> replacedBy(members.size(), -1);
  for (std::size_t k = 0; k < plan.size(); ++k)
    if (plan[k].replaces >= 0) replacedBy[plan[k].replaces] = static_cast<int>(k);
  std::vector<std::size_t> order;
  for (int k : replacedBy)
    if (k >= 0) order.push_back(static_cast<std::size_t>(k));
  for (std::size_t k = 0; k < plan.size(); ++k)
    if (plan[k].replaces < 0) order.push_back(k);
  PackContext pc;
  {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    pc.turn.assign(plan.size(), 0);
    for (std::size_t t = 0; t < order.size(); ++t) {
      const Planned& q = plan[order[t]];
      paths.push_back(q.info.isDirectory ? std::string() : items[q.item].sourcePath);
      sizes.push_back(q.info.size);
      pc.turn[order[t]] = t;
    }
    pc.ahead = std::make_unique<detail::PackAhead>(fs, std::move(paths), sizes, options.write);
  }
  if (!rewrite) {
    // Append after the members that are there; they stay untouched. A new archive is
    // written under a temporary name and appears whole (or not at all).
    std::string temp;
    if (!arc) {
      temp = archivers::temporaryNameFor(archivePath);
      arc = fs.create(temp);
      if (!arc) return archivers::openErrorCode(fs, archivers::kErrorMakeArchive);
    }
    std::uint64_t pos = end;
    std::size_t storedHere = 0;
    std::int32_t stop = archivers::kOk;
    for (const Planned& p : plan) {
      Member written;
      std::int32_t rc = storeItem(fs, *arc, pos, items, static_cast<std::size_t>(&p - plan.data()), p, options, cb, pc, written);
      if (rc == archivers::kOk) {
        pos = written.end();
        ++storedHere;
        rep.stored.push_back(p.item);
        rep.written.push_back(std::move(written));
        continue;
      }
      if (stopsTheRun(rc)) {
        stop = rc;
        break;
      }
      rep.skipped.push_back(items[p.item].sourcePath + ": " + archivers::resultCodeText(rc));
      cb.log(items[p.item].sourcePath + ": " + archivers::resultCodeText(rc));
      worst = archivers::moreSevere(worst, rc);
    }
    std::int32_t ended = writeEndMark(*arc, pos) && arc->close() ? archivers::kOk : archivers::writeErrorCode(*arc);
    arc.reset();
    if (!temp.empty() && (storedHere == 0 || ended != archivers::kOk || !fs.rename(temp, archivePath))) {
      fs.removeFile(temp);
      if (storedHere > 0 && ended == archivers::kOk) ended = archivers::kErrorCannotWrite;
    }
    if (stop != archivers::kOk) return stop;
    if (ended != archivers::kOk) return ended;
    return worst;
  }

  // A member is replaced: write the archive anew beside the old one.
  std::string temp = archivers::temporaryNameFor(archivePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorTmpOpen);
  auto abandon = [&](std::int32_t rc) {
    out.reset();
    fs.removeFile(temp);
    return rc;
  };
  auto writeFailed = [&] { return abandon(archivers::writeErrorCode(*out)); };
  {
    BufferedWriter bw(*out, options.write.bufferSize);
    if (!copyRange(*arc, 0, start, bw, options.write.bufferSize) || !bw.flush()) return writeFailed();
  }
  std::uint64_t pos = start;
  std::vector<bool> done(plan.size(), false);
  auto place = [&](std::size_t k) -> std::int32_t {
    Member written;
    std::int32_t rc = storeItem(fs, *out, pos, items, k, plan[k], options, cb, pc, written);
    done[k] = true;
    if (rc == archivers::kOk) {
      pos = written.end();
      rep.stored.push_back(plan[k].item);
      rep.written.push_back(std::move(written));
    }
    return rc;
  };
  for (std::size_t j = 0; j < members.size(); ++j) {
    auto it = replacedBy[j] >= 0 ? plan.begin() + replacedBy[j] : plan.end();
    if (it != plan.end()) {
      std::int32_t rc = place(static_cast<std::size_t>(it - plan.begin()));
      if (rc == archivers::kOk) continue;
      if (stopsTheRun(rc)) return abandon(rc);
      // The new file could not be read: the old member stays.
      rep.skipped.push_back(items[it->item].sourcePath + ": " + archivers::resultCodeText(rc));
      worst = archivers::moreSevere(worst, rc);
    }
    const Member& m = members[j];
    BufferedWriter bw(*out, options.write.bufferSize);
    if (!out->seek(pos) || !copyRange(*arc, m.offset, m.end() - m.offset, bw, options.write.bufferSize) || !bw.flush())
      return writeFailed();
    pos += m.end() - m.offset;
  }
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if (done[k]) continue;
    std::int32_t rc = place(k);
    if (stopsTheRun(rc)) return abandon(rc);
    if (rc != archivers::kOk) {
      rep.skipped.push_back(items[plan[k].item].sourcePath + ": " + archivers::resultCodeText(rc));
      worst = archivers::moreSevere(worst, rc);
    }
  }
  if (!writeEndMark(*out, pos) || !out->close()) return writeFailed();
  out.reset();
  arc.reset();
  if (!fs.rename(temp, archivePath)) return abandon(archivers::kErrorCannotWrite);
  return worst;
}

}  // namespace lzh
