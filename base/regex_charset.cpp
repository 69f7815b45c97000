// Code point sets of the regular-expression engine.

#include <algorithm>

#include "base/regex_program.h"

namespace veltrum::regex {

// Keeps m_ranges sorted and disjoint, as contains, minus and intersect need, and joins ranges that
// touch. With 10-20 and 30-40 stored, adding 21-29 first joins 10-20, because 20 + 1 >= 21, then
// takes in 30-40, leaving 10-40. A reversed range adds nothing.
void CharSet::add(char32_t first, char32_t last) {
    if (first > last) {
        return;
    }
    // Insert, then merge the neighbours that overlap or touch.
    auto it = std::lower_bound(m_ranges.begin(), m_ranges.end(), std::make_pair(first, last));
    it = m_ranges.insert(it, {first, last});
    if (it != m_ranges.begin()) {
        auto prev = it - 1;
        if (prev->second + 1 >= it->first) {
            prev->second = std::max(prev->second, it->second);
            it = m_ranges.erase(it) - 1;
        }
    }
    auto next = it + 1;
    while (next != m_ranges.end() && it->second + 1 >= next->first) {
        it->second = std::max(it->second, next->second);
        next = m_ranges.erase(next);
    }
}

void CharSet::add_all(const CharSet& other) {
    for (const auto& [first, last] : other.m_ranges) {
        add(first, last);
    }
}

// With 10-20 and 30-40, 25 finds 30-40 first, steps back to 10-20 and fails, as 25 > 20.
bool CharSet::contains(char32_t c) const {
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), c,
                               [](char32_t v, const auto& r) { return v < r.first; });
    if (it == m_ranges.begin()) {
        return false;
    }
    --it;
    return c <= it->second;
}

// Cuts each range at the pieces of `other` inside it: 0-9 minus 3-5 emits 0-2, moves start to 6,
// then emits 6-9.
CharSet CharSet::minus(const CharSet& other) const {
    CharSet result;
    size_t j = 0;
    const auto& b = other.m_ranges;
    for (auto [first, last] : m_ranges) {
        char32_t start = first;
        bool empty = false;
        while (j < b.size() && b[j].second < start) {
            ++j;
        }
        // A second index looks ahead while j stays, because one range of `other` can cut several
        // of ours: in {1-3, 5-9} minus {2-6}, 2-6 shortens both.
        size_t k = j;
        while (k < b.size() && b[k].first <= last) {
            if (b[k].first > start) {
                result.m_ranges.emplace_back(start, b[k].first - 1);
            }
            if (b[k].second >= last) {
                empty = true;
                break;
            }
            start = b[k].second + 1;
            ++k;
        }
        if (!empty) {
            result.m_ranges.emplace_back(start, last);
        }
    }
    return result;
}

CharSet CharSet::intersect(const CharSet& other) const {
    CharSet result;
    size_t i = 0;
    size_t j = 0;
    const auto& a = m_ranges;
    const auto& b = other.m_ranges;
    while (i < a.size() && j < b.size()) {
        const char32_t lo = std::max(a[i].first, b[j].first);
        const char32_t hi = std::min(a[i].second, b[j].second);
        if (lo <= hi) {
            result.m_ranges.emplace_back(lo, hi);
        }
        // The range that ends first can meet nothing further, so it is the one left behind; the
        // other may still overlap the next.
        if (a[i].second < b[j].second) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

CharSet digits() {
    CharSet s;
    s.add(U'0', U'9');
    return s;
}

// Unlike the White_Space property, this set has U+FEFF and lacks U+0085.
CharSet spaces() {
    CharSet s;
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F,
                       0x205F, 0x3000, 0xFEFF}) {
        s.add(c, c);
    }
    s.add(0x2000, 0x200A);
    return s;
}

CharSet word_characters(bool ignore_case) {
    CharSet s;
    s.add(U'a', U'z');
    s.add(U'A', U'Z');
    s.add(U'0', U'9');
    s.add(U'_', U'_');
    if (ignore_case) {
        // Under case-insensitive unicode matching, code points that fold into the basic word
        // characters count as word characters too.
        s.add(0x017F, 0x017F);
        s.add(0x212A, 0x212A);
    }
    return s;
}

}  // namespace veltrum::regex
