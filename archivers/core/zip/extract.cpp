/*
 * Extracts or tests the members of a ZIP archive and reports the outcome through callbacks.
 * extractArchive runs an Extractor, which walks the entries in archive order: processEntry checks
 * name, target and password, then queues a small member on the DecoderPool or decodes it on the
 * calling thread. drain takes queued results from the front, so the log keeps its order, and
 * finish puts a file in place or removes it. The Extractor's own tables are used on the calling
 * thread alone and need no lock; pool threads each read through their own archive handle.
 */
#include "archivers/core/zip/extract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archivers/core/result_codes.h"
#include "archivers/core/safe_name.h"
#include "archivers/core/zip/decoders.h"
#include "archivers/core/zip/decrypt.h"
#include "archivers/core/zip/parallel_decode.h"
#include "base/text_codec.h"

namespace zip {

using archivers::FileSystem;

namespace {

// What decodeData needs to open one member. At most one of the two key sets is filled; with
// neither, the bytes are read as they are. header and trailer are cut off packedSize to find the
// payload.
struct MemberKey {
  Encryption kind = Encryption::none;
  std::optional<ZipCryptoKeys> zipCrypto;
  std::optional<AesKeys> aes;
  std::uint64_t header = 0;   // bytes before the ciphertext proper
  std::uint64_t trailer = 0;  // bytes after it (the AES MAC)
};

struct MemberResult {
  std::int32_t code = 0;
  std::string message;
};

// Counts what the decoder writes, reports progress and stops on cancel.
class OutputWriter : public base::ByteWriter {
 public:
  OutputWriter(base::ByteWriter* file, std::function<bool(std::uint64_t)> progress)
      : file_(file), progress_(std::move(progress)) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (cancelled_) return false;
    // A null file means a test: the bytes are counted and dropped, while the decoder still does
    // its full work.
    if (file_ && !file_->write(src, n)) {
      writeFailed_ = true;
      return false;
    }
    written_ += n;
    // Reports come at most once per 1 MiB of new output. Writes of 400 KiB each report after the
    // third, at 1200 KiB; a member below 1 MiB gives no report from here.
    if (progress_ && written_ - reported_ >= (1u << 20)) {
      reported_ = written_;
      if (!progress_(written_)) {
        cancelled_ = true;
        return false;
      }
    }
    return true;
  }
  // Reports progress without writing (while the decoder waits for its workers).
  bool poll() {
    // A cancel seen here sticks, so the next write is refused too and the decoder stops.
    if (!cancelled_ && progress_ && !progress_(written_)) cancelled_ = true;
    return !cancelled_;
  }
  bool cancelled() const { return cancelled_; }
  bool writeFailed() const { return writeFailed_; }

