#pragma once
// The small files of an add run, read and packed ahead on worker threads while the archive
// is written in order on the calling thread. Reading stays on the calling thread (the file
// system is not shared between threads); only the encoding moves.
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/worker_pool.h"

namespace lzh::detail {

struct PackedMember {
  Method method = Method::lh0;
  std::vector<std::uint8_t> data;  // the member's data as it goes into the archive
  std::uint64_t originalSize = 0;
  std::uint16_t crc16 = 0;
};

// Packs one member held in memory: `method` when it shrinks, else -lh0-.
PackedMember packInMemory(std::vector<std::uint8_t> bytes, const WriteOptions& options, EncoderState& state);

// Files of WriteOptions::packAheadSize or smaller are packed ahead; bigger ones stream through
// on their turn.
class PackAhead {
 public:
  // `paths` lists the members in the order they will be written; an empty path is one that
  // is not packed ahead (a folder). `sizes` are the sizes the files had when planned.
  PackAhead(archivers::FileSystem& fs, std::vector<std::string> paths, const std::vector<std::uint64_t>& sizes,
            const WriteOptions& options);
  ~PackAhead();

  // The packed member at `index` of that order, taken in increasing order; null when it is
  // to be streamed instead (too big, a folder, or it could not be read ahead: streaming it
  // then reports the error as usual).
  std::unique_ptr<PackedMember> take(std::size_t index);

 private:
  void readAhead(std::size_t upTo);

  archivers::FileSystem& fs_;
  std::vector<std::string> paths_;
  std::vector<std::uint64_t> sizes_;
  WriteOptions options_;
  std::unique_ptr<archivers::WorkerPool> own_;
  archivers::WorkerPool* pool_ = nullptr;  // own_ or the caller's (WriteOptions::pool)
  std::vector<std::unique_ptr<EncoderState>> states_;  // one per worker
  std::deque<std::pair<std::size_t, std::future<PackedMember>>> pending_;
  std::size_t next_ = 0;  // next index to consider for reading ahead
  std::size_t window_ = 0;
};

}  // namespace lzh::detail
