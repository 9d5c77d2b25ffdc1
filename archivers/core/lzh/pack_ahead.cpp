#include "archivers/core/lzh/pack_ahead.h"

#include <algorithm>

namespace lzh::detail {

PackedMember packInMemory(std::vector<std::uint8_t> bytes, const WriteOptions& options, EncoderState& state) {
  PackedMember m;
  m.originalSize = bytes.size();
  m.crc16 = crc16(0, bytes.data(), bytes.size());
  Method method = canEncode(options.method) ? options.method : Method::lh5;
  if (!bytes.empty() && method != Method::lh0) {
    base::MemoryReader in(bytes);
    base::VectorWriter out;
    EncodeOptions eo;
    eo.packedLimit = bytes.size();
    eo.sizeHint = bytes.size();
    eo.state = &state;
    eo.segment = options.segment;
    eo.carefulBelow = options.carefulBelow;
    EncodeResult r = encode(method, options.effort, in, out, eo);
    if (r.status == CodecStatus::ok && r.packedSize < bytes.size()) {
      m.method = method;
      m.data = std::move(out.bytes);
      return m;
    }
  }
  m.method = Method::lh0;
  m.data = std::move(bytes);
  return m;
}

PackAhead::PackAhead(archivers::FileSystem& fs, std::vector<std::string> paths, const std::vector<std::uint64_t>& sizes,
                     const WriteOptions& options)
    : fs_(fs), paths_(std::move(paths)), sizes_(sizes), options_(options) {
  std::size_t small = 0;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (!paths_[i].empty() && sizes[i] <= options.packAheadSize) ++small;
    else paths_[i].clear();
  }
  unsigned threads = options.threads ? options.threads : archivers::WorkerPool::defaultThreads();
  if (small < 2 || threads < 2) {
    paths_.clear();  // nothing worth a thread: everything streams
    return;
  }
  if (options.pool) {
    pool_ = options.pool;
  } else {
    own_ = std::make_unique<archivers::WorkerPool>(threads);
    pool_ = own_.get();
  }
  states_.resize(pool_->size());
  // Enough files in flight to keep every thread busy; memory stays a few MiB.
  window_ = 2 * std::min(pool_->size(), threads) + 2;
}

PackAhead::~PackAhead() {
  for (auto& p : pending_) p.second.wait();  // the jobs use states_ until they end
  for (auto& s : states_) keepEncoderState(std::move(s));
}

void PackAhead::readAhead(std::size_t upTo) {
  while (next_ < paths_.size() && (next_ <= upTo || pending_.size() < window_)) {
    std::size_t i = next_++;
    if (paths_[i].empty()) continue;
    std::unique_ptr<archivers::File> f = fs_.openRead(paths_[i]);
    if (!f) continue;
    // Room for the size the listing gave and one byte more (to see a file that grew), grown
    // as the file keeps coming: a file of a few bytes costs no buffer of the whole limit.
    const std::size_t cap = static_cast<std::size_t>(options_.packAheadSize) + 1;
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(cap, static_cast<std::size_t>(sizes_[i]) + 1));
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (got == cap) break;
        bytes.resize(std::min(cap, got * 2));
      }
      std::size_t n = f->read(bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    if (f->failed() || got > options_.packAheadSize) continue;  // streamed on its turn instead
    bytes.resize(got);
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    pending_.emplace_back(i, pool_->submit([this, shared](unsigned worker) {
      if (!states_[worker]) states_[worker] = takeEncoderState();
      return packInMemory(std::move(*shared), options_, *states_[worker]);
    }));
  }
}

std::unique_ptr<PackedMember> PackAhead::take(std::size_t index) {
  if (!pool_) return nullptr;
  readAhead(index);
  // Whatever was read ahead for earlier indices and not taken is dropped.
  while (!pending_.empty() && pending_.front().first < index) {
    pending_.front().second.wait();
    pending_.pop_front();
  }
  if (pending_.empty() || pending_.front().first != index) return nullptr;
  auto packed = std::make_unique<PackedMember>(pending_.front().second.get());
  pending_.pop_front();
  readAhead(index);
  return packed;
}

}  // namespace lzh::detail