 private:
  base::ByteWriter* file_;
  std::function<bool(std::uint64_t)> progress_;
  std::uint64_t written_ = 0;
  std::uint64_t reported_ = 0;
  bool cancelled_ = false;
  bool writeFailed_ = false;
};

bool methodSupported(std::uint16_t m) { return m == kStored || m == kDeflate || m == kDeflate64 || m == kBzip2; }

MemberResult decodeData(RandomSource& source, const Entry& e, const MemberKey& key, base::ByteWriter* file,
                        std::function<bool(std::uint64_t)> progress, archivers::WorkerPool* pool,
                        const ExtractOptions::Shape& shape);

// With a pool, one long member is decoded on its threads.
MemberResult decodeMember(RandomSource& source, const Entry& e, const MemberKey& key, base::ByteWriter* file,
                          std::function<bool(std::uint64_t)> progress, archivers::WorkerPool* pool = nullptr,
                          const ExtractOptions::Shape& shape = {}) {
  MemberResult r = decodeData(source, e, key, file, std::move(progress), pool, shape);
  // The traditional cipher checks a password against one byte only: data that then fails
  // its checks most likely met a wrong password.
  if (key.zipCrypto && (r.code == archivers::kErrorFileCrc || r.code == archivers::kErrorBrokenData)) {
    r = {archivers::kErrorPasswordFile, "wrong password (or damaged data)"};
  }
  return r;
}

MemberResult decodeData(RandomSource& source, const Entry& e, const MemberKey& key, base::ByteWriter* file,
                        std::function<bool(std::uint64_t)> progress, archivers::WorkerPool* pool,
                        const ExtractOptions::Shape& shape) {
  // Tested before the subtraction, which would wrap round in unsigned arithmetic. AES of strength
  // 3 has an 18-byte header and a 10-byte trailer, so a packedSize of 128 leaves a payload of 100.
  if (e.packedSize < key.header + key.trailer) return {archivers::kErrorBrokenData, "member too short for its encryption header"};
  const std::uint64_t payload = e.packedSize - key.header - key.trailer;
  RangeReader range(source, e.dataOffset + key.header, payload, shape.readSize);
  base::ByteReader* in = &range;
  std::optional<ZipCryptoReader> zc;
  std::optional<AesReader> aes;
  if (key.zipCrypto) {
    zc.emplace(range, *key.zipCrypto);
    in = &*zc;
  } else if (key.aes) {
    aes.emplace(crypto::systemProvider(), range, *key.aes);
    if (!aes->ready()) return {archivers::kErrorNotSupport, "the system's AES is not available"};
    in = &*aes;
  }
  OutputWriter out(file, std::move(progress));
  ParallelDecode parallel;
  // The parallel decoders read from source directly and would bypass a decrypting reader, so they
  // are used only when the input is the plain range. Such a member has no encryption header, which
  // is why e.dataOffset is where its payload starts.
  if (pool && in == &range && payload >= shape.parallelSize) {
    parallel.pool = pool;
    parallel.chunkSize = shape.chunkSize;
    parallel.trialSymbols = shape.trialSymbols;
    parallel.inBuffer = shape.inBuffer;
    parallel.keepAlive = [&out] { return out.poll(); };
  }
  DecodeResult r;
  switch (e.method) {
    case kStored:
      // Stored data is not compressed, so both sizes must agree; payload already excludes any
      // encryption header and MAC.
      if (payload != e.size) return {archivers::kErrorBrokenData, "stored member's sizes differ"};
      r = copyStored(*in, e.size, out, shape.readSize);
      break;
    case kDeflate:
    case kDeflate64:
      r = parallel.pool ? inflateParallel(source, e.dataOffset, payload, out, e.size, e.method == kDeflate64, parallel)
                        : inflate(*in, payload, out, e.size, e.method == kDeflate64);
      break;
    case kBzip2:
      r = parallel.pool ? bunzip2Parallel(source, e.dataOffset, payload, out, e.size, parallel)
                        : bunzip2(*in, payload, out, e.size);
      break;
    default:
      return {archivers::kErrorMethod, "unsupported method"};
  }
  // A cancel makes write return false, which the decoder reports as writeFailed. It has to be
  // recognised first, or the user's cancel would be shown as a disk error.
  if (out.cancelled()) return {archivers::kErrorUserCancel, "cancelled"};
  switch (r.status) {
    case DecodeStatus::ok:
      break;
    case DecodeStatus::readFailed:
      return {archivers::kErrorCannotRead, "cannot read the archive"};
    case DecodeStatus::writeFailed:
      return {archivers::kErrorCannotWrite, "cannot write the file"};
    case DecodeStatus::tooLong:
      return {archivers::kErrorBrokenData, "data longer than recorded"};
    case DecodeStatus::corrupt:
    case DecodeStatus::truncated:
      return {archivers::kErrorBrokenData, std::string("broken data (") + decodeStatusText(r.status) + ")"};
  }
  // The decoders return ok for a stream that ends early, so missing bytes are noticed only by this
  // comparison.
  if (r.written != e.size) return {archivers::kErrorBrokenData, "data shorter than recorded"};
  if (aes) {
    std::uint8_t mac[kAesMacSize];
    // The authentication code is the last 10 bytes of the member. The range given to the AES
    // reader ends before it, hence the separate read from source.
    if (source.readAt(e.dataOffset + e.packedSize - kAesMacSize, mac, sizeof mac) != sizeof mac) {
      return {archivers::kErrorCannotRead, "cannot read the archive"};
    }
    // By now the data has already been written out. The error returned here is what makes finish
    // delete that file.
    if (!aes->authenticate(mac)) return {archivers::kErrorFileCrc, "authentication code mismatch"};
  }
  if (e.crcChecked() && r.crc32 != e.crc32) return {archivers::kErrorFileCrc, "CRC error"};
  return {};
}

// Case folding as Windows' file systems see names: ASCII, Latin-1, Greek, Cyrillic and the
// full-width Latin letters.
std::u32string foldCase(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is taken one byte at a time, so the loop below
    // does not read past the end.
    if (i + len > utf8.size()) len = 1;
    // The shift drops the length bits of the lead byte. For C3 A9 the mask is 0x1F, leaving 3; the
    // next byte makes it 3 * 64 + 0x29 = 0xE9, which then folds to 0xC9.
    cp = len == 1 ? c : (c & (0x7F >> len));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Letters in these ranges have their capital 0x20 lower. 0xF7 is the division sign and 0x3C2
    // the final sigma; neither has a capital there, so both stay as they are.
    if (cp >= 'a' && cp <= 'z') cp -= 0x20;
    else if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) ||
             (cp >= 0x430 && cp <= 0x44F) || (cp >= 0xFF41 && cp <= 0xFF5A))
      cp -= 0x20;
    else if (cp >= 0x450 && cp <= 0x45F)
      cp -= 0x50;
    out.push_back(cp);
  }
  return out;
}

