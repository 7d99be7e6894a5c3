#include "classes/dbm.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "classes/sparse.hpp"
#include "net/net.hpp"
#include "net/text.hpp"

namespace scg {

namespace {

// The lower bound a ≤ θ is stored in the matrix as the bound 0 − θ ≤ −a.
constexpr Coeff negated(Coeff c) { return {c.kind, negate(c.value)}; }

void skipBlanks(std::string_view& r) {
  while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
}

// A decimal integer with an optional sign; a value beyond 64 bits saturates, no digits read 0.
int64_t readInt(std::string_view& r) {
  bool plus = !r.empty() && r.front() == '+';
  if (plus) r.remove_prefix(1);
  int64_t v = 0;
  auto res = std::from_chars(r.data(), r.data() + r.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    bool minus = !plus && r.front() == '-';
    v = minus ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  r.remove_prefix(static_cast<size_t>(res.ptr - r.data()));
  return v;
}

void appendNamed(std::string& out, const std::vector<std::string>& names, int64_t i) {
  assert(i >= 0 && i < static_cast<int64_t>(names.size()));
  out += names[static_cast<size_t>(i)];
}

}  // namespace

template <bool Exact>
void dbm::FW() {
  // One scratch matrix per thread, reused so that a warm closure allocates nothing.
  thread_local std::vector<Coeff> dist;
  const int64_t n = size();
  assert(b.size() == a.size() && g.size() == a.size() * (a.size() - (n > 0 ? 1 : 0)));
  const int64_t dim = n + 1;
  dist.resize(static_cast<size_t>(dim * dim));
  auto at = [&](int64_t x, int64_t y) -> Coeff& { return dist[static_cast<size_t>(x * dim + y)]; };

  for (int64_t k = 0; k <= n; k++) at(k, k) = czero();
  for (int64_t k = 1; k <= n; k++) {
    at(0, k) = negated(a[static_cast<size_t>(k - 1)]);
    at(k, 0) = b[static_cast<size_t>(k - 1)];
  }
  auto gi = g.begin();
  for (int64_t i = 1; i <= n; i++) {
    for (int64_t j = 1; j <= n; j++) {
      if (i != j) at(i, j) = *gi++;
    }
  }

  for (int64_t k = 0; k <= n; k++) {
    for (int64_t x = 0; x <= n; x++) {
      if (x == k) continue;
      const Coeff xk = at(x, k);
      for (int64_t y = 0; y <= n; y++) {
        if (y == x || y == k) continue;
        Coeff& xy = at(x, y);
        xy = umin<Exact>(xy, cadd(xk, at(k, y)));
      }
    }
  }

  for (int64_t k = 1; k <= n; k++) {
    a[static_cast<size_t>(k - 1)] = negated(at(0, k));
    b[static_cast<size_t>(k - 1)] = at(k, 0);
  }
  gi = g.begin();
  for (int64_t i = 1; i <= n; i++) {
    for (int64_t j = 1; j <= n; j++) {
      if (i != j) *gi++ = at(i, j);
    }
  }
}

template void dbm::FW<false>();
template void dbm::FW<true>();

bool emptyDomain(const dbm& d) {
  dbm closed = d.sparse() ? densify(d) : d;
  closed.FW<true>();
  // Closed, an empty domain shows a cycle of two steps below (≤,0), through the reference point
  // or between two transitions.
  const int64_t n = closed.size();
  for (int64_t i = 0; i < n; i++) {
    const size_t ui = static_cast<size_t>(i);
    if (dgthan(czero(), csub(closed.b[ui], closed.a[ui]))) return true;
    for (int64_t j = i + 1; j < n; j++) {
      if (dgthan(czero(), cadd(closed.at(i, j), closed.at(j, i)))) return true;
    }
  }
  return false;
}

void appendDBMKey(std::string& out, const dbm& d) {
  const size_t n = d.a.size();
  for (size_t k = 0; k < n; k++) {
    d.a[k].writeToBuffer(out);
    d.b[k].writeToBuffer(out);
  }
  auto gi = d.g.begin();
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      if (i == j) continue;
      const Coeff& c = *gi++;
      if (c == csub(d.b[i], d.a[j])) {
        out += " _";
      } else {
        c.writeToBuffer(out);
      }
    }
  }
}

