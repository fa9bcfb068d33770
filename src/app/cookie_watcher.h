#pragma once
// For a browser engine whose cookie store does not report its changes but
// can only list what it holds (WebView2's GetCookies is of that kind): the
// login window asks for the whole list after each page load and once more
// as it closes, and CookieWatcher hands the difference from the previous
// list to the CookieSink: cookies that are new or changed as arrived, those
// no longer listed as removed. Cookies are told apart by domain (letter
// case aside), path and name, as browsers do.
//
// Window thread: the source answers there, at once or later. An answer
// that comes after a later one has been taken is dropped, and an answer
// that comes after the watcher is gone is ignored. A list is bounded:
// cookies past kMostCookies are left out of it.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "app/cookie_bridge.h"

namespace lanshan::app {

// About the most a browser keeps for one profile.
inline constexpr std::size_t kMostCookies = 3300;

class CookieSource {
 public:
  virtual ~CookieSource() = default;
  // Calls `listed` once with every cookie the engine holds now.
  virtual void readCookies(std::function<void(std::vector<BrowserCookie>)> listed) = 0;
};

struct CookieChanges {
  std::vector<BrowserCookie> arrived;
  std::vector<BrowserCookie> removed;
  bool stale = false;       // a later list was taken first: nothing was reported
  std::size_t leftOut = 0;  // cookies past kMostCookies
};

class CookieWatcher {
 public:
  CookieWatcher(CookieSource& source, CookieSink& sink);
  ~CookieWatcher();
  CookieWatcher(const CookieWatcher&) = delete;
  CookieWatcher& operator=(const CookieWatcher&) = delete;

  // Reads the list again (after a page load, on close); the sink hears the
  // difference, then `reported` (if any) the changes it was told.
  void reread(std::function<void(const CookieChanges&)> reported = {});

 private:
  struct State;
  CookieSource& source_;
  std::shared_ptr<State> state_;
};

// The difference between two lists (no sink, no state): what `now` adds or
// changes, and what of `before` it no longer holds. Within one list the
// last of two cookies with the same domain, path and name counts.
CookieChanges cookieDifference(const std::vector<BrowserCookie>& before, const std::vector<BrowserCookie>& now);

}  // namespace lanshan::app