// Reduces the codes of many entries to one for the whole run; moreSevere decides which of two
// codes stays.
class ResultTracker {
 public:
  void note(std::int32_t code) { result_ = archivers::moreSevere(result_, code); }
  std::int32_t result() const { return result_; }

 private:
  std::int32_t result_ = 0;
};

// A small pool of decoding threads, each with its own handle on the archive.
class DecoderPool {
 public:
  DecoderPool(std::vector<std::unique_ptr<RandomSource>> sources) {
    for (auto& s : sources) {
      // The thread's lambda owns its source, so the handle lives as long as the thread that reads
      // through it.
      threads_.emplace_back([this, src = std::move(s)]() mutable { run(*src); });
    }
  }
  ~DecoderPool() {
    {
      // stop_ is set under the lock so that a thread between testing its condition and going to
      // sleep cannot miss the wake-up.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  std::size_t size() const { return threads_.size(); }
  std::future<MemberResult> submit(std::function<MemberResult(RandomSource&)> job) {
    // A packaged_task can only be moved while std::function needs something copyable, so the task
    // is held by a shared_ptr. An exception in the job ends up in the future and is rethrown by
    // get().
    auto task = std::make_shared<std::packaged_task<MemberResult(RandomSource&)>>(std::move(job));
    auto future = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back([task](RandomSource& s) { (*task)(s); });
    }
    cv_.notify_one();
    return future;
  }

 private:
  void run(RandomSource& source) {
    for (;;) {
      std::function<void(RandomSource&)> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        // Reached with an empty queue only after stop_. Jobs still queued at that moment are run
        // first, so every submitted future gets its result.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs outside the lock, otherwise the threads would decode one after another.
      job(source);
    }
  }
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void(RandomSource&)>> queue_;
  bool stop_ = false;
};

class Extractor {
 public:
  Extractor(FileSystem& fs, const std::string& archivePath, const ExtractOptions& options, archivers::OperationCallbacks& cb)
      : fs_(fs), archivePath_(archivePath), options_(options), cb_(cb), overwrite_(options.overwrite) {}

  ExtractReport run();

 private:
  // A member handed to the pool and not yet collected by drain. The worker writes through a raw
  // pointer to file, so this record must keep the file until the future is ready.
  struct Pending {
    std::size_t index;
    std::string target;
    std::string partial;  // where the data is written: the target, or a fresh name beside it
    std::unique_ptr<archivers::File> file;
    std::future<MemberResult> future;
    std::shared_ptr<MemberKey> key;
  };

  void processEntry(std::size_t index);
  bool ensureFolder(const std::string& relative, bool includeLast, std::string& why);
  std::optional<MemberKey> resolveKey(const Entry& e, std::int32_t& code, std::string& why);
  void finish(std::size_t index, const std::string& target, const std::string& partial,
              std::unique_ptr<archivers::File> file, MemberResult r);
  void drain(bool all);
  void line(const Entry& e, const std::string& text) { cb_.log(displayName(e) + " ... " + text); }
  // Counts the entry as failed and lets its code take part in the run's result. The run itself
  // goes on with the next entry.
  void failEntry(const Entry& e, std::int32_t code, const std::string& why) {
    tracker_.note(code);
    ++report_.failed;
    line(e, why);
  }
  void skipEntry(const Entry& e, std::int32_t code, const std::string& why) {
    tracker_.note(code);
    ++report_.skipped;
    line(e, "skipped: " + why);
  }
  std::string full(const std::string& relative) const { return archivers::joinPath(options_.destination, relative); }
  bool report(std::uint64_t done, std::uint64_t total) {
    // Kept so that drain can repeat the last known state while it waits for a worker.
    lastDone_ = done;
    lastTotal_ = total;
    return cb_.progress(done, total);
  }