std::string getDBMKey(const dbm& d) {
  std::string out;
  appendDBMKey(out, d);
  return out;
}

std::pair<Coeff, bool> readDBMKeyCoeff(std::string_view& r) {
  skipBlanks(r);
  if (r.empty()) return {cinf(), false};
  const char c = r.front();
  r.remove_prefix(1);
  if (c == 'w') return {cinf(), true};
  if (c != '<' && c != '=') return {cinf(), false};
  skipBlanks(r);
  return {{c == '<' ? CLT : CLE, readInt(r)}, true};
}

dbm reverseDBMKey(std::string_view k, int64_t n) {
  assert(n >= 0);
  const size_t un = static_cast<size_t>(n);
  dbm d;
  d.a.resize(un);
  d.b.resize(un);
  for (size_t i = 0; i < un; i++) {
    d.a[i] = readDBMKeyCoeff(k).first;
    d.b[i] = readDBMKeyCoeff(k).first;
  }
  if (n < 2) return d;
  d.g.reserve(un * (un - 1));
  for (size_t i = 0; i < un; i++) {
    for (size_t j = 0; j < un; j++) {
      if (i == j) continue;
      auto [c, ok] = readDBMKeyCoeff(k);
      d.g.push_back(ok ? c : csub(d.b[i], d.a[j]));
    }
  }
  return d;
}

void appendMarkingKey(std::string& out, const marking& m) {
  for (const atom& at : m) {
    appendInt(out, at.value);
    out += '*';
    appendInt(out, at.mult);
    out += ' ';
  }
}

std::string getMarkingKey(const marking& m) {
  std::string out;
  appendMarkingKey(out, m);
  return out;
}

marking reverseMarkingKey(std::string_view mk) {
  marking m;
  while (true) {
    skipBlanks(mk);
    if (mk.empty()) break;
    const size_t end = mk.find(' ');
    const std::string_view field = mk.substr(0, end);
    mk.remove_prefix(field.size());
    const size_t star = field.rfind('*');
    if (star == std::string_view::npos) continue;
    atom at{0, 0};
    if (parseInt(field.substr(0, star), at.value) && parseInt(field.substr(star + 1), at.mult)) {
      m.push_back(at);
    }
  }
  return m;
}

std::string net::printDBM(const workTask& w) const {
  const dbm dense = w.dbm.sparse() ? densify(w.dbm) : dbm{};
  const dbm& d = w.dbm.sparse() ? dense : w.dbm;
  const size_t n = d.a.size();
  assert(w.enabled.size() == n);
  std::string out;
  for (size_t k = 0; k < n; k++) {
    out += "   ";
    appendInt(out, d.a[k].value);
    out += d.a[k].kind == CLE ? " <= " : " <  ";
    appendNamed(out, trans, w.enabled[k]);
    out += d.b[k].kind == CLE ? " <= " : " <  ";
    if (d.b[k].kind == CINF) {
      out += 'w';
    } else {
      appendInt(out, d.b[k].value);
    }
    out += '\n';
  }
  auto gi = d.g.begin();
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      if (i == j) continue;
      const Coeff& c = *gi++;
      if (c.kind == CINF || c == csub(d.b[i], d.a[j])) continue;
      out += "   ";
      appendNamed(out, trans, w.enabled[i]);
      out += " - ";
      appendNamed(out, trans, w.enabled[j]);
      out += c.kind == CLE ? " <= " : " <  ";
      appendInt(out, c.value);
      out += '\n';
    }
  }
  return out;
}

