// The splitting of what the private script world posts on the message channel, on arbitrary
// text. A post either splits into an address and at least one text, from which the same post
// can be put together again, or is refused and leaves both untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_post.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view post(reinterpret_cast<const char*>(data), size);
    std::string document = "untouched";
    std::vector<std::string> texts = {"untouched"};
    if (!veltrum::platform::split_post(post, document, texts)) {
        if (document != "untouched" || texts.size() != 1 || texts[0] != "untouched") {
            std::abort();
        }
        return 0;
    }
    if (texts.empty() || document.find('\n') != std::string::npos) {
        std::abort();
    }
    std::string joined = document + "\n" + std::to_string(texts.size()) + "\n" + texts[0];
    for (std::size_t i = 1; i < texts.size(); ++i) {
        if (texts[i].find('\n') != std::string::npos) {
            std::abort();
        }
        joined += "\n" + texts[i];
    }
    // The count may have been written with leading zeros; everything else comes back as it was.
    const std::size_t count_at = document.size() + 1;
    const std::size_t count_end = post.find('\n', count_at);
    std::string canonical(post.substr(0, count_at));
    canonical += std::to_string(texts.size());
    canonical += post.substr(count_end);
    if (joined != canonical) {
        std::abort();
    }
    return 0;
}
