// Unicode data for the regular-expression engine and the URL pattern tokenizer, read from ICU
// (the same library and Unicode version the web engine uses): identifier characters, simple
// case folding, and the Unicode forms of \d, \s and \w.

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <cstdint>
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

// Adds every range of `set` to `into`.
void add_ranges(const USet* set, CharSet& into) {
    const int32_t count = uset_getRangeCount(set);
    for (int32_t i = 0; i < count; ++i) {
        UChar32 first = 0;
        UChar32 last = 0;
        UErrorCode status = U_ZERO_ERROR;
        uset_getItem(set, i, &first, &last, nullptr, 0, &status);
        if (U_SUCCESS(status)) {
            into.add(static_cast<char32_t>(first), static_cast<char32_t>(last));
        }
    }
}

void add_binary_property(UProperty property, CharSet& into) {
    UErrorCode status = U_ZERO_ERROR;
    const USet* set = u_getBinaryPropertySet(property, &status);
    if (U_SUCCESS(status)) {
        add_ranges(set, into);
    }
}

void add_categories(uint32_t mask, CharSet& into) {
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    uset_applyIntPropertyValue(set, UCHAR_GENERAL_CATEGORY_MASK, static_cast<int32_t>(mask),
                               &status);
    if (U_SUCCESS(status)) {
        add_ranges(set, into);
    }
    uset_close(set);
}

}  // namespace

CharSet unicode_digits() {
    static const CharSet set = [] {
        CharSet s;
        add_categories(U_GC_ND_MASK, s);
        return s;
    }();
    return set;
}

CharSet unicode_spaces() {
    static const CharSet set = [] {
        CharSet s;
        add_binary_property(UCHAR_WHITE_SPACE, s);
        return s;
    }();
    return set;
}

CharSet unicode_word_characters() {
    // Unicode Technical Standard #18, annex C: \p{Alphabetic}, \p{M}, \p{Nd}, \p{Pc} and
    // \p{Join_Control}.
    static const CharSet set = [] {
        CharSet s;
        add_binary_property(UCHAR_ALPHABETIC, s);
        add_binary_property(UCHAR_JOIN_CONTROL, s);
        add_categories(U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK, s);
        return s;
    }();
    return set;
}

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

}  // namespace veltrum::regex