std::string net::printMarkingKey(const marking& m) const {
  std::string out;
  for (const atom& at : m) {
    appendNamed(out, places, at.value);
    if (at.mult != 1) {
      out += '*';
      appendInt(out, at.mult);
    }
    out += ' ';
  }
  return out;
}

namespace {

// Packed bound: tag in the low two bits, then a small zigzag value (0..62) or 63 followed by the
// rest of the value as a varint.
enum packTag : uint8_t { packINF = 0, packLT = 1, packLE = 2, packIMPLIED = 3 };
constexpr uint64_t packEscape = 63;

uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t unzigzag(uint64_t z) { return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1); }

// Bytes of one packed bound at most: the tag byte and a 64-bit varint.
constexpr size_t maxPackedCoeff = 11;

char* putVarint(char* out, uint64_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<char>(v);
  return out;
}

uint64_t getVarint(std::string_view& r) {
  uint64_t v = 0;
  for (int shift = 0; !r.empty() && shift < 64; shift += 7) {
    auto byte = static_cast<uint8_t>(r.front());
    r.remove_prefix(1);
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return v;
}

char* packCoeff(char* out, Coeff c) {
  if (c.kind == CINF) {
    *out++ = static_cast<char>(packINF);
    return out;
  }
  uint8_t tag = c.kind == CLT ? packLT : packLE;
  uint64_t z = zigzag(c.value);
  if (z < packEscape) {
    *out++ = static_cast<char>(tag | (z << 2));
    return out;
  }
  *out++ = static_cast<char>(tag | (packEscape << 2));
  return putVarint(out, z - packEscape);
}

// Reads one packed bound; false for an implied difference.
bool unpackCoeff(std::string_view& r, Coeff& c) {
  if (r.empty()) {
    c = cinf();
    return true;
  }
  auto byte = static_cast<uint8_t>(r.front());
  r.remove_prefix(1);
  uint8_t tag = byte & 3;
  if (tag == packIMPLIED) return false;
  if (tag == packINF) {
    c = cinf();
    return true;
  }
  uint64_t z = byte >> 2;
  if (z == packEscape) z += getVarint(r);
  c = Coeff{tag == packLT ? CLT : CLE, unzigzag(z)};
  return true;
}

}  // namespace

void appendFreeDBMKey(std::string& out, int64_t width) {
  // The width alone, then no row.
  if (width < 0x80) {
    const char key[2] = {static_cast<char>(width), 0};
    out.append(key, 2);
    return;
  }
  char buf[maxPackedCoeff + 1];
  char* p = putVarint(buf, static_cast<uint64_t>(width));
  *p++ = 0;
  out.append(buf, static_cast<size_t>(p - buf));
}

