#include "mpi/comm.hpp"

#include <mpi.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

namespace dist {

namespace {

// A rank waiting for an exchange polls it without a pause for this long, then sleeps between
// polls: on a machine with more processes than cores, it leaves its core to a rank that still
// works.
constexpr std::chrono::microseconds spinTime{100};
constexpr long sleepNanoseconds = 20'000;

}  // namespace

// The exchange under way. Every rank first learns from every rank the sizes it sends, the
// room it has to receive and its values; when some rank has to make more room, the ranks then
// agree that each could; then the bytes move.
struct comm::round {
  enum class stage { none, sizes, ready, bytes, done };
  stage at = stage::none;
  std::string send, recv;
  std::vector<size_t> sendFrom, from;
  // Per rank, end to end: the sizes it sends to every rank, its room, its values.
  std::vector<int64_t> mine, all, sums;
  int64_t shortOfMemory = 0, anyShort = 0;
  std::vector<int> sc, sd, rc, rd;
  MPI_Request request = MPI_REQUEST_NULL;
  bool ok = true;
};

comm::comm() : round_(std::make_unique<round>()) {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

comm::~comm() = default;

void comm::startExchange(std::string& send, const std::vector<size_t>& sendFrom,
                         const std::vector<int64_t>& values) {
  round& r = *round_;
  const auto n = static_cast<size_t>(size_);
  r.send.swap(send);
  send.clear();
  r.sendFrom = sendFrom;
  r.mine.clear();
  for (size_t d = 0; d < n; d++)
    r.mine.push_back(static_cast<int64_t>(sendFrom[d + 1] - sendFrom[d]));
  r.mine.push_back(static_cast<int64_t>(r.recv.capacity()));
  r.mine.insert(r.mine.end(), values.begin(), values.end());
  r.all.resize(n * r.mine.size());
  MPI_Iallgather(r.mine.data(), static_cast<int>(r.mine.size()), MPI_INT64_T, r.all.data(),
                 static_cast<int>(r.mine.size()), MPI_INT64_T, MPI_COMM_WORLD, &r.request);
  r.at = round::stage::sizes;
}

bool comm::exchangeDone() {
  round& r = *round_;
  const auto n = static_cast<size_t>(size_), me = static_cast<size_t>(rank_);
  const size_t row = r.mine.size();
  // What rank s sends to rank d, and the room rank s has.
  auto sent = [&](size_t s, size_t d) { return r.all[s * row + d]; };
  auto room = [&](size_t s) { return r.all[s * row + n]; };
  int complete = 0;
  switch (r.at) {
    case round::stage::none:
    case round::stage::done:
      return true;
    case round::stage::sizes: {
      MPI_Test(&r.request, &complete, MPI_STATUS_IGNORE);
      if (complete == 0) return false;
      r.sums.assign(row - n - 1, 0);
      for (size_t s = 0; s < n; s++) {
        for (size_t k = 0; k < r.sums.size(); k++) r.sums[k] += r.all[s * row + n + 1 + k];
      }
      r.from.assign(n + 1, 0);
      for (size_t s = 0; s < n; s++) r.from[s + 1] = r.from[s] + static_cast<size_t>(sent(s, me));
      // Every rank tells the same from the sizes: whether some rank must make room, and
      // whether some rank's parts are too large for one step of the collective (its counts and
      // displacements are ints).
      bool grows = false, large = false;
      for (size_t s = 0; s < n; s++) {
        int64_t sends = 0, receives = 0;
        for (size_t d = 0; d < n; d++) {
          sends += sent(s, d);
          receives += sent(d, s);
          large = large || sent(s, d) > static_cast<int64_t>(stepBytes);
        }
        large = large || sends > INT_MAX || receives > INT_MAX;
        grows = grows || receives > room(s);
      }
      r.ok = true;
      if (large) {
        // The exchange in steps, waiting for it; it agrees on memory itself.
        std::vector<std::string> out(n);
        try {
          for (size_t d = 0; d < n; d++) {
            out[d].assign(r.send, r.sendFrom[d], r.sendFrom[d + 1] - r.sendFrom[d]);
          }
          r.shortOfMemory = 0;
        } catch (const std::bad_alloc&) {
          out.assign(n, std::string());
          r.shortOfMemory = 1;
        }
        MPI_Allreduce(&r.shortOfMemory, &r.anyShort, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
        r.ok = r.anyShort == 0 && exchange(out, r.recv, r.from);
        r.at = round::stage::done;
        return true;
      }
      r.shortOfMemory = 0;
      try {
        r.recv.resize(r.from[n]);
      } catch (const std::bad_alloc&) {
        r.shortOfMemory = 1;
      }
      if (grows) {
        MPI_Iallreduce(&r.shortOfMemory, &r.anyShort, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD,
                       &r.request);
        r.at = round::stage::ready;
        return false;
      }
      break;
    }
    case round::stage::ready:
      MPI_Test(&r.request, &complete, MPI_STATUS_IGNORE);
      if (complete == 0) return false;
      if (r.anyShort != 0) {
        r.ok = false;
        r.at = round::stage::done;
        return true;
      }
      break;
    case round::stage::bytes:
      MPI_Test(&r.request, &complete, MPI_STATUS_IGNORE);
      if (complete == 0) return false;
      r.at = round::stage::done;
      return true;
  }
  // Every rank has the room: the bytes move.
  r.sc.resize(n);
  r.sd.resize(n);
  r.rc.resize(n);
  r.rd.resize(n);
  for (size_t k = 0; k < n; k++) {
    r.sc[k] = static_cast<int>(r.sendFrom[k + 1] - r.sendFrom[k]);
    r.sd[k] = static_cast<int>(r.sendFrom[k]);
    r.rc[k] = static_cast<int>(r.from[k + 1] - r.from[k]);
    r.rd[k] = static_cast<int>(r.from[k]);
    if (k != me && r.sc[k] > 0) {
      bytesSent_ += r.sc[k];
      messagesSent_++;
    }
  }
  MPI_Ialltoallv(r.send.data(), r.sc.data(), r.sd.data(), MPI_BYTE, r.recv.data(), r.rc.data(),
                 r.rd.data(), MPI_BYTE, MPI_COMM_WORLD, &r.request);
  r.at = round::stage::bytes;
  return false;
}

bool comm::finishExchange(std::string& in, std::vector<size_t>& from, std::vector<int64_t>& sums) {
  round& r = *round_;
  const auto spinUntil = std::chrono::steady_clock::now() + spinTime;
  while (!exchangeDone()) {
    if (std::chrono::steady_clock::now() < spinUntil) continue;
    const timespec pause{0, sleepNanoseconds};
    nanosleep(&pause, nullptr);
  }
  r.at = round::stage::none;
  sums = r.sums;
  if (!r.ok) {
    in.clear();
    from.assign(static_cast<size_t>(size_) + 1, 0);
    return false;
  }
  in.swap(r.recv);
  from = r.from;
  return true;
}

bool comm::exchange(const std::vector<std::string>& out, std::string& in, std::vector<size_t>& from,
                    size_t step) {
  const auto n = static_cast<size_t>(size_);
  std::vector<int64_t> sendSizes(n), recvSizes(n);
  for (size_t d = 0; d < n; d++) sendSizes[d] = static_cast<int64_t>(out[d].size());
  MPI_Alltoall(sendSizes.data(), 1, MPI_INT64_T, recvSizes.data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
  from.assign(n + 1, 0);
  for (size_t s = 0; s < n; s++) from[s + 1] = from[s] + static_cast<size_t>(recvSizes[s]);
  // Each step moves at most pairBytes between two ranks, so at most step bytes in and out of
  // each rank, and every offset of a step fits an int; every rank takes as many steps as the
  // largest part needs.
  const size_t pairBytes = std::max<size_t>(1, std::min(step, stepBytes) / n);
  int64_t largest = 0, sendTotal = 0;
  for (size_t k = 0; k < n; k++) {
    largest = std::max({largest, sendSizes[k], recvSizes[k]});
    sendTotal += sendSizes[k];
  }
  const auto pair = static_cast<int64_t>(pairBytes);
  const int64_t steps = max((largest + pair - 1) / pair);
  // The buffers are taken before any byte moves, and the ranks agree that all of them could be:
  // a rank short of memory stops the exchange for all, in step.
  std::string sendBuf, recvBuf;
  int64_t ready = 1;
  try {
    in.clear();
    in.resize(from[n]);
    sendBuf.reserve(static_cast<size_t>(std::min<int64_t>(sendTotal, pair * size_)));
    if (steps > 1) recvBuf.reserve(pairBytes * n);
  } catch (const std::bad_alloc&) {
    ready = 0;
  }
  int64_t allReady = 0;
  MPI_Allreduce(&ready, &allReady, 1, MPI_INT64_T, MPI_MIN, MPI_COMM_WORLD);
  if (allReady == 0) return false;
  for (size_t d = 0; d < n; d++) {
    if (d != static_cast<size_t>(rank_) && !out[d].empty()) {
      bytesSent_ += sendSizes[d];
      messagesSent_++;
    }
  }
  std::vector<int> sc(n), sd(n), rc(n), rd(n);
  for (int64_t k = 0; k < steps; k++) {
    const size_t offset = static_cast<size_t>(k) * pairBytes;
    sendBuf.clear();
    for (size_t d = 0; d < n; d++) {
      const size_t size = out[d].size();
      const size_t begin = std::min(offset, size), end = std::min(offset + pairBytes, size);
      sd[d] = static_cast<int>(sendBuf.size());
      sc[d] = static_cast<int>(end - begin);
      sendBuf.append(out[d], begin, end - begin);
    }
    int total = 0;
    for (size_t s = 0; s < n; s++) {
      const size_t size = from[s + 1] - from[s];
      const size_t begin = std::min(offset, size), end = std::min(offset + pairBytes, size);
      // In one step, the parts land where they belong in in.
      rd[s] = steps == 1 ? static_cast<int>(from[s]) : total;
      rc[s] = static_cast<int>(end - begin);
      total += rc[s];
    }
    char* target = in.data();
    if (steps > 1) {
      recvBuf.resize(static_cast<size_t>(total));
      target = recvBuf.data();
    }
    MPI_Alltoallv(sendBuf.data(), sc.data(), sd.data(), MPI_BYTE, target, rc.data(), rd.data(),
                  MPI_BYTE, MPI_COMM_WORLD);
    if (steps == 1) continue;
    for (size_t s = 0; s < n; s++) {
      std::copy_n(recvBuf.data() + rd[s], rc[s], in.data() + from[s] + offset);
    }
  }
  return true;
}

std::vector<int64_t> comm::sum(std::vector<int64_t> v) {
  std::vector<int64_t> out(v.size());
  MPI_Allreduce(v.data(), out.data(), static_cast<int>(v.size()), MPI_INT64_T, MPI_SUM,
                MPI_COMM_WORLD);
  return out;
}

int64_t comm::max(int64_t v) {
  int64_t out = 0;
  MPI_Allreduce(&v, &out, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
  return out;
}

void comm::broadcast(std::string& text) {
  auto size = static_cast<int64_t>(text.size());
  MPI_Bcast(&size, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
  text.resize(static_cast<size_t>(size));
  for (int64_t at = 0; at < size; at += static_cast<int64_t>(stepBytes)) {
    const int64_t count = std::min<int64_t>(size - at, static_cast<int64_t>(stepBytes));
    MPI_Bcast(text.data() + at, static_cast<int>(count), MPI_BYTE, 0, MPI_COMM_WORLD);
  }
}

std::vector<std::string> comm::gather(const std::string& text) {
  std::vector<std::string> all;
  if (root()) {
    all.resize(static_cast<size_t>(size_));
    all[0] = text;
    for (int r = 1; r < size_; r++) all[static_cast<size_t>(r)] = receive(r, 1);
  } else {
    send(0, 1, text);
  }
  return all;
}

void comm::send(int to, int tag, std::string_view bytes) {
  // The length first, then the bytes in pieces that fit an int count.
  auto size = static_cast<int64_t>(bytes.size());
  MPI_Send(&size, 1, MPI_INT64_T, to, tag, MPI_COMM_WORLD);
  for (size_t at = 0; at < bytes.size(); at += stepBytes) {
    const size_t count = std::min(bytes.size() - at, stepBytes);
    MPI_Send(bytes.data() + at, static_cast<int>(count), MPI_BYTE, to, tag, MPI_COMM_WORLD);
  }
  bytesSent_ += size;
  messagesSent_++;
}

std::string comm::receive(int from, int tag) {
  int64_t size = 0;
  MPI_Recv(&size, 1, MPI_INT64_T, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  std::string bytes(static_cast<size_t>(size), '\0');
  for (size_t at = 0; at < bytes.size(); at += stepBytes) {
    const size_t count = std::min(bytes.size() - at, stepBytes);
    MPI_Recv(bytes.data() + at, static_cast<int>(count), MPI_BYTE, from, tag, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
  }
  return bytes;
}

void comm::barrier() { MPI_Barrier(MPI_COMM_WORLD); }

void printRankStats(comm& c, int64_t owned, int64_t classes) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const int64_t peak = usage.ru_maxrss * 1024;  // kibibytes on Linux
  std::string mine;
  appendVarint(mine, static_cast<uint64_t>(owned));
  appendVarint(mine, static_cast<uint64_t>(c.bytesSent()));
  appendVarint(mine, static_cast<uint64_t>(c.messagesSent()));
  appendVarint(mine, static_cast<uint64_t>(peak));
  std::vector<std::string> all = c.gather(mine);
  if (!c.root()) return;
  std::string out;
  int64_t bytes = 0, messages = 0, memory = 0;
  char line[256];
  for (size_t r = 0; r < all.size(); r++) {
    size_t pos = 0;
    const auto o = static_cast<long long>(readVarint(all[r], pos));
    const auto b = static_cast<long long>(readVarint(all[r], pos));
    const auto m = static_cast<long long>(readVarint(all[r], pos));
    const auto p = static_cast<long long>(readVarint(all[r], pos));
    bytes += b;
    messages += m;
    memory += p;
    std::snprintf(line, sizeof line,
                  "# rank %zu: %lld classe(s), %lld bytes sent in %lld message(s), peak memory "
                  "%lld MiB\n",
                  r, o, b, m, p >> 20);
    out += line;
  }
  const double perClass = classes > 0 ? static_cast<double>(classes) : 1.0;
  std::snprintf(line, sizeof line,
                "# all ranks: %.1f bytes sent per class, %.2f messages per thousand classes, "
                "%lld MiB peak memory summed, %.1f bytes per class\n",
                static_cast<double>(bytes) / perClass,
                1000.0 * static_cast<double>(messages) / perClass,
                static_cast<long long>(memory >> 20), static_cast<double>(memory) / perClass);
  out += line;
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void abortRun(int status) {
  MPI_Abort(MPI_COMM_WORLD, status);
  std::_Exit(status);
}

void appendVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

uint64_t readVarint(std::string_view in, size_t& pos) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[pos++]);
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

int ownerOf(uint64_t h, int size) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return static_cast<int>((h >> 32) % static_cast<uint64_t>(size));
}

}  // namespace dist
