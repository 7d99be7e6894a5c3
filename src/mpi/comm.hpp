#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dist {

/// The ranks of the run, over MPI_COMM_WORLD. Every collective operation must be called by
/// every rank, in the same order.
class comm {
 public:
  comm();
  ~comm();
  comm(const comm&) = delete;
  comm& operator=(const comm&) = delete;
  int rank() const { return rank_; }
  int size() const { return size_; }
  bool root() const { return rank_ == 0; }

  /// The most bytes one step of an exchange moves out of or into a rank: MPI counts them in ints.
  static constexpr size_t stepBytes = size_t{1} << 30;
  /// All-to-all of byte buffers: out[d] goes to rank d; in receives what every rank sent to this
  /// one, end to end by source rank, and from[s]..from[s+1] is the part from rank s. Buffers of
  /// any size: a large exchange is made in steps of at most step bytes (at most stepBytes) in
  /// and out of each rank. False, with nothing exchanged, on every rank when some rank has no
  /// memory left for its buffers.
  [[nodiscard]] bool exchange(const std::vector<std::string>& out, std::string& in,
                              std::vector<size_t>& from, size_t step = stepBytes);
  /// The same all-to-all made while this rank keeps working, together with the sums over all
  /// ranks of values: started with the bytes for every rank end to end in send, the part for
  /// rank d at sendFrom[d]..sendFrom[d+1] (send is taken, and an emptied buffer left in its
  /// place); moved along by exchangeDone between pieces of work; ended by finishExchange, which
  /// waits for it (without holding the processor) and gives what exchange gives, and the sums.
  /// One exchange at a time.
  void startExchange(std::string& send, const std::vector<size_t>& sendFrom,
                     const std::vector<int64_t>& values);
  bool exchangeDone();
  [[nodiscard]] bool finishExchange(std::string& in, std::vector<size_t>& from,
                                    std::vector<int64_t>& sums);
  /// The sums over all ranks of v, element by element, known to every rank.
  std::vector<int64_t> sum(std::vector<int64_t> v);
  int64_t sum(int64_t v) { return sum(std::vector<int64_t>{v})[0]; }
  /// The largest of v over all ranks.
  int64_t max(int64_t v);
  /// text of rank 0 given to every rank.
  void broadcast(std::string& text);
  /// The texts of every rank, on rank 0 only (empty elsewhere).
  std::vector<std::string> gather(const std::string& text);
  /// Point to point, for the services that rank 0 drives.
  void send(int to, int tag, std::string_view bytes);
  std::string receive(int from, int tag);
  /// Waits for every rank.
  void barrier();

  /// Bytes and messages this rank has sent to other ranks so far.
  int64_t bytesSent() const { return bytesSent_; }
  int64_t messagesSent() const { return messagesSent_; }

 private:
  int rank_ = 0, size_ = 1;
  int64_t bytesSent_ = 0, messagesSent_ = 0;
  struct round;
  std::unique_ptr<round> round_;
};

/// The -stats report, on rank 0's standard error: per rank the classes it owns, the bytes and
/// messages it sent and its peak memory; then the bytes sent and the peak memory summed over
/// the ranks, per class of the graph (classes). Collective.
void printRankStats(comm& c, int64_t owned, int64_t classes);

/// Ends the whole run at once from one rank, with status: what a rank does when it can no
/// longer take part in the collective steps.
[[noreturn]] void abortRun(int status);

/// Appends v as a little-endian base-128 number; readVarint reads one back at pos.
void appendVarint(std::string& out, uint64_t v);
uint64_t readVarint(std::string_view in, size_t& pos);

/// The rank among size that owns a key of hash h: the hash mixed again, so that the rank does
/// not follow the bits the tables use to place the key.
int ownerOf(uint64_t h, int size);

}  // namespace dist
