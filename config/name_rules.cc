/*
 * Each decision starts from a view marked left out and runs the same checks in a fixed order: new
 * user, no-list rules, mask rules, then shown. Returning early therefore leaves the user out. The
 * callers reports and the last-n file read the call flags and call rules, the top lists their own
 * rep set.
 */
#include "config/name_rules.h"

#include <cctype>

namespace velmor {
namespace {

std::string_view shown_name(bool use_alias, const UserFacts& user) {
  std::string_view alias = cut_name(user.alias);
  // A one-character alias falls back to the real name.
  if (use_alias && alias.size() >= 2) return alias;
  return cut_name(user.name);
}

}  // namespace

std::string_view cut_name(std::string_view text) { return text.substr(0, 20); }

bool keys_match(const PrivRule& rule, uint32_t keys) { return (keys & rule.keys) == rule.keys; }

// kPrivNone switches off the level test in both directions, so such a rule is decided by its keys
// alone, and with keys 0 it matches everyone.
bool matches_at_or_above(const PrivRule& rule, const UserFacts& user) {
  return keys_match(rule, user.keys) && (rule.level == kPrivNone || user.priv >= rule.level);
}

bool matches_below(const PrivRule& rule, const UserFacts& user) {
  return keys_match(rule, user.keys) && (rule.level == kPrivNone || user.priv < rule.level);
}

bool real_name_rule_on(const PrivRule& rule) {
  return rule.level > kPrivNone && rule.level != kPrivHidden;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

CallerView callers_decision(const Settings& s, const UserFacts& user) {
  CallerView v;
  v.name = shown_name(s.call(kUseAlias), user);
  v.city = user.city;
  v.name_colour = s.attr(colour::callname);
  v.city_colour = s.attr(colour::callcity);

  // new_user is set even when the caller is then left out. The new-user name and colour set here
  // are provisional, as the mask step below overwrites both.
  if (matches_below(s.callprivilnewb, user) || user.calls == 1) {
    v.new_user = true;
    if (!s.call(kListNewUsers)) return v;
    if (s.misc(kCallMaskNewUsers)) v.name = text_of(s.newusermask);
    v.name_colour = s.attr(colour::callnewuser);
  }

  if (matches_at_or_above(s.callprivilnolista, user) || matches_below(s.callprivilnolistb, user))
    return v;
  bool masked = matches_at_or_above(s.callprivilmaskeda, user) ||
                matches_below(s.callprivilmaskedb, user) ||
                (matches_at_or_above(s.callprivilhidden, user) && user.hidden &&
                 s.call(kUseHiddenNames));
  if (!masked) {
    v.listing = Listing::kShown;
    return v;
  }
  // Without the name mask, a user who falls under a mask rule is left out rather than shown by
  // name.
  if (!s.call(kUseNameMask)) return v;
  v.listing = Listing::kMasked;
  v.name = text_of(s.namemask);
  v.name_colour = s.attr(colour::callhiddenname);
  if (s.misc(kCityHide)) {
    v.city = text_of(s.citymask);
    v.city_colour = s.attr(colour::callhiddencity);
  }
  return v;
}

bool last_n_decision(const Settings& s, const UserFacts& user) {
  if (user.calls == 1 && !s.call(kListNewUsers)) return false;
  if (matches_at_or_above(s.callprivilnolista, user) || matches_below(s.callprivilnolistb, user))
    return false;
  // Agrees with the callers decision for masked users: listed only when a name mask can stand in
  // for the name.
  if (matches_at_or_above(s.callprivilmaskeda, user) || matches_below(s.callprivilmaskedb, user))
    return s.call(kUseNameMask);
  if (matches_at_or_above(s.callprivilhidden, user) && user.hidden && s.call(kUseHiddenNames))
    return s.call(kUseNameMask);
  return true;
}

TopView top_decision(const Settings& s, const UserFacts& user) {
  TopView v;
  v.name = shown_name(s.rep(kUseAlias), user);
  if (user.calls == 1 && !s.rep(kListNewUsers)) return v;
  if (matches_at_or_above(s.repprivilnolista, user) || matches_below(s.repprivilnolistb, user))
    return v;
  bool masked = matches_at_or_above(s.repprivilmaskeda, user) ||
                matches_below(s.repprivilmaskedb, user) ||
                (matches_at_or_above(s.repprivilhidden, user) && user.hidden &&
                 s.rep(kUseHiddenNames));
  if (!masked) {
    v.listing = Listing::kShown;
    return v;
  }
  if (!s.rep(kUseNameMask)) return v;
  v.listing = Listing::kMasked;
  v.name = text_of(s.namemask);
  return v;
}

}  // namespace velmor
