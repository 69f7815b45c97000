// Every operation of the Windows path algebra on arbitrary bytes. The input is split at NUL-free
// "\n" into pieces; the first piece is the path of the single-path operations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/windows_path.h"

namespace {

std::vector<std::string> pieces_of(std::string_view text) {
    std::vector<std::string> pieces;
    while (true) {
        std::size_t end = text.find('\n');
        pieces.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(end + 1);
    }
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& algebra = veltrum::path::windows();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces = pieces_of(text);
    const std::string& path = pieces.front();

    algebra.normalize(path);
    algebra.join(pieces);
    algebra.dirname(path);
    algebra.extname(path);
    algebra.basename(path,
                     pieces.size() > 1 ? std::optional<std::string_view>(pieces[1]) : std::nullopt);
    algebra.resolve("C:\\cwd", pieces);
    algebra.is_absolute(path);
    for (const auto& piece : pieces) {
        algebra.simplify(piece);
    }
    // The rebuilt path never leaves the folder it was appended to.
    check(algebra.append_below("C:\\app", path).starts_with("C:\\app\\"));
    return 0;
}
