// The WHATWG URL parser on arbitrary bytes, alone and against a base. A URL it answers must
// serialise to text that parses again to the same serialisation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using veltrum::url::Url;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto base = Url::parse("https://user:pw@example.com:8443/a/b?q#f");
    for (const Url* against : {static_cast<const Url*>(nullptr), &*base}) {
        auto parsed = Url::parse(text, against);
        if (!parsed) {
            continue;
        }
        const std::string href = parsed->href();
        auto again = Url::parse(href);
        if (!again || again->href() != href) {
            std::abort();
        }
        (void)parsed->origin();
        (void)parsed->pathname();
    }
    return 0;
}
