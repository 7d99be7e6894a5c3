#include "mpi/diagnosis.hpp"

namespace dist {

int diagnose(comm& c, const driver::options& o, const std::vector<std::string>& files,
             std::istream& input, const pnml::reader& pnmlReader) {
  (void)c;
  (void)o;
  (void)files;
  (void)input;
  (void)pnmlReader;
  return 1;
}

}  // namespace dist