namespace {

// The bytes of a difference g(i,j) packed: " _" when the bounds bi and aj imply it.
char* packDifference(char* p, Coeff c, Coeff bi, Coeff aj) {
  if (c == csub(bi, aj)) {
    *p++ = static_cast<char>(packIMPLIED);
    return p;
  }
  return packCoeff(p, c);
}

// packDBMKey of a domain in canonical sparse form (or dense, standing for it).
void packCanonicalKey(std::string& out, const dbm& canon) {
  const size_t n = static_cast<size_t>(canon.enabledCount());
  const size_t k = canon.a.size();
  const bool hasFree = k < n;
  // Written through a pointer into room for the longest encoding, then trimmed: on the stack
  // for a small domain, appended once.
  constexpr size_t smallBytes = 1024;
  char small[smallBytes];
  const size_t longest = (2 + k + (hasFree ? 3 : 2) * k + canon.g.size()) * maxPackedCoeff;
  const bool isSmall = longest <= smallBytes;
  const size_t start = out.size();
  if (!isSmall) out.resize(start + longest);
  char* const first = isSmall ? small : out.data() + start;
  char* p = first;
  p = putVarint(p, n);
  p = putVarint(p, k);
  // Positions are written only when some are free: otherwise they are all of them.
  int64_t previous = -1;
  for (size_t x = 0; hasFree && x < k; x++) {
    const int64_t r = canon.rows[x];
    p = putVarint(p, static_cast<uint64_t>(r - previous - 1));
    previous = r;
  }
  const Coeff* const a = canon.a.data();
  const Coeff* const b = canon.b.data();
  for (size_t x = 0; x < k; x++) {
    p = packCoeff(p, a[x]);
    p = packCoeff(p, b[x]);
  }
  if (hasFree) {
    for (size_t x = 0; x < k; x++) p = packDifference(p, canon.c[x], b[x], czero());
  }
  // Row i of g holds the columns below i, then those above: two loops without the diagonal.
  const Coeff* g = canon.g.data();
  for (size_t i = 0; i < k; i++) {
    const Coeff bi = b[i];
    for (size_t j = 0; j < i; j++) p = packDifference(p, *g++, bi, a[j]);
    for (size_t j = i + 1; j < k; j++) p = packDifference(p, *g++, bi, a[j]);
  }
  if (isSmall) {
    out.append(small, static_cast<size_t>(p - small));
  } else {
    out.resize(start + static_cast<size_t>(p - first));
  }
}

// packDBMKey of a domain that has a free-shaped row: packed in its canonical form.
[[gnu::noinline]] void packCanonicalForm(std::string& out, const dbm& d) {
  thread_local dbm scratch;
  canonicalDBM(d, scratch);
  packCanonicalKey(out, scratch);
}

}  // namespace

void packDBMKey(std::string& out, const dbm& d) {
  if (d.a.empty()) {
    appendFreeDBMKey(out, d.enabledCount());
    return;
  }
  // A free-shaped row has no upper bound.
  const bool unbounded =
      std::any_of(d.b.begin(), d.b.end(), [](const Coeff& c) { return c.kind == CINF; });
  if (unbounded && hasFreeShapedRow(d)) {
    packCanonicalForm(out, d);
    return;
  }
  packCanonicalKey(out, d);
}

int64_t freeDomainWidth(std::string_view k) {
  const auto n = static_cast<int64_t>(getVarint(k));
  return k.size() == 1 && k.front() == 0 ? n : -1;
}

dbm unpackSparseDBMKey(std::string_view k) {
  dbm d;
  unpackSparseDBMKeyInto(k, d);
  return d;
}

void unpackSparseDBMKeyInto(std::string_view k, dbm& d) {
  d.width = static_cast<int64_t>(getVarint(k));
  const size_t un = static_cast<size_t>(getVarint(k));
  const bool hasFree = static_cast<int64_t>(un) < d.width;
  d.rows.resize(un);
  int64_t previous = -1;
  for (size_t x = 0; x < un; x++) {
    previous += hasFree ? static_cast<int64_t>(getVarint(k)) + 1 : 1;
    d.rows[x] = previous;
  }
  d.a.resize(un);
  d.b.resize(un);
  for (size_t x = 0; x < un; x++) {
    unpackCoeff(k, d.a[x]);
    unpackCoeff(k, d.b[x]);
  }
  d.c.clear();
  if (hasFree) {
    d.c.resize(un);
    for (size_t x = 0; x < un; x++) {
      if (!unpackCoeff(k, d.c[x])) d.c[x] = csub(d.b[x], czero());
    }
  }
  d.g.resize(un > 1 ? un * (un - 1) : 0);
  auto gi = d.g.begin();
  for (size_t i = 0; i < un; i++) {
    for (size_t j = 0; j < un; j++) {
      if (i == j) continue;
      if (!unpackCoeff(k, *gi)) *gi = csub(d.b[i], d.a[j]);
      ++gi;
    }
  }
}

dbm unpackDBMKey(std::string_view k, int64_t n) {
  dbm d = densify(unpackSparseDBMKey(k));
  assert(d.size() == n);
  (void)n;
  return d;
}