  FileSystem& fs_;
  // The path, options and callbacks are held by reference and must outlive the Extractor;
  // extractArchive keeps it within a single call.
  const std::string& archivePath_;
  const ExtractOptions& options_;
  archivers::OperationCallbacks& cb_;
  OverwriteMode overwrite_;
  Archive archive_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<DecoderPool> pool_;
  unsigned threads_ = 1;
  std::unique_ptr<archivers::WorkerPool> longMemberPool_;  // started by the first long member
  std::deque<Pending> pending_;
  std::map<std::u32string, std::string> taken_;  // folded path -> the member name that took it
  std::map<std::string, bool> folders_;         // folders checked or made in this run
  std::vector<std::pair<std::string, archivers::FileTimes>> folderTimes_;
  std::vector<std::string> passwords_;          // passwords known to work, most recent last
  bool passwordAsked_ = false;
  bool cancelled_ = false;
  bool diskFull_ = false;
  std::uint64_t lastDone_ = 0, lastTotal_ = 0;
  ResultTracker tracker_;
  ExtractReport report_;
};

ExtractReport Extractor::run() {
  source_ = std::make_unique<FileSource>(fs_.openRead(archivePath_));
  if (!fs_.stat(archivePath_).exists) {
    cb_.log("archive not found");
    report_.result = archivers::kErrorNotFindArcFile;
    return report_;
  }
  OpenStatus status = archive_.open(*source_);
  if (status != OpenStatus::ok) {
    cb_.log("cannot open the archive: " + archive_.error());
    report_.result = openStatusCode(status);
    return report_;
  }
  if (!options_.testOnly && !options_.destination.empty() && !fs_.makeDirectories(options_.destination)) {
    cb_.log("cannot create the destination folder");
    report_.result = archivers::kErrorMakeDirectory;
    return report_;
  }
  // Zero means choose automatically: 12 hardware threads give 8, and an unknown count, which the
  // library reports as 0, gives 1.
  unsigned threads = options_.threads ? options_.threads : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  threads_ = threads;
  std::size_t small = 0;
  // Each comparison adds 0 or 1, so this counts the non-directory members small enough for the
  // pool. With fewer than four of them no pool is started.
  for (const Entry& e : archive_.entries()) small += e.packedSize < options_.shape.workerLimit && !e.isDirectory();
  if (threads > 1 && small >= 4) {
    std::vector<std::unique_ptr<RandomSource>> sources;
    for (unsigned i = 0; i < threads; ++i) {
      auto f = fs_.openRead(archivePath_);
      // A handle that cannot be opened just makes the pool smaller. With fewer than two handles
      // there is no pool, and the calling thread decodes everything.
      if (!f) break;
      sources.push_back(std::make_unique<FileSource>(std::move(f)));
    }
    if (sources.size() > 1) pool_ = std::make_unique<DecoderPool>(std::move(sources));
  }
  for (std::size_t i = 0; i < archive_.entries().size() && !cancelled_ && !diskFull_; ++i) {
    processEntry(i);
    // Collects what is finished after each entry, so results appear early and the number of
    // waiting members stays bounded.
    drain(false);
  }
  // Needed after a cancel or a full disk as well: members already queued still have files open
  // that must be put in place or removed.
  drain(true);
  pool_.reset();
  longMemberPool_.reset();
  // Folders get their times last: writing their files changed them. Deepest first.
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) fs_.setTimes(it->first, it->second);
  if (cancelled_) tracker_.note(archivers::kErrorUserCancel);
  // A full disk stops the run, and is what the user has to hear about.
  report_.result = diskFull_ ? archivers::kErrorDiskSpace : tracker_.result();
  cb_.log(std::to_string(report_.done) + (options_.testOnly ? " tested, " : " extracted, ") + std::to_string(report_.failed) +
          " failed, " + std::to_string(report_.skipped) + " skipped");
  return report_;
}

