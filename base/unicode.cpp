/*
 * Classifies one code point by asking ICU for its Alphabetic property, then its general category.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>

namespace veltrum::unicode {

bool is_alphanumeric(char32_t c) {
    auto code_point = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC)) {
        return true;
    }
    // Digits such as '5' are not Alphabetic, so numbers are recognised here.
    switch (u_charType(code_point)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

}  // namespace veltrum::unicode