namespace {

// A packed atom starts with one byte: below 0x80 it is the whole atom, a count of 1 at that gap;
// else its low 7 bits are the gap (0x7F: 127 plus a varint), and the count follows as a zigzag
// varint. The gap of an atom is its place less the previous atom's, less 1.
constexpr uint64_t gapEscape = 0x7F;
// Bytes of one packed atom at most: the first byte and two 64-bit varints.
constexpr size_t maxPackedAtom = 1 + 2 * (maxPackedCoeff - 1);

// Writes the packed atom of gap gap and zigzag count z at out, in more than two bytes; its end.
[[gnu::noinline]] char* putLongAtom(char* out, uint64_t gap, uint64_t z) {
  if (gap < gapEscape) {
    *out++ = static_cast<char>(0x80 | gap);
  } else {
    *out++ = static_cast<char>(0x80 | gapEscape);
    out = putVarint(out, gap - gapEscape);
  }
  return putVarint(out, z);
}

// Writes the packed atom (place, mult) that follows an atom at prev (−1 for the first) at out;
// its end.
inline char* putPackedAtom(char* out, int64_t prev, int64_t place, int64_t mult) {
  const uint64_t gap = static_cast<uint64_t>(place) - static_cast<uint64_t>(prev) - 1;
  const uint64_t z = zigzag(mult);
  if (z == 2 && gap < 0x80) {
    *out = static_cast<char>(gap);
    return out + 1;
  }
  if ((gap | z) < gapEscape) {
    out[0] = static_cast<char>(0x80 | gap);
    out[1] = static_cast<char>(z);
    return out + 2;
  }
  return putLongAtom(out, gap, z);
}

// Reads the packed atom at the front of k that follows an atom at prev, and moves k past it.
atom getPackedAtom(std::string_view& k, int64_t prev) {
  const auto first = static_cast<uint8_t>(k.front());
  k.remove_prefix(1);
  const auto after = static_cast<uint64_t>(prev) + 1;
  if (first < 0x80) return {static_cast<int64_t>(after + first), 1};
  uint64_t gap = first & gapEscape;
  if (gap == gapEscape) gap += getVarint(k);
  const auto place = static_cast<int64_t>(after + gap);
  return {place, unzigzag(getVarint(k))};
}

}  // namespace

void packMarkingKey(std::string& out, const marking& m) {
  // Most atoms take a byte or two. A small marking is packed on the stack and appended once; a
  // large one in room made for its longest encoding.
  constexpr size_t smallAtoms = 64;
  char small[smallAtoms * maxPackedAtom];
  const bool isSmall = m.size() <= smallAtoms;
  const size_t start = out.size();
  if (!isSmall) out.resize(start + m.size() * maxPackedAtom);
  char* const first = isSmall ? small : out.data() + start;
  char* p = first;
  int64_t prev = -1;
  for (const atom& a : m) {
    p = putPackedAtom(p, prev, a.value, a.mult);
    prev = a.value;
  }
  if (isSmall) {
    out.append(small, static_cast<size_t>(p - small));
  } else {
    out.resize(start + static_cast<size_t>(p - first));
  }
}

marking unpackMarkingKey(std::string_view k) {
  marking m;
  unpackMarkingKeyInto(k, m);
  return m;
}

void unpackMarkingKeyInto(std::string_view k, marking& m) {
  m.clear();
  int64_t prev = -1;
  while (!k.empty()) {
    m.push_back(getPackedAtom(k, prev));
    prev = m.back().value;
  }
}

uint64_t markingSum(const marking& v) {
  uint64_t sum = 0;
  for (const atom& a : v) sum += placeWeight(a.value) * static_cast<uint64_t>(a.mult);
  return sum;
}

uint64_t markingKeyHash(std::string_view k) {
  uint64_t sum = 0;
  int64_t prev = -1;
  while (!k.empty()) {
    const atom a = getPackedAtom(k, prev);
    sum += placeWeight(a.value) * static_cast<uint64_t>(a.mult);
    prev = a.value;
  }
  return markingSumHash(sum);
}