bool Extractor::ensureFolder(const std::string& relative, bool includeLast, std::string& why) {
  // Walk the folders below the destination one by one: an existing link or junction among
  // them would lead outside, and a file in their place is in the way.
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = relative.find('\\', pos);
    // With includeLast false the last part is a file name and is not checked: a\b\c.txt checks a,
    // then a\b, and stops. A name without a separator returns at once.
    if (sep == std::string::npos && !includeLast) return true;
    std::string part = relative.substr(0, sep);
    // A folder that passed is remembered by its relative path, so it costs one stat per run
    // however many members lie in it.
    if (!folders_.count(part)) {
      archivers::FileInfo info = fs_.stat(full(part));
      if (info.isSymlink) {
        why = "a link is in the way (" + base::utf8ToCp932(part) + ")";
        return false;
      }
      if (info.exists && !info.isDirectory) {
        why = "a file is in the way (" + base::utf8ToCp932(part) + ")";
        return false;
      }
      if (!info.exists && !fs_.makeDirectories(full(part))) {
        why = "cannot create folder " + base::utf8ToCp932(part);
        return false;
      }
      folders_[part] = true;
    }
    if (sep == std::string::npos) return true;
    pos = sep + 1;
  }
}

// The bytes a password may have been written in: code page 932, as archivers here write it,
// and UTF-8, as archivers on other systems do. `text` is UTF-8, or bytes that are no text.
std::vector<std::string> passwordForms(const std::string& text) {
  // Bytes that are not valid UTF-8 cannot be converted, so they are tried just as they came.
  if (!base::isValidUtf8(text)) return {text};
  std::vector<std::string> forms;
  std::string cp932 = base::utf8ToCp932(text);
  if (base::cp932ToUtf8(cp932) == text) forms.push_back(cp932);  // only when it has that form
  // A plain ASCII password is the same in both encodings and is listed once, which spares a second
  // key derivation for AES.
  if (forms.empty() || forms[0] != text) forms.push_back(text);
  return forms;
}

std::optional<MemberKey> Extractor::resolveKey(const Entry& e, std::int32_t& code, std::string& why) {
  MemberKey key;
  key.kind = e.encryption;
  if (e.encryption == Encryption::none) return key;
  if (e.encryption == Encryption::unsupported) {
    code = archivers::kErrorNotSupport;
    why = "unsupported encryption";
    return std::nullopt;
  }
  std::vector<std::uint8_t> head;
  if (e.encryption == Encryption::zipCrypto) {
    key.header = kZipCryptoHeaderSize;
  } else {
    // The salt is half as long as the key and is followed by the 2-byte verifier: 8 + 2, 12 + 2 or
    // 16 + 2 bytes.
    key.header = aesSaltSize(e.aesStrength) + kAesVerifierSize;
    key.trailer = kAesMacSize;
  }
  head.resize(key.header);
  if (e.packedSize < key.header + key.trailer ||
      source_->readAt(e.dataOffset, head.data(), head.size()) != head.size()) {
    code = archivers::kErrorBrokenData;
    why = "member too short for its encryption header";
    return std::nullopt;
  }
  // With a data descriptor the header was encrypted before the CRC was known, so the time stands
  // in for it. A dosTime of 0x6B2F gives 0x6B; without a descriptor, a CRC of 0x89ABCDEF gives
  // 0x89.
  std::uint8_t check = static_cast<std::uint8_t>((e.flags & kFlagDataDescriptor) ? e.dosTime >> 8 : e.crc32 >> 24);
  auto tryPassword = [&](const std::string& typed) {
    if (e.encryption == Encryption::zipCrypto) {
      std::vector<ZipCryptoKeys> fits;
      for (const std::string& pw : passwordForms(typed))
        if (auto k = openZipCrypto(pw, head.data(), check)) fits.push_back(*k);
      if (fits.empty()) return false;
      // The cipher checks one byte, so once in 256 members both forms of a password pass:
      // only the data tells which one the archive was made with.
      key.zipCrypto = fits[0];
      for (std::size_t i = 1; i < fits.size(); ++i) {
        // A full decode with no file and no progress, just to see whether the checks pass. The
        // last form is taken without a trial, because the real extraction will test it anyway.
        if (decodeData(*source_, e, key, nullptr, {}, nullptr, options_.shape).code == 0) break;
        key.zipCrypto = fits[i];
      }
      return true;
    }
    for (const std::string& pw : passwordForms(typed)) {
      // head holds the salt followed by the verifier, so the second pointer starts where the salt
      // ends.
      if (auto k = openAes(crypto::systemProvider(), e.aesStrength, pw, head.data(),
                           head.data() + aesSaltSize(e.aesStrength))) {
        key.aes = std::move(k);
        return true;
      }
    }
    return false;
  };
  // A password from the options is tried first, and because of the condition further down, it also
  // rules out any prompt.
  if (options_.password) {
    // Typed on the command line, in code page 932 (or bytes that are no text at all).
    if (tryPassword(base::cp932ToUtf8(*options_.password).value_or(*options_.password))) return key;
  }
  // Starts with the newest, since neighbouring members often share a password and each AES attempt
  // costs a whole key derivation.
  for (auto it = passwords_.rbegin(); it != passwords_.rend(); ++it) {
    if (tryPassword(*it)) return key;
  }
  if (!options_.password && options_.askPassword) {
    // Three wrong answers end this member as a wrong password and the run goes on. A dismissed
    // prompt cancels the whole run instead.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<std::string> typed = options_.askPassword(displayName(e));
      passwordAsked_ = true;
      if (!typed) {
        cancelled_ = true;
        code = archivers::kErrorUserCancel;
        why = "cancelled";
        return std::nullopt;
      }
      if (tryPassword(*typed)) {
        // Only a password that fitted is kept, so later members try it before the user is asked
        // again.
        passwords_.push_back(*typed);
        return key;
      }
    }
  }
  code = archivers::kErrorPasswordFile;
  why = "wrong password";
  return std::nullopt;
}

