// The browser's side of the platform (WebAssembly build only): the main loop handed to
// the browser, device motion as tilt, the phone case, the store's folder kept in the
// browser's IndexedDB, and addresses opened in a new tab.
#pragma once
#ifdef __EMSCRIPTEN__

#include <functional>
#include <string>

namespace eng {

class Input;
class PlatformCalls;

namespace web {

// The log on the browser console; addresses open with window.open.
PlatformCalls& BrowserPlatform();

// Listens to the device's motion (call once the window exists).
void StartMotion();
// Feeds the latest motion to `input` as tilt, and the platform name: a touch screen whose
// motion sensor reports is the phone case, where the game steers by tilt.
void FeedInput(Input& input, const std::string& browserPlatform);

// Copies the store's folder to IndexedDB soon (after the frame); calls coalesce.
void RequestStoreSync();

// Hands `frame` to the browser, called once per animation frame until it returns false.
// Never returns: the caller's stack stays alive while the loop runs.
[[noreturn]] void RunMainLoop(std::function<bool()> frame);

}  // namespace web
}  // namespace eng

#endif  // __EMSCRIPTEN__