namespace {

// Copies n bytes; the short runs between the atoms that a step changes take a few moves.
char* copyBytes(char* out, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(out, from, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 2 && n < 8) {
    if (n >= 4) {
      std::memcpy(out, from, 4);
      std::memcpy(out + n - 4, from + n - 4, 4);
    } else {
      std::memcpy(out, from, 2);
      std::memcpy(out + n - 2, from + n - 2, 2);
    }
  } else if (n == 1) {
    *out = *from;
  } else if (n > 16) {
    std::memcpy(out, from, n);
  }
  return out + n;
}

}  // namespace

void packedMarking::pack(const marking& m) {
  starts.resize(m.size() + 1);
  if (bytes_.size() < m.size() * maxPackedAtom) bytes_.resize(m.size() * maxPackedAtom);
  char* const first = bytes_.data();
  char* p = first;
  sum = 0;
  int64_t prev = -1;
  for (size_t i = 0; i < m.size(); i++) {
    starts[i] = static_cast<size_t>(p - first);
    p = putPackedAtom(p, prev, m[i].value, m[i].mult);
    prev = m[i].value;
    sum += placeWeight(m[i].value) * static_cast<uint64_t>(m[i].mult);
  }
  starts[m.size()] = static_cast<size_t>(p - first);
}

void packedMarking::unpack(std::string_view k, marking& m) {
  bytes_.assign(k);
  m.clear();
  starts.clear();
  const size_t size = k.size();
  uint64_t total = 0;
  int64_t prev = -1;
  while (!k.empty()) {
    starts.push_back(size - k.size());
    const atom a = getPackedAtom(k, prev);
    m.push_back(a);
    total += placeWeight(a.value) * static_cast<uint64_t>(a.mult);
    prev = a.value;
  }
  starts.push_back(size);
  sum = total;
}

bool packedMarking::successor(const marking& m, const marking& change, std::string& buf, size_t at0,
                              size_t& length) const {
  const std::string_view key = this->key();
  // Each change writes its atom, and the atom of m after it anew when its gap changes.
  const size_t room = at0 + key.size() + (2 * change.size() + 1) * maxPackedAtom;
  // Grown by doubling: a buffer written at growing offsets is filled in a few steps.
  if (buf.size() < room) buf.resize(std::max(room, 2 * buf.size()));
  char* const first = buf.data() + at0;
  char* p = first;
  const atom* const begin = m.data();
  const atom* const end = begin + m.size();
  const atom* at = begin;  // the atoms of m before this one are written or left out
  size_t copied = 0;       // so are the bytes of key before this
  int64_t last = -1;       // the place of the last atom written
  bool regap = false;      // the atom before *at was left out or inserted: *at is packed anew
  // Writes the atoms of m from at up to to.
  const auto copyUpTo = [&](const atom* to) {
    if (regap) {
      p = putPackedAtom(p, last, at->value, at->mult);
      copied = starts[static_cast<size_t>(at - begin) + 1];
    }
    p = copyBytes(p, key.data() + copied, starts[static_cast<size_t>(to - begin)] - copied);
    last = to[-1].value;
  };
  for (const atom& c : change) {
    const atom* to = at;
    while (to != end && to->value < c.value) ++to;
    if (to != at) {
      copyUpTo(to);
      at = to;
      regap = false;
    }
    int64_t now = c.mult;
    if (at != end && at->value == c.value) {
      if (__builtin_add_overflow(at->mult, c.mult, &now)) return false;
      ++at;
      copied = starts[static_cast<size_t>(at - begin)];
      // A count that drops to 0 leaves the marking, as in maddChecked.
      regap = now == 0;
      if (regap) continue;
    } else {
      copied = starts[static_cast<size_t>(at - begin)];
      regap = true;
    }
    p = putPackedAtom(p, last, c.value, now);
    last = c.value;
  }
  if (at != end) copyUpTo(end);
  length = static_cast<size_t>(p - first);
  return true;
}

}  // namespace scg
