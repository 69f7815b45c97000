/*
 * Creates WebView2 environments and keeps one for each profile folder. EnvironmentStore::get looks
 * the folder up and otherwise calls create_environment, which converts the texts, finds the
 * loader's entry point, passes it the options and a completion handler, and pumps messages until
 * the answer is there. A failure comes back as text in the result and is not stored, so a later
 * call tries again.
 */
#include "platform/win32/webview2_environment.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/win32/webview2_requests.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The loader's entry point, from WebView2Loader.dll in the program's own folder only (never
// from the current directory or the search path, where another DLL of that name could lie).
CreateEnvironment loader_entry(std::string& error) {
    // The static handle keeps the DLL loaded for the life of the process, which keeps the returned
    // entry point valid.
    static HMODULE loader =
        LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (loader == nullptr) {
        error =
            "cannot load WebView2Loader.dll beside the program: " + system_message(GetLastError());
        return nullptr;
    }
    // GetProcAddress returns a generic function pointer; the step through void* avoids the
    // compiler's warning about a cast between unlike function types.
    auto entry = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
        GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (entry == nullptr) {
        error = "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " +
                system_message(GetLastError());
    }
    return entry;
}

}  // namespace

HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // Counts the terminating null, which c_str() supplies to the copy: "de" takes (2 + 1) * 2 = 6
    // bytes. The receiver frees the memory with CoTaskMemFree.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// The empty wide literal before the version macro makes the joined literal wide, so the macro can
// be an ordinary narrow string.
EnvironmentOptions::EnvironmentOptions(std::wstring arguments, std::wstring language)
    : ComObject(IID_ICoreWebView2EnvironmentOptions),
      m_arguments(std::move(arguments)),
      m_language(std::move(language)),
      m_target_version(L"" VELTRUM_WEBVIEW2_TARGET_VERSION) {}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return co_task_copy(m_arguments, value);
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    // Null clears the text; assigning a null pointer to a std::wstring would be undefined.
    m_arguments = value != nullptr ? value : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_Language(LPWSTR* value) {
    return co_task_copy(m_language, value);
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_Language(LPCWSTR value) {
    m_language = value != nullptr ? value : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return co_task_copy(m_target_version, value);
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    m_target_version = value != nullptr ? value : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (allow == nullptr) {
        return E_POINTER;
    }
    *allow = m_single_sign_on;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    m_single_sign_on = allow;
    return S_OK;
}

// The condition is tested before each wait, so a completion that came inside the engine's call
// returns without blocking. After that it is tested only when a message has been handled, so
// whatever makes it true must come with a message of this thread. Other messages are dispatched
// too, so the program's own handlers can run inside this call.
bool pump_until(const std::function<bool()>& done) {
    MSG message{};
    while (!done()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW has taken the quit message off the queue. Posting it again with the same
        // exit code lets the outer loop see it.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // On -1 the call failed and there is no message to dispatch. Callers cannot tell this from
        // a quit: wait_for turns both into E_ABORT.
        if (got == -1) {
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

EnvironmentResult create_environment(const std::string& data_folder, const std::string& arguments,
                                     const std::string& language) {
    EnvironmentResult result;
    auto folder = wide(data_folder);
    auto wide_arguments = wide(arguments);
    auto wide_language = wide(language);
    if (!folder || !wide_arguments || !wide_language) {
        result.error = "the web engine's profile folder, arguments or language is not valid text";
        return result;
    }
    CreateEnvironment entry = loader_entry(result.error);
    if (entry == nullptr) {
        return result;
    }
    auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
        new EnvironmentOptions(std::move(*wide_arguments), std::move(*wide_language)));

    // The completion may come at once, inside the call, or later as a message.
    auto outcome = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto completed = completion_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, outcome);
    HRESULT error = entry(nullptr, folder->c_str(), options.get(), completed.get());
    // Only an accepted call is waited for. After a refusal no completion need come, and the wait
    // might not end.
    if (SUCCEEDED(error)) {
        error = wait_for(*outcome);
    }
    if (FAILED(error)) {
        result.error = "cannot create the WebView2 environment: " + hresult_text(error);
        return result;
    }
    result.environment = outcome->result;
    return result;
}

EnvironmentResult EnvironmentStore::get(const std::string& data_folder,
                                        const std::string& arguments, const std::string& language) {
    {
        std::lock_guard lock(m_mutex);
        // The folder alone decides a hit. The arguments and language of a later call for the same
        // folder have no effect.
        if (auto found = m_environments.find(data_folder); found != m_environments.end()) {
            return {found->second, {}};
        }
    }
    // Not under the lock: making it pumps the thread's messages, and a task run meanwhile may
    // ask the store too.
    auto made = create_environment(data_folder, arguments, language);
    if (made.environment) {
        std::lock_guard lock(m_mutex);
        // emplace does not replace an entry. If a task run during the wait has stored an
        // environment for this folder, that one is returned and the one made here is released, so
        // both callers share the same environment.
        auto [at, added] = m_environments.emplace(data_folder, made.environment);
        if (!added) {
            return {at->second, {}};
        }
    }
    return made;
}

}  // namespace veltrum::platform::win32
