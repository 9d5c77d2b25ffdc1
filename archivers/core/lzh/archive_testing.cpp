#include "archivers/core/lzh/archive_testing.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/safe_name.h"
#include "archivers/core/worker_pool.h"

namespace lzh::detail {

namespace {

// Testing an archive of many small members: batches of them are decoded on worker threads,
// each with its own handle on the archive and its own decoder memory, while this thread
// reports the results in archive order. A large member, a refused one, or a machine with
// one thread goes in order on this thread, with its progress shown as it happens.
class ArchiveTester {
 public:
  ArchiveTester(FileSystem& fs, const std::string& path, ArchiveReader& reader, const ExtractOptions& opt,
                OperationCallbacks& cb, ExtractReport& rep, std::int32_t& worst)
      : fs_(fs), path_(path), reader_(reader), opt_(opt), cb_(cb), rep_(rep), worst_(worst) {}

  std::int32_t run() {
    startWorkers();
    for (const Member& m : reader_.members()) {
      const MemberHeader& h = m.header;
      if (opt_.select && !opt_.select(h)) continue;
      std::string refused = refusal(h);
      if (!pool_ || !refused.empty() || !small(h)) {
        if (!drain(0)) return archivers::kErrorUserCancel;
        cb_.beginEntry(h.name, h.originalSize);
        if (!refused.empty()) {
          rep_.rejected.push_back(h.name + ": " + refused);
          cb_.log(h.name + ": " + refused + " (skipped)");
          worst_ = archivers::moreSevere(worst_, archivers::kErrorInvalidPath);
          continue;
        }
        NullWriter sink;
        std::int32_t rc = reader_.decodeMember(m, sink, &cb_);
        if (rc == archivers::kErrorUserCancel) return rc;
        result(m, rc);
        continue;
      }
      if (pending_.empty() || pending_.back().submitted) pending_.emplace_back();
      Batch& b = pending_.back();
      b.members.push_back(&m);
      b.bytes += h.originalSize;
      if (b.members.size() >= kBatchMembers || b.bytes >= kBatchBytes) {
        submit(b);
        if (!drain(2 * pool_->size())) return archivers::kErrorUserCancel;
      }
    }
    return drain(0) ? archivers::kOk : archivers::kErrorUserCancel;
  }

 private:
  // Both sizes bound a member's work: a worker's batch is waited for without progress.
  bool small(const MemberHeader& h) const {
    return h.packedSize < opt_.shape.smallMember && h.originalSize < opt_.shape.smallMember;
  }
  static constexpr std::uint64_t kBatchBytes = 256 * 1024;
  static constexpr std::size_t kBatchMembers = 64;
  static constexpr unsigned kMaxThreads = 4;
  static constexpr std::size_t kMinSmallMembers = 32;  // fewer are not worth the threads

  struct Batch {
    std::vector<const Member*> members;
    std::uint64_t bytes = 0;
    bool submitted = false;
    std::future<std::vector<std::int32_t>> results;
  };

  static std::string refusal(const MemberHeader& h) {
    if (h.isSymlink()) return "symbolic link, not created";
    archivers::SafeName safe = archivers::sanitizeEntryName(h.name, archivers::NameEncoding::cp932);
    return safe.ok ? std::string() : safe.reason;
  }

  void startWorkers() {
    unsigned threads = opt_.threads ? opt_.threads : std::min(kMaxThreads, archivers::WorkerPool::defaultThreads());
    std::size_t smallOnes = 0;
    for (const Member& m : reader_.members())
      if (small(m.header)) ++smallOnes;
    if (threads < 2 || smallOnes < kMinSmallMembers) return;
    for (unsigned i = 0; i < threads; ++i) {
      std::unique_ptr<File> f = fs_.openRead(path_);
      if (!f) break;  // fewer handles: fewer workers
      readers_.push_back(std::make_unique<ArchiveReader>(*f));
      readers_.back()->setShape(opt_.shape);
      files_.push_back(std::move(f));
    }
    if (readers_.size() < 2) return;
    try {
      pool_ = std::make_unique<archivers::WorkerPool>(static_cast<unsigned>(readers_.size()));
    } catch (const std::exception&) {
      pool_.reset();  // no threads to be had: test in order on this thread
    }
  }

  void submit(Batch& b) {
    b.submitted = true;
    b.results = pool_->submit([this, members = b.members](unsigned worker) {
      std::vector<std::int32_t> rcs;
      rcs.reserve(members.size());
      NullWriter sink;
      for (const Member* m : members) rcs.push_back(readers_[worker]->decodeMember(*m, sink, nullptr));
      return rcs;
    });
  }

  // Reports finished batches in order until at most `keep` are left; false on cancel.
  bool drain(std::size_t keep) {
    if (keep == 0 && !pending_.empty() && !pending_.back().submitted) submit(pending_.back());
    while (pending_.size() > keep) {
      Batch& b = pending_.front();
      std::vector<std::int32_t> rcs = b.results.get();
      for (std::size_t i = 0; i < b.members.size(); ++i) {
        const MemberHeader& h = b.members[i]->header;
        cb_.beginEntry(h.name, h.originalSize);
        if (rcs[i] == archivers::kOk && !cb_.progress(h.originalSize, h.originalSize)) return false;
        result(*b.members[i], rcs[i]);
      }
      pending_.pop_front();
    }
    return true;
  }

  void result(const Member& m, std::int32_t rc) {
    const MemberHeader& h = m.header;
    if (rc != archivers::kOk) {
      rep_.failed.push_back(h.name + ": " + archivers::resultCodeText(rc));
      cb_.log(h.name + ": " + archivers::resultCodeText(rc));
      worst_ = archivers::moreSevere(worst_, rc);
    } else if (!h.isDirectory()) {
      ++rep_.extracted;
    }
  }

  FileSystem& fs_;
  const std::string& path_;
  ArchiveReader& reader_;
  const ExtractOptions& opt_;
  OperationCallbacks& cb_;
  ExtractReport& rep_;
  std::int32_t& worst_;
  std::vector<std::unique_ptr<File>> files_;
  std::vector<std::unique_ptr<ArchiveReader>> readers_;
  std::deque<Batch> pending_;
  // Last, so that it is gone (its jobs run, its threads joined) before what the jobs use.
  std::unique_ptr<archivers::WorkerPool> pool_;
};

}  // namespace

std::int32_t testMembers(FileSystem& fs, const std::string& path, ArchiveReader& reader, const ExtractOptions& options,
                         OperationCallbacks& callbacks, ExtractReport& report, std::int32_t& worst) {
  return ArchiveTester(fs, path, reader, options, callbacks, report, worst).run();
}

}  // namespace lzh::detail
