#include "platform/menu.h"

#include <algorithm>

namespace veltrum::platform {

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
    for (const auto& child : m_children) {
        if (child->id() == id) {
            return child;
        }
        if (child->kind() == MenuKind::Submenu) {
            if (auto found = child->find(id)) {
                return found;
            }
        }
    }
    return nullptr;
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
