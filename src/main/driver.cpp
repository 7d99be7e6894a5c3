#include "main/driver.hpp"

namespace driver {

int run(int, char**) { return 0; }

}  // namespace driver
