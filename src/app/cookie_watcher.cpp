/*
 * Turns successive full listings of a browser's cookies into arrived and removed calls on a sink.
 * Each reread takes a number, and its answer is compared with the last list taken, then replaces
 * it. The list and the counters sit in a shared State that a pending callback holds only weakly,
 * so an answer outliving the watcher finds nothing and returns.
 */
#include "app/cookie_watcher.h"

#include <map>
#include <tuple>
#include <utility>

namespace lanshan::app {
namespace {

using CookieKey = std::tuple<Text, Text, Text>;  // domain in small letters, path, name

CookieKey keyOf(const BrowserCookie& cookie) {
  Text domain = cookie.domain;
  for (char& c : domain) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return {domain, cookie.path, cookie.name};
}

// Called for two cookies with equal keys, so path and name need no check; the domain is compared
// as written, and a change of letter case alone counts as a change.
bool sameCookie(const BrowserCookie& a, const BrowserCookie& b) {
  return a.value == b.value && a.expires == b.expires && a.secure == b.secure && a.httpOnly == b.httpOnly &&
         a.domain == b.domain;
}

// The list keyed, the last of equal keys kept, in the order first seen.
std::vector<std::pair<CookieKey, BrowserCookie>> keyed(const std::vector<BrowserCookie>& cookies) {
  std::vector<std::pair<CookieKey, BrowserCookie>> out;
  std::map<CookieKey, std::size_t> at;
  for (const BrowserCookie& cookie : cookies) {
    CookieKey key = keyOf(cookie);
    if (const auto found = at.find(key); found != at.end()) {
      out[found->second].second = cookie;
      continue;
    }
    // An index stays right while the vector grows; a pointer to the entry would not.
    at.emplace(key, out.size());
    out.emplace_back(std::move(key), cookie);
  }
  return out;
}

}  // namespace

CookieChanges cookieDifference(const std::vector<BrowserCookie>& before, const std::vector<BrowserCookie>& now) {
  CookieChanges changes;
  const auto old = keyed(before);
  const auto current = keyed(now);
  std::map<CookieKey, const BrowserCookie*> oldByKey;
  for (const auto& [key, cookie] : old) oldByKey.emplace(key, &cookie);
  std::map<CookieKey, bool> stillThere;
  for (const auto& [key, cookie] : current) {
    stillThere.emplace(key, true);
    const auto found = oldByKey.find(key);
    if (found == oldByKey.end() || !sameCookie(*found->second, cookie)) changes.arrived.push_back(cookie);
  }
  for (const auto& [key, cookie] : old) {
    if (stillThere.find(key) == stillThere.end()) changes.removed.push_back(cookie);
  }
  return changes;
}

struct CookieWatcher::State {
  explicit State(CookieSink& s) : sink(s) {}
  CookieSink& sink;
  std::vector<BrowserCookie> last;
  unsigned long long asked = 0;  // readings asked for
  unsigned long long taken = 0;  // the latest reading whose answer was taken
};

CookieWatcher::CookieWatcher(CookieSource& source, CookieSink& sink)
    : source_(source), state_(std::make_shared<State>(sink)) {}

CookieWatcher::~CookieWatcher() = default;

void CookieWatcher::reread(std::function<void(const CookieChanges&)> reported) {
  const unsigned long long reading = ++state_->asked;
  std::weak_ptr<State> weak = state_;
  source_.readCookies([weak, reading, reported = std::move(reported)](std::vector<BrowserCookie> listed) {
    // Holding the State here keeps it alive to the end of the answer, even if a callback destroys
    // the watcher.
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    CookieChanges changes;
    // With readings 1 and 2 asked for, answer 2 sets taken to 2; answer 1 then fails 1 > 2 and
    // leaves the list alone.
    if (reading <= state->taken) {
      changes.stale = true;
    } else {
      state->taken = reading;
      if (listed.size() > kMostCookies) {
        // Counted before the cut: 3305 listed gives 5. A cookie cut here that was in the last list
        // is reported as removed.
        changes.leftOut = listed.size() - kMostCookies;
        listed.resize(kMostCookies);
      }
      CookieChanges found = cookieDifference(state->last, listed);
      changes.arrived = std::move(found.arrived);
      changes.removed = std::move(found.removed);
      // Stored before the sink is called, so a reread started from there compares with this list.
      state->last = std::move(listed);
      for (const BrowserCookie& cookie : changes.removed) state->sink.cookieRemoved(cookie);
      for (const BrowserCookie& cookie : changes.arrived) state->sink.cookieArrived(cookie);
    }
    if (reported) reported(changes);
  });
}

}  // namespace lanshan::app