// The checks run from cheap to costly: selection, name and method, then the target on disk, then
// the password. The output file is created last, so an entry refused on the way leaves no empty
// file behind, though its folders may exist.
void Extractor::processEntry(std::size_t index) {
  const Entry& e = archive_.entries()[index];
  if (options_.select && !options_.select(e)) return;
  if (!e.problem.empty()) return failEntry(e, archivers::kErrorHeaderBroken, e.problem);
  if (e.isSymlink()) return skipEntry(e, archivers::kErrorNotSupport, "symbolic link not created");
  archivers::SafeName safe = archivers::sanitizeEntryName(e.name.utf8, archivers::NameEncoding::utf8);
  if (!safe.ok) return failEntry(e, archivers::kErrorInvalidPath, "unsafe name: " + safe.reason);
  std::string relative = safe.path;
  if (e.isDirectory()) {
    if (options_.testOnly || options_.junkPaths) return;
    std::string why;
    if (!ensureFolder(relative, true, why)) return failEntry(e, archivers::kErrorMakeDirectory, why);
    folderTimes_.emplace_back(full(relative), e.times);
    return;
  }
  if (options_.junkPaths) {
    // Only the part after the last separator is kept, so members from different folders can now
    // collide; taken_ below settles that.
    std::size_t sep = relative.rfind('\\');
    if (sep != std::string::npos) relative = relative.substr(sep + 1);
  }
  if (!methodSupported(e.method)) return skipEntry(e, archivers::kErrorMethod, "unsupported method (" + methodName(e.method) + ")");
  std::string target, partial;
  std::unique_ptr<archivers::File> file;
  if (!options_.testOnly) {
    std::u32string folded = foldCase(relative);
    // The name is claimed before anything is written, so a later twin is skipped even if this
    // member fails. Readme.txt and README.TXT fold to the same key.
    auto [it, fresh] = taken_.emplace(folded, displayName(e));
    if (!fresh) {
      return skipEntry(e, archivers::kErrorSameNameFile, "same name as " + it->second + " (letter case aside)");
    }
    std::string why;
    if (!ensureFolder(relative, false, why)) return failEntry(e, archivers::kErrorCannotWrite, why);
    target = full(relative);
    archivers::FileInfo info = fs_.stat(target);
    // Writing through a link could land outside the destination, so it is refused whatever the
    // overwrite mode says.
    if (info.isSymlink) return failEntry(e, archivers::kErrorCannotWrite, "a link is in the way");
    if (info.exists) {
      if (info.isDirectory) return failEntry(e, archivers::kErrorCannotWrite, "a folder is in the way");
      OverwriteMode mode = overwrite_;
      bool replace = mode == OverwriteMode::always;
      // The answers for all change overwrite_ itself and hold for the rest of the run; a plain yes
      // or no settles this file alone.
      if (mode == OverwriteMode::ask) {
        switch (cb_.askOverwrite(base::utf8ToCp932(target))) {
          case archivers::OverwriteAnswer::yes:
            replace = true;
            break;
          case archivers::OverwriteAnswer::yesToAll:
            replace = true;
            overwrite_ = OverwriteMode::always;
            break;
          case archivers::OverwriteAnswer::no:
            break;
          case archivers::OverwriteAnswer::noToAll:
            overwrite_ = OverwriteMode::never;
            break;
          case archivers::OverwriteAnswer::cancel:
            cancelled_ = true;
            return;
        }
      }
      if (!replace) {
        // Counted and logged without a code: leaving an existing file alone does not change the
        // run's result.
        ++report_.skipped;
        line(e, "skipped: file exists");
        return;
      }
      // The old file stays until the new one is whole: a member that fails must not cost
      // the user the file it was meant to replace.
      partial = archivers::temporaryNameFor(target);
    }
    if (partial.empty()) partial = target;
  }
  std::int32_t code = 0;
  std::string why;
  std::optional<MemberKey> key = resolveKey(e, code, why);
  if (!key) {
    // resolveKey has already set cancelled_, so the entry is neither counted nor logged.
    if (code == archivers::kErrorUserCancel) return;
    return failEntry(e, code, why);
  }
  if (!options_.testOnly) {
    // Created on the calling thread, also for members that a worker will fill.
    file = fs_.create(partial);
    if (!file) return failEntry(e, archivers::kErrorCannotWrite, "cannot create the file");
  }
  auto sharedKey = std::make_shared<MemberKey>(std::move(*key));
  if (pool_ && e.packedSize < options_.shape.workerLimit) {
    Pending p;
    p.index = index;
    p.target = target;
    p.partial = partial;
    p.file = std::move(file);
    p.key = sharedKey;
    archivers::File* raw = p.file.get();
    const Entry* entry = &e;
    // entry points into archive_, whose list must stay unchanged while jobs run. raw stays valid
    // when the Pending record is moved, since only the owning pointer moves. Progress is null, so
    // a member on a worker runs to its end even after a cancel.
    p.future = pool_->submit([entry, raw, sharedKey](RandomSource& src) {
      MemberResult r = decodeMember(src, *entry, *sharedKey, raw, nullptr);
      // close() is called even after a failed decode, since its test comes before the one on
      // r.code. A failure at closing counts as a write error only when the decode itself
      // succeeded.
      if (raw && !raw->close() && r.code == 0) r = {archivers::kErrorCannotWrite, "cannot write the file"};
      return r;
    });
    pending_.push_back(std::move(p));
    return;
  }
  drain(true);  // keep the log in archive order
  cb_.beginEntry(displayName(e), e.size);
  const std::uint64_t total = e.size;
  // The caller's threads for long members, else our own, started for the first one.
  archivers::WorkerPool* longPool = nullptr;
  // Members this long are split among several threads; a shorter one that reaches this point is
  // decoded by the calling thread alone.
  if (threads_ > 1 && e.packedSize >= options_.shape.parallelSize) {
    longPool = options_.longMemberPool;
    if (!longPool) {
      // Kept after this member, so the next long one reuses the same threads. An explicit thread
      // count above 8 is cut to 8 here.
      if (!longMemberPool_) longMemberPool_ = std::make_unique<archivers::WorkerPool>(std::min(threads_, 8u));
      longPool = longMemberPool_.get();
    }
  }
  MemberResult r = decodeMember(*source_, e, *sharedKey, file.get(),
                                [this, total](std::uint64_t done) { return report(done, total); }, longPool,
                                options_.shape);
  if (file && !file->close() && r.code == 0) r = {archivers::kErrorCannotWrite, "cannot write the file"};
  // OutputWriter reports in steps of 1 MiB, so the final state is reported here. A cancel at this
  // moment stops the run but keeps the finished member.
  if (r.code == 0 && !report(total, total)) cancelled_ = true;
  finish(index, target, partial, std::move(file), std::move(r));
}

