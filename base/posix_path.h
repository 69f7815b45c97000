#pragma once

// The path algebra of POSIX systems: "/" is the only separator and the only root, there is no
// prefix, and a path is absolute exactly when it starts with "/". Every other byte, "\"
// included, belongs to a name.

#include "base/path_algebra.h"

namespace veltrum::path {

const Algebra& posix();

}  // namespace veltrum::path
