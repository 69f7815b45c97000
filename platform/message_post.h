#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrum::platform {

// What the program's private script world posts for the page's texts on the message channel:
// the posting document's address, a line break, the number of texts, a line break and the
// texts joined by line breaks. A text that holds a line break itself is always posted alone
// (the number is then 1 and the text is all that follows). A serialised address never holds a
// line break.
//
// Splits `post` into the address and the texts. Answers false, and leaves both untouched, when
// `post` is not of that form.
bool split_post(std::string_view post, std::string& document, std::vector<std::string>& texts);

}  // namespace veltrum::platform