// Works strictly from the front: a finished member behind an unfinished one waits. With all set it
// empties the queue; otherwise it returns at the first unfinished member, unless the queue has
// reached its limit.
void Extractor::drain(bool all) {
  // Four waiting members per thread, so 8 threads allow 32. Each one holds an open file, except in
  // a test, so the limit also bounds the open handles.
  const std::size_t limit = pool_ ? pool_->size() * 4 : 0;
  while (!pending_.empty()) {
    Pending& p = pending_.front();
    bool ready = p.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!ready && !all && pending_.size() < limit) return;
    while (!ready) {
      // Keep the caller's window alive (and able to cancel) while the workers run.
      if (!report(lastDone_, lastTotal_)) cancelled_ = true;
      ready = p.future.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
    }
    MemberResult r = p.future.get();
    const Entry& e = archive_.entries()[p.index];
    cb_.beginEntry(displayName(e), e.size);
    if (r.code == 0 && !report(e.size, e.size)) cancelled_ = true;
    finish(p.index, p.target, p.partial, std::move(p.file), std::move(r));
    pending_.pop_front();
  }
}

// The common end of both decoding paths. On success the file takes its final name, times and
// attributes; on failure what was written is removed. In a test target and partial are both empty,
// which leaves just the counting and the log.
void Extractor::finish(std::size_t index, const std::string& target, const std::string& partial,
                       std::unique_ptr<archivers::File> file, MemberResult r) {
  const Entry& e = archive_.entries()[index];
  // The file object has to be asked for the precise cause, such as a full disk, before it is
  // released below.
  if (r.code == archivers::kErrorCannotWrite && file) r.code = archivers::writeErrorCode(*file);
  if (r.code == archivers::kErrorDiskSpace) {
    diskFull_ = true;
    r.message = "not enough disk space";
  }
  // Released before the rename and the removal, since Windows can refuse both while a handle is
  // open.
  file.reset();
  if (r.code == 0 && partial != target) {
    archivers::FileInfo old = fs_.stat(target);
    // Windows does not replace a read-only file, so the attribute is cleared first and put back if
    // the rename fails anyway.
    if (old.attributes & archivers::kAttrReadOnly) fs_.setAttributes(target, archivers::kAttrArchive);
    if (!fs_.rename(partial, target)) {
      if (old.attributes & archivers::kAttrReadOnly) fs_.setAttributes(target, old.attributes);
      r = {archivers::kErrorCannotWrite, "cannot replace the existing file"};
    }
  }
  if (r.code != 0) {
    // When an existing file was to be replaced, partial is the temporary name, so the user's old
    // file stays untouched.
    if (!partial.empty()) fs_.removeFile(partial);
    if (r.code == archivers::kErrorUserCancel) {
      cancelled_ = true;
      return;
    }
    failEntry(e, r.code, r.message + (target.empty() ? "" : " (partial file removed)"));
    return;
  }
  if (!target.empty()) {
    fs_.setTimes(target, e.times);
    std::uint32_t attributes = e.dosAttributes();
    // The archive bit alone is not worth a call; attributes are set when something else, such as
    // read-only, is present. This comes after the times, which a read-only file might refuse.
    if (attributes & ~archivers::kAttrArchive) fs_.setAttributes(target, attributes);
  }
  ++report_.done;
  line(e, options_.testOnly ? "ok" : "extracted");
}

}  // namespace

