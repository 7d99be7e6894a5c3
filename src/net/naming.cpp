/*
 * Builds brace-wrapped names for derived places and transitions, and shifts the place indices of
 * markings. Each safeANAME form strips one outer brace pair with nameCore before wrapping, so a
 * braced name and a bare one give the same text. copyNames resolves the clashes this causes.
 */
#include "net/naming.hpp"

#include <unordered_set>

namespace scg {

std::string_view nameCore(std::string_view name) {
  // Each brace is checked on its own: "{p" gives "p" and "p}" gives "p".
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

std::vector<std::string> copyNames(const std::vector<std::string>& names, std::string_view suffix) {
  std::vector<std::string> out(names.size());
  std::unordered_set<std::string> taken;
  // A braced name runs to its first "}", and the scanner stops a name at a NUL.
  auto readable = [](std::string_view core) {
    return core.find('}') == std::string_view::npos && core.find('\0') == std::string_view::npos;
  };
  auto claim = [&](size_t k) {
    std::string_view core = nameCore(names[k]);
    if (!readable(core)) return;
    std::string s = safeANAME(names[k], suffix);
    // The first name to claim a text keeps it; a later one stays empty for the fallback loop.
    if (taken.insert(s).second) out[k] = std::move(s);
  };
  // Names written without braces keep their copy first: the braces of {p} are the ones that
  // make the difference with p.
  for (size_t k = 0; k < names.size(); k++) {
    if (nameCore(names[k]).size() == names[k].size()) claim(k);
  }
  for (size_t k = 0; k < names.size(); k++) {
    if (nameCore(names[k]).size() != names[k].size()) claim(k);
  }
  for (size_t k = 0; k < names.size(); k++) {
    if (!out[k].empty()) continue;
    std::string core = "{";
    // With p and {p} and suffix ".1", p takes {p.1} and {p} comes here as "{{p.1}"; if that is
    // taken too, it becomes "{{p'.1}", and so on.
    for (char c : nameCore(names[k])) core += c == '}' || c == '\0' ? ')' : c;
    for (;;) {
      std::string s = "{" + core;
      s += suffix;
      s += '}';
      if (taken.insert(s).second) {
        out[k] = std::move(s);
        break;
      }
      core += '\'';
    }
  }
  return out;
}

// Indices are raised with no overflow check; multiplicities are copied as they are.
marking mshift(const marking& m, int64_t sz) {
  marking r;
  r.reserve(m.size());
  for (const atom& a : m) r.push_back(atom{a.value + sz, a.mult});
  return r;
}

// Order is kept: the markings of ms2 follow those of ms1.
std::vector<marking> mstwin(const std::vector<marking>& ms1, const std::vector<marking>& ms2,
                            int64_t sz) {
  std::vector<marking> r;
  r.reserve(ms1.size() + ms2.size());
  r.insert(r.end(), ms1.begin(), ms1.end());
  for (const marking& m : ms2) r.push_back(mshift(m, sz));
  return r;
}

}  // namespace scg
