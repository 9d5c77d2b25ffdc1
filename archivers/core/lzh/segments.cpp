/*
 * Reads the input on the calling thread, one segment at a time, while the CRC and the original
 * size are summed in the same pass. A short member, or a single thread, is encoded straight into
 * the output. Otherwise each segment becomes a pool job that packs into its own bit buffer, and
 * the calling thread joins the buffers from the front of a queue, so the stream keeps input order
 * whichever job ends first. A read error, a full limit or a failed write raises a stop flag, after
 * which queued jobs return empty.
 */
#include "archivers/core/lzh/segments.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <memory>

#include "archivers/core/worker_pool.h"

namespace lzh::detail {
namespace {

// Reads the next segment after the last one's tail; false at the end of the input.
bool readSegment(base::ByteReader& in, const std::vector<std::uint8_t>& last, const SegmentPlan& plan,
                 SegmentInput* s, EncodeResult* r, bool* failed) {
  std::size_t history = last.size() < plan.window ? last.size() : plan.window;
  // The buffer grows as the input comes: a small member costs no segment-sized buffer to clear.
  // It starts at 4 KiB, or a quarter of a smaller segment.
  const std::size_t full = history + plan.segment;
  // At least 1, because the buffer grows by doubling: a segment of 3 with no history starts at 1
  // byte, then 2, then 3, while a start of 0 would never grow.
  const std::size_t first = std::max<std::size_t>(1, std::min<std::size_t>(4 * 1024, plan.segment / 4));
  s->bytes.resize(std::min<std::size_t>(full, history + first));
  if (history) std::memcpy(s->bytes.data(), last.data() + last.size() - history, history);
  s->history = history;
  std::size_t got = history;
  for (;;) {
    if (got == s->bytes.size()) {
      if (got == full) break;
      s->bytes.resize(std::min(full, got * 2));
    }
    std::size_t n = in.read(s->bytes.data() + got, s->bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (in.failed()) *failed = true;
  s->bytes.resize(got);
  // Only the new bytes count; the history was summed when it was read as part of an earlier
  // segment.
  r->crc16 = crc16(r->crc16, s->bytes.data() + history, got - history);
  r->originalSize += got - history;
  return got > history;
}

struct SegmentBits {
  base::VectorWriter bytes;
  std::uint64_t bits = 0;
};

}  // namespace

EncodeResult encodeInSegments(base::ByteReader& in, base::ByteWriter& outWriter, std::uint64_t limit,
                              const SegmentPlan& plan, EncoderState& state, const SegmentEncoder& encode) {
  EncodeResult r;
  BitOutput out(outWriter, limit);
  bool failed = false;
  SegmentInput first;
  bool more = readSegment(in, {}, plan, &first, &r, &failed);
  // The first segment has no history, so fewer bytes than a segment means the input has ended. A
  // member of exactly one segment is not `whole` and needs another read to find the end.
  bool whole = first.bytes.size() < plan.segment;
  unsigned threads = plan.threads ? plan.threads : archivers::WorkerPool::defaultThreads();
  if (more && !failed && (whole || threads == 1)) {
    // On this thread, straight into the output.
    SegmentInput cur = std::move(first);
    for (;;) {
      if (!encode(state, cur, out)) break;
      SegmentInput next;
      if (whole || !readSegment(in, cur.bytes, plan, &next, &r, &failed) || failed) break;
      cur = std::move(next);
    }
  } else if (more && !failed) {
    std::unique_ptr<archivers::WorkerPool> own;
    if (!plan.pool) own = std::make_unique<archivers::WorkerPool>(threads);
    archivers::WorkerPool& pool = plan.pool ? *plan.pool : *own;
    std::vector<std::unique_ptr<EncoderState>> states(pool.size());
    std::atomic<bool> stop{false};
    std::deque<std::future<SegmentBits>> pending;
    auto submit = [&](SegmentInput s) {
      auto shared = std::make_shared<SegmentInput>(std::move(s));
      // The job refers to locals of this function (states, stop, encode), so it must end before
      // the function returns.
      pending.push_back(pool.submit([&, shared](unsigned worker) {
        SegmentBits b;
        if (stop.load()) return b;
        if (!states[worker]) states[worker] = takeEncoderState();
        std::size_t own = shared->bytes.size() - shared->history;
        b.bytes.bytes.reserve(own + own / 8 + 64);  // packed data rarely outgrows its input
        BitOutput bits(b.bytes, ~std::uint64_t(0));
        encode(*states[worker], *shared, bits);
        // Counted before finish() pads to a byte, so that append() joins the pieces without gaps:
        // of 13 bits in 2 bytes, only 13 are taken.
        b.bits = bits.bitCount();
        bits.finish();
        return b;
      }));
    };
    std::vector<std::uint8_t> tail = first.bytes;
    submit(std::move(first));
    bool reading = true;
    // Keeps every thread busy, memory bounded (a lent pool may have more threads than asked for).
    const std::size_t inFlight = std::min<std::size_t>(pool.size(), threads) + 2;
    // Runs until the queue is empty even after a stop, since running jobs still use the locals
    // above.
    while (!pending.empty()) {
      while (reading && pending.size() < inFlight) {
        SegmentInput next;
        if (!readSegment(in, tail, plan, &next, &r, &failed) || failed) {
          reading = false;
          if (failed) stop = true;  // a read error or a cancel: the queued pieces are not needed
          break;
        }
        // Taken from history and new bytes together, so a segment shorter than the window still
        // passes on a full one: 8 KiB of history plus 4 KiB new keeps the last 8 KiB.
        std::size_t keep = plan.window < next.bytes.size() ? plan.window : next.bytes.size();
        tail.assign(next.bytes.end() - static_cast<std::ptrdiff_t>(keep), next.bytes.end());
        submit(std::move(next));
      }
      SegmentBits done = pending.front().get();
      pending.pop_front();
      if (!stop.load() && !failed) {
        out.append(done.bytes.bytes.data(), done.bits);
        if (out.overLimit() || out.failed()) {
          stop = true;
          reading = false;
        }
      }
    }
    for (auto& s : states) keepEncoderState(std::move(s));
  }
  if (failed) r.status = CodecStatus::readFailed;
  else if (!out.overLimit() && !out.failed()) out.finish();
  r.packedSize = out.size();
  if (r.status == CodecStatus::ok) {
    if (out.overLimit()) r.status = CodecStatus::notShrinking;
    else if (out.failed()) r.status = CodecStatus::writeFailed;
  }
  return r;
}

}  // namespace lzh::detail
