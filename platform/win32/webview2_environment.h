#pragma once

// The WebView2 environment: Microsoft's loader, the options the environment is made with, and
// the store that gives every web view of one profile folder the same environment.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/com_callback.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace veltrum::platform::win32 {

// The environment's options, a COM object of the engine's options interface: the browser
// arguments, the language and the runtime version the SDK was made for. Single sign-on with
// the system's account is off; extensions stay off (the engine's default).
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    EnvironmentOptions(std::wstring arguments, std::wstring language);

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    std::wstring m_arguments;
    std::wstring m_language;
    std::wstring m_target_version;
    BOOL m_single_sign_on = FALSE;
};

// Copies `text` into memory of CoTaskMemAlloc, as the engine's getters hand texts out.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);

// Pumps the thread's messages until `done` holds, for the engine's completions, which arrive as
// messages. False when the quit message came first; it is posted again for the event loop.
bool pump_until(const std::function<bool()>& done);

// What an engine call that completes later yields. The caller and the handler share it: the
// handler may run after the caller stopped waiting.
template <typename Result>
struct Completion {
    std::optional<HRESULT> error;
    ComPtr<Result> result;
};

// The handler object of `Handler` (IID `iid`) that fills `into` when the engine calls it.
template <typename Handler, typename Result>
ComPtr<Handler> completion_handler(const IID& iid,
                                   const std::shared_ptr<Completion<Result>>& into) {
    return callback<Handler>(iid, [into](HRESULT error, Result* result) {
        into->error = error;
        if (SUCCEEDED(error) && result != nullptr) {
            into->result = ComPtr<Result>(result);
        }
        return S_OK;
    });
}

// Waits for `completion`: S_OK with its result, the engine's error, E_UNEXPECTED for a success
// without a result, or E_ABORT when the quit message came first.
template <typename Result>
HRESULT wait_for(const Completion<Result>& completion) {
    if (!pump_until([&completion] { return completion.error.has_value(); })) {
        return E_ABORT;
    }
    if (FAILED(*completion.error)) {
        return *completion.error;
    }
    return completion.result ? S_OK : E_UNEXPECTED;
}

struct EnvironmentResult {
    ComPtr<ICoreWebView2Environment> environment;
    std::string error;  // set when environment is null
};

// Creates an environment through WebView2Loader.dll, which ships beside the program: the
// installed runtime (no fixed browser folder; the loader honours
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER), the profile in `data_folder`, the given browser
// arguments and language. Waits until the engine has answered.
EnvironmentResult create_environment(const std::string& data_folder, const std::string& arguments,
                                     const std::string& language);

// One environment per profile folder, made by the first web view that uses the folder and
// reused by the later ones. Main thread; the lock keeps a lookup and its insert together.
class EnvironmentStore {
public:
    EnvironmentResult get(const std::string& data_folder, const std::string& arguments,
                          const std::string& language);

private:
    std::mutex m_mutex;
    std::map<std::string, ComPtr<ICoreWebView2Environment>> m_environments;
};

}  // namespace veltrum::platform::win32
