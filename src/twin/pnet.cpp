#include "twin/pnet.hpp"

#include "twin/twonet.hpp"

namespace scg {

std::shared_ptr<net> makePNet(const net& n1, const net& n2) {
  // The two-copy net already groups every pair of transitions of n1 and n2 sharing a non-empty
  // label, and leaves every other transition alone: that is the product's partition.
  return makeTwoNet(n1, n2)->net;
}

std::shared_ptr<net> twinp(const net& n, const std::string& fault) {
  // The twin net's partition is the product's, and its copies are named alike.
  return twin(n, fault)->net;
}

namespace {

std::shared_ptr<net> parseOrDie(std::istream& r, const char* prefix, const inputFormat& format) {
  parser p(r, format);
  if (Status err = p.parse()) fatal(prefix + err->text);
  return p.net;
}

SCG productSCG(std::shared_ptr<const net> n, bool isstrong, bool exact) {
  return SCG(std::make_shared<psystem>(std::move(n), isstrong, nullptr, exact),
             std::make_shared<scg::tables>());
}

}  // namespace

SCG NewPSCG(std::istream& r1, std::istream& r2, bool isstrong, const inputFormat& format1,
            const inputFormat& format2, bool exact) {
  const char* const withPriorities =
      "Cannot build the twin product of net with priorities (try with option -iptpn)";
  // The product pairs transitions by label: the sets of a net would have to be paired too.
  const char* const withPartition = "Cannot build the intersection of partition nets";
  std::shared_ptr<net> n1 = parseOrDie(r1, "Error parsing file 1:", format1);
  if (n1->rel.present()) fatal(withPartition);
  if (n1->hasprio) fatal(withPriorities);
  std::shared_ptr<net> n2 = parseOrDie(r2, "Error parsing file 2:", format2);
  if (n2->rel.present()) fatal(withPartition);
  if (n2->hasprio) fatal(withPriorities);
  return productSCG(makePNet(*n1, *n2), isstrong, exact);
}

SCG NewTwinPSCG(std::istream& r, const std::string& fault, bool isstrong, const inputFormat& format,
                bool exact) {
  std::shared_ptr<net> n = parseOrDie(r, "Error parsing file:", format);
  if (n->rel.present()) fatal("Cannot build the twin product of a partition nets");
  if (n->hasprio) fatal("Cannot build the twin product of net with priorities");
  return productSCG(twinp(*n, fault), isstrong, exact);
}

}  // namespace scg
