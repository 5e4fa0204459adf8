// Who is listed, masked or left out, and under which name: the callers
// decision (callers reports), the last-n decision (the last callers file) and
// the top decision (top user lists), over the privilege rules of the
// settings.
#ifndef VELMOR_CONFIG_NAME_RULES_H_
#define VELMOR_CONFIG_NAME_RULES_H_

#include <cstdint>
#include <string_view>

#include "config/settings.h"

namespace velmor {

enum class Listing { kLeftOut, kMasked, kShown };

// What the rules look at of a user, as a user or caller record holds it
// (formats/max_user.h gives it for a record). The texts are views into the
// record and are whole: the rules cut them.
struct UserFacts {
  std::string_view name;
  std::string_view alias;
  std::string_view city;
  uint16_t calls = 0;  // 1: a new user
  bool hidden = false;  // the user asked to be hidden from lists
  int16_t priv = 0;
  uint32_t keys = 0;
};

// The first 20 characters of a name or alias, as every list shows them.
std::string_view cut_name(std::string_view text);

// Every key of the rule is among the user's keys.
bool keys_match(const PrivRule& rule, uint32_t keys);
bool matches_at_or_above(const PrivRule& rule, const UserFacts& user);
bool matches_below(const PrivRule& rule, const UserFacts& user);

// A real-name rule is on when it names a level other than hidden.
bool real_name_rule_on(const PrivRule& rule);
// Compares two names without regard to case.
bool same_name(std::string_view a, std::string_view b);

struct CallerView {
  Listing listing = Listing::kLeftOut;
  bool new_user = false;
  std::string_view name;  // into the record or the settings
  std::string_view city;
  uint8_t name_colour = 0;
  uint8_t city_colour = 0;
};
CallerView callers_decision(const Settings& s, const UserFacts& user);

// True when a caller taken in goes into the last callers file.
bool last_n_decision(const Settings& s, const UserFacts& user);

struct TopView {
  Listing listing = Listing::kLeftOut;
  std::string_view name;  // candidate name, or the name mask when masked
};
TopView top_decision(const Settings& s, const UserFacts& user);

}  // namespace velmor

#endif  // VELMOR_CONFIG_NAME_RULES_H_
