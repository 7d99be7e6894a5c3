/*
 * Builds names wrapped in braces from one or two names, with one outer brace pair stripped from
 * each first, and shifts the place indices of markings. A shift lets the markings of a second net
 * follow those of a first in one index space.
 */
#include "scg/naming.hpp"

namespace scg {

std::string_view nameCore(std::string_view name) {
  if (!name.empty() && name.front() == '{') name.remove_prefix(1);
  if (!name.empty() && name.back() == '}') name.remove_suffix(1);
  return name;
}

std::string safeANAME(std::string_view aname, std::string_view suffix) {
  std::string s = "{";
  s += nameCore(aname);
  s += suffix;
  s += '}';
  return s;
}

std::string safeANAME2(std::string_view aname1, std::string_view aname2) {
  std::string s = "{";
  s += nameCore(aname1);
  s += '|';
  s += nameCore(aname2);
  s += '}';
  return s;
}

std::string safeANAMEp(std::string_view aname, std::string_view prefix) {
  std::string s = "{";
  s += prefix;
  s += nameCore(aname);
  s += '}';
  return s;
}

marking mshift(const marking& m, int64_t sz) {
  marking r;
  r.reserve(m.size());
  for (const atom& a : m) r.push_back(atom{a.value + sz, a.mult});
  return r;
}

std::vector<marking> mstwin(const std::vector<marking>& ms1, const std::vector<marking>& ms2,
                            int64_t sz) {
  std::vector<marking> r;
  r.reserve(ms1.size() + ms2.size());
  r.insert(r.end(), ms1.begin(), ms1.end());
  // Each marking of ms2 is shifted by sz: with sz 3, place 0 becomes place 3.
  for (const marking& m : ms2) r.push_back(mshift(m, sz));
  return r;
}

}  // namespace scg
