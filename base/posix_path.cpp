/*
 * Supplies the POSIX rules to the shared split-based path operations and hands out one constant
 * algebra object through posix().
 */
#include "base/posix_path.h"

#include "base/path_components.h"

namespace veltrum::path {
namespace {

class PosixAlgebra final : public detail::AlgebraBase {
public:
    PosixAlgebra() : AlgebraBase('/') {}

    std::string simplify(std::string path) const override { return path; }
    bool is_absolute(std::string_view path) const override { return path.starts_with('/'); }

protected:
    // The default split means no prefix: kind None, ending at 0.
    detail::PrefixSplit split_prefix(std::string_view) const override { return {}; }
    bool is_separator(char c) const override { return c == '/'; }
};

}  // namespace

const Algebra& posix() {
    static const PosixAlgebra algebra;
    return algebra;
}

}  // namespace veltrum::path