std::int32_t openStatusCode(OpenStatus status) {
  switch (status) {
    case OpenStatus::ok:
      return archivers::kOk;
    case OpenStatus::notZip:
      return archivers::kErrorNotArcFile;
    case OpenStatus::broken:
      return archivers::kErrorHeaderBroken;
    case OpenStatus::unsupported:
      return archivers::kErrorNotSupport;
    case OpenStatus::readFailed:
      return archivers::kErrorCannotRead;
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new status is added.
  return archivers::kErrorHeaderBroken;
}

std::string displayName(const Entry& entry) {
  std::string name = base::utf8ToCp932(entry.name.utf8);
  // Walk by characters: 0x2F never occurs as a trail byte, but keep the walk honest anyway.
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // These are the lead bytes of code page 932. The pair is skipped as a whole, so 95 5C stays
    // one character; a lead byte at the very end has no partner and is treated as a single byte.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == '/') name[i] = '\\';
  }
  return name;
}

// Names some methods that methodSupported refuses, since the text is also used when such a member
// is skipped. An unknown number such as 97 becomes M97.
std::string methodName(std::uint16_t method) {
  switch (method) {
    case kStored:
      return "Stored";
    case kDeflate:
      return "Deflate";
    case kDeflate64:
      return "Deflate64";
    case kBzip2:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    case 98:
      return "PPMd";
    default:
      return "M" + std::to_string(method);
  }
}

// Blocks until the run is over. Members on the DecoderPool make no callbacks of their own; drain
// speaks for them from the calling thread.
ExtractReport extractArchive(archivers::FileSystem& fs, const std::string& archivePath, const ExtractOptions& options,
                             archivers::OperationCallbacks& callbacks) {
  Extractor extractor(fs, archivePath, options, callbacks);
  return extractor.run();
}

}  // namespace zip
