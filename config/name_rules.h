// Who is listed, masked or left out, and under which name: the callers
// decision (callers reports), the last-n decision (the last callers file) and
// the top decision (top user lists), over the privilege rules of the
// settings.
#ifndef VELMOR_CONFIG_NAME_RULES_H_
#define VELMOR_CONFIG_NAME_RULES_H_

#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "reports/max_user.h"

namespace velmor {

enum class Listing { kLeftOut, kMasked, kShown };

// Every key of the rule is among the user's keys.
bool keys_match(const PrivRule& rule, uint32_t keys);
bool matches_at_or_above(const PrivRule& rule, const MaxUser& user);
bool matches_below(const PrivRule& rule, const MaxUser& user);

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
CallerView callers_decision(const Settings& s, const MaxUser& user);

// True when a caller taken in goes into the last callers file.
bool last_n_decision(const Settings& s, const MaxUser& user);

struct TopView {
  Listing listing = Listing::kLeftOut;
  std::string_view name;  // candidate name, or the name mask when masked
};
TopView top_decision(const Settings& s, const MaxUser& user);

}  // namespace velmor

#endif  // VELMOR_CONFIG_NAME_RULES_H_
