#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace scg {

/// Maps bytes bytes of fresh memory that read as zero; large blocks ask for transparent huge
/// pages. Throws std::bad_alloc when the memory cannot be had.
void* mapZeroed(size_t bytes);
/// Grows or shrinks a block of mapZeroed to bytes, moving its pages rather than copying them
/// where the system can; bytes past the old size read as zero.
void* remapZeroed(void* p, size_t oldBytes, size_t bytes);
/// Gives a block of mapZeroed back.
void unmap(void* p, size_t bytes);
/// Maps the pages of bytes bytes of a block of mapZeroed from p (a page boundary) now, writable,
/// in one call where the system can; a hint only.
void populate(void* p, size_t bytes);

/// A growable array of trivially copyable values for the big tables of an exploration. It
/// grows by remapping its pages, so a growth neither copies the array nor holds the old and
/// the new block at once, and memory past what was ever written is only reserved: it costs
/// nothing until used. Elements added by resize are zero.
template <class T>
class hugeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  hugeArray() = default;
  hugeArray(const hugeArray&) = delete;
  hugeArray& operator=(const hugeArray&) = delete;
  hugeArray(hugeArray&& o) noexcept { swap(o); }
  hugeArray& operator=(hugeArray&& o) noexcept {
    hugeArray(std::move(o)).swap(*this);
    return *this;
  }
  ~hugeArray() {
    if (data_ != nullptr) unmap(data_, capacity_ * sizeof(T));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  void push_back(const T& v) {
    if (size_ == capacity_) reserve(size_ + 1);
    data_[size_++] = v;
    written_ = std::max(written_, size_);
  }
  /// Appends n values read from p.
  void append(const T* p, size_t n) {
    if (size_ + n > capacity_) reserve(size_ + n);
    if (n > 0) std::memcpy(data_ + size_, p, n * sizeof(T));
    size_ += n;
    written_ = std::max(written_, size_);
  }
  /// Sets the size to n; new elements are zero.
  void resize(size_t n) {
    if (n > capacity_) reserve(n);
    if (n > size_) {
      // Past the high-water mark the memory is still as mapped: zero.
      size_t dirty = std::min(n, written_);
      if (dirty > size_)
        std::memset(static_cast<void*>(data_ + size_), 0, (dirty - size_) * sizeof(T));
    }
    size_ = n;
    written_ = std::max(written_, n);
  }
  /// Maps every page of the elements now rather than at their first touch, for an array about
  /// to be written all over at random: a page first read is mapped to a shared page of zeros,
  /// and its first write then faults a second time.
  void populate() {
    if (size_ > 0) scg::populate(data_, size_ * sizeof(T));
  }
  /// Room for at least n elements; the capacity at least doubles when it grows.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    size_t capacity = std::max({n, capacity_ * 2, minimumBytes / sizeof(T)});
    data_ = static_cast<T*>(data_ == nullptr
                                ? mapZeroed(capacity * sizeof(T))
                                : remapZeroed(data_, capacity_ * sizeof(T), capacity * sizeof(T)));
    capacity_ = capacity;
  }

 private:
  static constexpr size_t minimumBytes = 4096;

  void swap(hugeArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(written_, o.written_);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t written_ = 0;  // elements below this may hold old values
};

}  // namespace scg
