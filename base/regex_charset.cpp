// Code point sets of the regular-expression engine.

#include <algorithm>

#include "base/regex_program.h"

namespace veltrum::regex {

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

bool CharSet::contains(char32_t c) const {
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), c,
                               [](char32_t v, const auto& r) { return v < r.first; });
    if (it == m_ranges.begin()) {
        return false;
    }
    --it;
    return c <= it->second;
}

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
        if (a[i].second < b[j].second) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

}  // namespace veltrum::regex
