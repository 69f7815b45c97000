// Unicode data for the regular-expression engine and the URL pattern tokenizer, read from ICU
// (the same library and Unicode version the web engine uses): identifier characters, simple
// case folding and the sets behind \p{...}.

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/regex_program.h"

namespace veltrum::regex {
namespace {

struct FoldPair {
    char32_t from;
    char32_t to;
};

// Every code point whose simple case folding differs from itself, sorted. They all change under
// full case folding too, so the Changes_When_Casefolded set holds them all; that a folded form
// never folds further is what lets fold_set work in one pass.
const std::vector<FoldPair>& fold_pairs() {
    static const std::vector<FoldPair> pairs = [] {
        std::vector<FoldPair> result;
        UErrorCode status = U_ZERO_ERROR;
        const USet* candidates = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_CASEFOLDED, &status);
        if (U_FAILURE(status)) {
            return result;
        }
        const int32_t count = uset_getRangeCount(candidates);
        for (int32_t i = 0; i < count; ++i) {
            UChar32 first = 0;
            UChar32 last = 0;
            status = U_ZERO_ERROR;
            uset_getItem(candidates, i, &first, &last, nullptr, 0, &status);
            for (UChar32 c = first; c <= last; ++c) {
                const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
                if (folded != c) {
                    result.push_back({static_cast<char32_t>(c), static_cast<char32_t>(folded)});
                }
            }
        }
        return result;
    }();
    return pairs;
}

struct SetCloser {
    void operator()(USet* set) const { uset_close(set); }
};

CharSet to_char_set(const USet* set) {
    CharSet result;
    const int32_t count = uset_getRangeCount(set);
    for (int32_t i = 0; i < count; ++i) {
        UChar32 first = 0;
        UChar32 last = 0;
        UErrorCode status = U_ZERO_ERROR;
        uset_getItem(set, i, &first, &last, nullptr, 0, &status);
        result.add(static_cast<char32_t>(first), static_cast<char32_t>(last));
    }
    return result;
}

// The code points with `value` of the enumerated `property` (a mask for the general category).
std::optional<CharSet> int_property_set(UProperty property, int32_t value) {
    std::unique_ptr<USet, SetCloser> set(uset_openEmpty());
    UErrorCode status = U_ZERO_ERROR;
    uset_applyIntPropertyValue(set.get(), property, value, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return to_char_set(set.get());
}

// The pattern syntax takes property names and values only as the Unicode data spells them (long
// name or an alias), never ICU's loose matching that ignores case, spaces and underscores.
bool is_exact_property_name(UProperty property, std::string_view name) {
    // Choice 0 is the short name (which some properties lack), 1 the long one, then aliases.
    for (int choice = U_SHORT_PROPERTY_NAME; choice < 8; ++choice) {
        const char* alias = u_getPropertyName(property, static_cast<UPropertyNameChoice>(choice));
        if (alias != nullptr && name == alias) {
            return true;
        }
        if (alias == nullptr && choice > U_LONG_PROPERTY_NAME) {
            break;
        }
    }
    return false;
}

bool is_exact_value_name(UProperty property, int32_t value, std::string_view name) {
    for (int choice = U_SHORT_PROPERTY_NAME; choice < 8; ++choice) {
        const char* alias =
            u_getPropertyValueName(property, value, static_cast<UPropertyNameChoice>(choice));
        if (alias != nullptr && name == alias) {
            return true;
        }
        if (alias == nullptr && choice > U_LONG_PROPERTY_NAME) {
            break;
        }
    }
    return false;
}

// The binary properties a pattern may name: those of the ECMAScript pattern syntax that ICU has
// as binary properties ("Any", "ASCII" and "Assigned" are handled by name).
constexpr std::array kBinaryProperties = {
    UCHAR_ASCII_HEX_DIGIT,
    UCHAR_ALPHABETIC,
    UCHAR_BIDI_CONTROL,
    UCHAR_BIDI_MIRRORED,
    UCHAR_CASE_IGNORABLE,
    UCHAR_CASED,
    UCHAR_CHANGES_WHEN_CASEFOLDED,
    UCHAR_CHANGES_WHEN_CASEMAPPED,
    UCHAR_CHANGES_WHEN_LOWERCASED,
    UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED,
    UCHAR_CHANGES_WHEN_TITLECASED,
    UCHAR_CHANGES_WHEN_UPPERCASED,
    UCHAR_DASH,
    UCHAR_DEFAULT_IGNORABLE_CODE_POINT,
    UCHAR_DEPRECATED,
    UCHAR_DIACRITIC,
    UCHAR_EMOJI,
    UCHAR_EMOJI_COMPONENT,
    UCHAR_EMOJI_MODIFIER,
    UCHAR_EMOJI_MODIFIER_BASE,
    UCHAR_EMOJI_PRESENTATION,
    UCHAR_EXTENDED_PICTOGRAPHIC,
    UCHAR_EXTENDER,
    UCHAR_GRAPHEME_BASE,
    UCHAR_GRAPHEME_EXTEND,
    UCHAR_HEX_DIGIT,
    UCHAR_IDS_BINARY_OPERATOR,
    UCHAR_IDS_TRINARY_OPERATOR,
    UCHAR_ID_CONTINUE,
    UCHAR_ID_START,
    UCHAR_IDEOGRAPHIC,
    UCHAR_JOIN_CONTROL,
    UCHAR_LOGICAL_ORDER_EXCEPTION,
    UCHAR_LOWERCASE,
    UCHAR_MATH,
    UCHAR_NONCHARACTER_CODE_POINT,
    UCHAR_PATTERN_SYNTAX,
    UCHAR_PATTERN_WHITE_SPACE,
    UCHAR_QUOTATION_MARK,
    UCHAR_RADICAL,
    UCHAR_REGIONAL_INDICATOR,
    UCHAR_S_TERM,
    UCHAR_SOFT_DOTTED,
    UCHAR_TERMINAL_PUNCTUATION,
    UCHAR_UNIFIED_IDEOGRAPH,
    UCHAR_UPPERCASE,
    UCHAR_VARIATION_SELECTOR,
    UCHAR_WHITE_SPACE,
    UCHAR_XID_CONTINUE,
    UCHAR_XID_START,
};

std::optional<CharSet> general_category_set(std::string_view value) {
    const std::string text(value);
    const int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, text.c_str());
    if (mask == UCHAR_INVALID_CODE ||
        !is_exact_value_name(UCHAR_GENERAL_CATEGORY_MASK, mask, value)) {
        return std::nullopt;
    }
    return int_property_set(UCHAR_GENERAL_CATEGORY_MASK, mask);
}

std::optional<CharSet> lone_property_set(std::string_view name) {
    if (name == "Any") {
        CharSet all;
        all.add(0, 0x10FFFF);
        return all;
    }
    if (name == "ASCII") {
        CharSet ascii;
        ascii.add(0, 0x7F);
        return ascii;
    }
    if (name == "Assigned") {
        auto unassigned = general_category_set("Cn");
        CharSet all;
        all.add(0, 0x10FFFF);
        return unassigned ? std::optional(all.minus(*unassigned)) : std::nullopt;
    }
    if (auto category = general_category_set(name)) {
        return category;
    }
    const std::string text(name);
    const UProperty property = u_getPropertyEnum(text.c_str());
    if (std::find(kBinaryProperties.begin(), kBinaryProperties.end(), property) ==
            kBinaryProperties.end() ||
        !is_exact_property_name(property, name)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const USet* set = u_getBinaryPropertySet(property, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return to_char_set(set);
}

}  // namespace

bool is_id_start(char32_t c) {
    return c == U'$' || c == U'_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

bool is_id_continue(char32_t c) {
    return c == U'$' || c == U'_' || c == 0x200C || c == 0x200D ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

char32_t simple_case_fold(char32_t c) {
    if (c > 0x10FFFF) {
        return c;
    }
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

CharSet fold_set(const CharSet& set) {
    // Every code point with a folding leaves the set and its folded form joins it; folded forms
    // never fold further, so one pass is enough.
    CharSet sources;
    CharSet targets;
    for (const FoldPair& p : fold_pairs()) {
        if (set.contains(p.from)) {
            sources.add(p.from, p.from);
            targets.add(p.to, p.to);
        }
    }
    CharSet result = set.minus(sources);
    result.add_all(targets);
    return result;
}

const CharSet& folded_universe() {
    static const CharSet universe = [] {
        CharSet all;
        all.add(0, 0x10FFFF);
        CharSet sources;
        for (const FoldPair& p : fold_pairs()) {
            sources.add(p.from, p.from);
        }
        return all.minus(sources);
    }();
    return universe;
}

std::optional<CharSet> property_set(std::string_view name, std::optional<std::string_view> value) {
    if (!value) {
        return lone_property_set(name);
    }
    if (name == "General_Category" || name == "gc") {
        return general_category_set(*value);
    }
    UProperty property = UCHAR_INVALID_CODE;
    if (name == "Script" || name == "sc") {
        property = UCHAR_SCRIPT;
    } else if (name == "Script_Extensions" || name == "scx") {
        property = UCHAR_SCRIPT_EXTENSIONS;
    } else {
        return std::nullopt;
    }
    const std::string text(*value);
    // Script_Extensions takes the values of Script.
    const int32_t script = u_getPropertyValueEnum(UCHAR_SCRIPT, text.c_str());
    if (script == UCHAR_INVALID_CODE || !is_exact_value_name(UCHAR_SCRIPT, script, *value)) {
        return std::nullopt;
    }
    return int_property_set(property, script);
}

}  // namespace veltrum::regex
