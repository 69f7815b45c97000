#include "app/startup.h"

#include <cstdlib>

namespace veltrum::app {

void run_application() { std::exit(0); }

}  // namespace veltrum::app
