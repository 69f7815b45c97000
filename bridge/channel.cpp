/*
 * Reads channel ids from texts and carries native messages to a page. A send takes its index on
 * the calling thread; a main-thread task then stores the body and runs a script given only the
 * channel id, data id and index.
 */
#include "bridge/channel.h"

#include "bridge/app_handle.h"
#include "bridge/page_calls.h"
#include "bridge/pending_data.h"
#include "platform/web_view.h"

namespace veltrum::bridge {

std::optional<uint32_t> parse_channel_text(std::string_view text) {
    // Whatever stands before the first marker is ignored: x__CHANNEL__:7 gives 7.
    std::size_t marker = text.find(kChannelMarker);
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    uint32_t id = 0;
    if (!parse_u32(text.substr(marker + kChannelMarker.size()), id)) {
        return std::nullopt;
    }
    return id;
}

std::string invalid_channel_value(std::string_view text) {
    return "invalid channel value `" + std::string(text) + "`, expected a string in the `" +
           std::string(kChannelMarker) + "ID` format";
}

ChannelSender::ChannelSender(std::shared_ptr<AppHandle> app, std::string web_view_label,
                             std::weak_ptr<platform::WebView> web_view, uint32_t channel_id)
    : m_state(std::make_shared<State>()) {
    m_state->app = std::move(app);
    m_state->web_view_label = std::move(web_view_label);
    m_state->web_view = std::move(web_view);
    m_state->channel_id = channel_id;
}

uint32_t ChannelSender::id() const {
    // An empty sender answers 0, which a real channel may also have, so 0 does not prove the
    // sender empty.
    return m_state ? m_state->channel_id : 0;
}

void ChannelSender::send(const Json& message) {
    send_body(InvokeAnswer::value(message));
}

void ChannelSender::send_json_text(std::string text) {
    send_body(InvokeAnswer::json_text(std::move(text)));
}

void ChannelSender::send_raw(std::string bytes) {
    send_body(InvokeAnswer::raw(std::move(bytes)));
}

void ChannelSender::send_body(InvokeAnswer body) {
    if (!m_state || !m_state->app) {
        return;
    }
    // fetch_add answers the old value, so three sends take 0, 1 and 2 whatever their threads. A
    // message dropped later has still used up its index.
    uint32_t index = m_state->next_index.fetch_add(1);
    // The body is stored on the main thread, once the web view is known to be there; a body
    // for a page that is gone would never be fetched.
    m_state->app->run_on_main_thread([state = m_state, index, body = std::move(body)]() mutable {
        auto web_view = state->web_view.lock();
        auto pending = state->app->pending();
        if (!web_view || !web_view->alive() || !pending) {
            return;
        }
        // Storing comes first because the script needs the data id. The fetch command finds the
        // body only when called from the web view with this label.
        uint32_t data_id = pending->store(std::move(body), state->web_view_label);
        web_view->evaluate_statements(channel_message_script(state->channel_id, data_id, index));
    });
}

}  // namespace veltrum::bridge
