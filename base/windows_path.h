#pragma once

// The path algebra of Windows, as portable code so that it is tested on every machine. A path
// is an optional prefix (a drive "C:", a UNC share "\\server\share", a device "\\.\name", or a
// verbatim form "\\?\..."), an optional root (a separator after the prefix) and parts. Both
// "\" and "/" separate parts, except after a verbatim prefix, where only "\" does. Results are
// written with "\". A path is absolute when it has a prefix and a root; a UNC share, device
// or verbatim name counts as its own root.

#include "base/path_algebra.h"

namespace veltrum::path {

const Algebra& windows();

}  // namespace veltrum::path
