#include "classes/hugearray.hpp"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under AddressSanitizer the blocks come from the allocator it watches, so that reads and
// writes past a block are caught; otherwise they are mapped pages of their own.
#if defined(__SANITIZE_ADDRESS__)
#define MARLO_MAP_PAGES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLO_MAP_PAGES 0
#endif
#endif
#if !defined(MARLO_MAP_PAGES) && defined(__linux__)
#define MARLO_MAP_PAGES 1
#elif !defined(MARLO_MAP_PAGES)
#define MARLO_MAP_PAGES 0
#endif

namespace scg {

namespace {

constexpr size_t hugePage = size_t{2} << 20;

#if MARLO_MAP_PAGES
void adviseHuge(void* p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // Only a hint: random probes into big tables then miss the TLB far less. Where it is refused
  // or unknown the block works the same. The last huge page of a block is resident whole however
  // little of it is used: only blocks of 16 or more are advised, where that costs a few percent.
  if (bytes >= 16 * hugePage) madvise(p, bytes, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
#endif

}  // namespace

#if MARLO_MAP_PAGES

void* mapZeroed(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  adviseHuge(p, bytes);
  return p;
}

void* remapZeroed(void* p, size_t oldBytes, size_t bytes) {
  void* q = mremap(p, oldBytes, bytes, MREMAP_MAYMOVE);
  if (q == MAP_FAILED) throw std::bad_alloc();
  adviseHuge(q, bytes);
  return q;
}

void unmap(void* p, size_t bytes) { munmap(p, bytes); }

void populate(void* p, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  // Refused by kernels before 5.14: the pages are then mapped as they are touched.
  madvise(p, bytes, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

#else

void* mapZeroed(size_t bytes) {
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* remapZeroed(void* p, size_t oldBytes, size_t bytes) {
  void* q = std::realloc(p, bytes);
  if (q == nullptr) throw std::bad_alloc();
  if (bytes > oldBytes) std::memset(static_cast<char*>(q) + oldBytes, 0, bytes - oldBytes);
  return q;
}

void unmap(void* p, size_t /*bytes*/) { std::free(p); }

void populate(void* /*p*/, size_t /*bytes*/) {}

#endif

}  // namespace scg
