#pragma once

// The native end of a page's channel: a command that takes a channel argument gets a sender and
// may send any number of messages through it, from any thread. Every message is stored in the
// pending data queue and the page fetches it with the channel fetch command, so neither large
// nor raw messages ever travel inside a script; the page puts them back in order by their
// index.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "bridge/invoke.h"

namespace veltrum::platform {
class WebView;
}

namespace veltrum::bridge {

class AppHandle;

// The text a channel travels as: any prefix, then this marker, then the channel id.
inline constexpr std::string_view kChannelMarker = "__CHANNEL__:";

// The channel id of a channel text: what follows the first marker, a decimal unsigned 32-bit
// number. Nothing when there is no marker or the number is not one.
std::optional<uint32_t> parse_channel_text(std::string_view text);

// The rejection of a channel argument whose text cannot be read.
std::string invalid_channel_value(std::string_view text);

class ChannelSender {
public:
    // A sender that sends nothing.
    ChannelSender() = default;
    // Sends to the page of `web_view` (labelled `web_view_label`) through the pending data
    // queue that `app` keeps. The web view is held weakly: once it is gone, messages are dropped.
    ChannelSender(std::shared_ptr<AppHandle> app, std::string web_view_label,
                  std::weak_ptr<platform::WebView> web_view, uint32_t channel_id);

    uint32_t id() const;

    // Each send takes the next index (from 0). Any thread; copies share the index counter.
    void send(const Json& message);
    void send_json_text(std::string text);
    void send_raw(std::string bytes);

private:
    struct State {
        std::shared_ptr<AppHandle> app;
        std::string web_view_label;
        std::weak_ptr<platform::WebView> web_view;
        uint32_t channel_id = 0;
        std::atomic<uint32_t> next_index{0};
    };

    void send_body(InvokeAnswer body);

    std::shared_ptr<State> m_state;
};

}  // namespace veltrum::bridge
