#include "platform/menu.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace veltrum::platform {

std::string shorten_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    static constexpr std::string_view kEllipsis = "\u2026";
    if (max_bytes < kEllipsis.size()) {
        return std::string();
    }
    std::size_t end = max_bytes - kEllipsis.size();
    // Back up over continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    std::string cut(text.substr(0, end));
    cut += kEllipsis;
    return cut;
}

void bound_about(AboutMetadata& about) {
    for (auto* field :
         {&about.name, &about.version, &about.short_version, &about.comments, &about.copyright,
          &about.license, &about.website, &about.website_label, &about.credits}) {
        if (*field && field->value().size() > kMaxAboutFieldBytes) {
            *field = shorten_utf8(**field, kMaxAboutFieldBytes);
        }
    }
    if (about.authors) {
        auto& authors = *about.authors;
        if (authors.size() > kMaxAboutAuthors) {
            authors.resize(kMaxAboutAuthors);
            authors.back() = "\u2026";
        }
        // The authors share one line of the dialog: together they keep to one member's bound.
        std::size_t room = kMaxAboutFieldBytes;
        for (std::size_t i = 0; i < authors.size(); ++i) {
            std::size_t share = room / (authors.size() - i);
            if (authors[i].size() > share) {
                authors[i] = shorten_utf8(authors[i], share);
            }
            room -= authors[i].size();
        }
    }
}

std::string about_text(const AboutMetadata& about) {
    std::string text;
    auto line = [&text](const char* label, const std::optional<std::string>& value) {
        if (value) {
            text += (text.empty() ? "" : "\n") + std::string(label) + *value;
        }
    };
    line("Name: ", about.name);
    line("Version: ", about.version);
    line("Short version: ", about.short_version);
    if (about.authors) {
        std::string joined;
        for (const auto& author : *about.authors) {
            joined += (joined.empty() ? "" : ", ") + author;
        }
        line("Authors: ", joined);
    }
    line("Comments: ", about.comments);
    line("Copyright: ", about.copyright);
    line("License: ", about.license);
    line("Website: ", about.website);
    line("Website label: ", about.website_label);
    line("Credits: ", about.credits);
    return text;
}

MenuNode::~MenuNode() {
    if (m_gone) {
        m_gone(*this);
    }
    // A child that only this node holds would go inside this destructor, its children inside
    // its destructor, and so on: a long chain of submenus would take as much stack as it is
    // deep. Children that nothing else holds are emptied here, one node at a time, so each one
    // goes without children of its own.
    std::vector<std::shared_ptr<MenuNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::shared_ptr<MenuNode> node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (auto& child : node->m_children) {
                pending.push_back(std::move(child));
            }
            node->m_children.clear();
        }
    }
}

void MenuNode::set_text(std::string text) {
    m_text = std::move(text);
    notify_changed();
}

void MenuNode::set_enabled(bool enabled) {
    m_enabled = enabled;
    notify_changed();
}

void MenuNode::set_checked(bool checked) {
    m_checked = checked;
    notify_changed();
}

void MenuNode::set_accelerator(std::optional<Accelerator> accelerator) {
    m_accelerator = std::move(accelerator);
    notify_changed();
}

void MenuNode::set_icon(std::optional<MenuIcon> icon) {
    m_icon = std::move(icon);
    notify_changed();
}

void MenuNode::set_predefined(PredefinedAction action, std::optional<AboutMetadata> about) {
    m_action = action;
    m_about = std::move(about);
    notify_changed();
}

void MenuNode::insert_child(std::size_t position, std::shared_ptr<MenuNode> child) {
    position = std::min(position, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    notify_children();
}

std::shared_ptr<MenuNode> MenuNode::remove_child_at(std::size_t position) {
    if (position >= m_children.size()) {
        return nullptr;
    }
    auto child = m_children[position];
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(position));
    notify_children();
    return child;
}

bool MenuNode::remove_child(const MenuNode& child) {
    auto found = std::find_if(m_children.begin(), m_children.end(),
                              [&](const auto& held) { return held.get() == &child; });
    if (found == m_children.end()) {
        return false;
    }
    // Keep the child alive until the observers have let go of its widgets.
    auto keep = *found;
    m_children.erase(found);
    notify_children();
    return true;
}

std::shared_ptr<MenuNode> MenuNode::find(const std::string& id) const {
    // Depth first in menu order with an explicit stack: a frame is a container and the index of
    // its next child. A submenu already searched cannot hold the id (the search would have
    // ended there), so it is not searched again.
    std::vector<std::pair<const MenuNode*, std::size_t>> stack{{this, 0}};
    std::unordered_set<const MenuNode*> searched{this};
    while (!stack.empty()) {
        auto& [container, next] = stack.back();
        if (next == container->m_children.size()) {
            stack.pop_back();
            continue;
        }
        const auto& child = container->m_children[next++];
        if (child->id() == id) {
            return child;
        }
        if (child->kind() == MenuKind::Submenu && searched.insert(child.get()).second) {
            stack.emplace_back(child.get(), 0);
        }
    }
    return nullptr;
}

MenuShape measure_menu(const MenuNode& node, std::size_t max_depth, std::size_t max_items) {
    MenuShape shape;
    // Items still to count with their level. Every entry will be counted, so the stack never
    // holds more than the bound allows.
    std::vector<std::pair<const MenuNode*, std::size_t>> stack;
    auto push_children = [&](const MenuNode& container, std::size_t level) {
        const auto& children = container.children();
        if (shape.items + stack.size() + children.size() > max_items) {
            shape.too_many = true;
            return false;
        }
        if (!children.empty() && level > max_depth) {
            shape.too_deep = true;
            return false;
        }
        for (const auto& child : children) {
            stack.emplace_back(child.get(), level);
        }
        return true;
    };
    if (!node.is_container() || !push_children(node, 1)) {
        return shape;
    }
    while (!stack.empty()) {
        auto [item, level] = stack.back();
        stack.pop_back();
        ++shape.items;
        shape.depth = std::max(shape.depth, level);
        if (item->kind() == MenuKind::Submenu && !push_children(*item, level + 1)) {
            return shape;
        }
    }
    return shape;
}

std::optional<std::string> menu_bounds_error(const MenuShape& shape) {
    if (shape.too_deep) {
        return "menu error: a menu may nest at most " + std::to_string(kMaxMenuDepth) +
               " levels of items; this one nests deeper";
    }
    if (shape.too_many) {
        return "menu error: a menu may show at most " + std::to_string(kMaxShownMenuItems) +
               " items, a submenu counted each time it appears; this one shows more";
    }
    return std::nullopt;
}

void MenuNode::add_observer(MenuObserver* observer) {
    m_observers.push_back(observer);
}

void MenuNode::remove_observer(MenuObserver* observer) {
    auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found != m_observers.end()) {
        m_observers.erase(found);
    }
}

void MenuNode::notify_changed() {
    // An observer may add or remove observers while it is told; tell a copy.
    auto observers = m_observers;
    for (auto* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
            observer->node_changed(*this);
        }
    }
}

void MenuNode::notify_children() {
    auto observers = m_observers;
    for (auto* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
            observer->children_changed(*this);
        }
    }
}

}  // namespace veltrum::platform
