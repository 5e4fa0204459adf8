/*
 * Checks the three listing decisions through tables of cases, and the small matching helpers
 * directly. Each case starts from settings whose rules match nobody, switches on only the flags
 * and rules it is about, and builds a user record to run through the decision. Callers cases also
 * run the last-n decision on the same settings and user, so the places where the two differ stand
 * side by side.
 */
#include "config/name_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/caller_fixture.h"

namespace velmor {
namespace {

using test::UserSpec;

// A default PrivRule has level 0 and no keys, which as an at-or-above rule matches every user of
// level 0 or more. These levels lie far outside the named range of -2 to 11, so the rules stay
// silent until a case replaces them.
constexpr PrivRule kNeverAtOrAbove{100, 0};
constexpr PrivRule kNeverBelow{-100, 0};
constexpr PrivRule kEveryone{kPrivNone, 0};

// Rules that match nobody, distinct colours, recognisable masks.
Settings base_settings() {
  // The colours differ from one another so that a view carrying the wrong one fails its case. All
  // flags start cleared: no alias, no masks, new users not listed.
  Settings s;
  s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = kNeverAtOrAbove;
  s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = kNeverBelow;
  s.repprivilnolista = s.repprivilmaskeda = s.repprivilhidden = kNeverAtOrAbove;
  s.repprivilnolistb = s.repprivilmaskedb = kNeverBelow;
  s.colours[colour::callname] = 1;
  s.colours[colour::callcity] = 2;
  s.colours[colour::callnewuser] = 3;
  s.colours[colour::callhiddenname] = 4;
  s.colours[colour::callhiddencity] = 5;
  set_text(s.namemask, "*Masked*");
  set_text(s.citymask, "*City*");
  set_text(s.newusermask, "*New*");
  return s;
}

// One row gives the expected outcome of both decisions. Name, city and colours are compared only
// when the listing is not left out, so in left-out rows they are there for the reader.
struct CallersCase {
  const char* what;
  std::function<void(Settings&)> rules;
  UserSpec user;
  Listing listing;
  std::string name, city;
  int name_colour, city_colour;
  bool last_n;
};

UserSpec user_with(std::function<void(UserSpec&)> change) {
  UserSpec u;
  u.name = "Ann Smith";
  u.city = "Springfield";
  change(u);
  return u;
}

TEST(NameRulesTest, CallersAndLastNDecisions) {
  const auto none = [](Settings&) {};
  const auto plain = user_with([](UserSpec&) {});
  const auto aliased = user_with([](UserSpec& u) { u.alias = "Zed"; });
  const auto first_call = user_with([](UserSpec& u) { u.calls = 1; });
  // Level 5 is chosen to sit on the edge of the hidden rule: the cases below set that rule to 5,
  // which matches, and to 6, which does not.
  const auto hider = user_with([](UserSpec& u) { u.userflags = kHideFlag; u.priv = 5; });
  const auto keyed = user_with([](UserSpec& u) { u.keys = 0x401; });  // keys 1 and C
  const auto twit = user_with([](UserSpec& u) { u.priv = kPrivTwit; });
  const std::vector<CallersCase> cases = {
      {"plain user", none, plain, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
      {"alias used", [](Settings& s) { s.callflags |= kUseAlias; }, aliased, Listing::kShown,
       "Zed", "Springfield", 1, 2, true},
      {"alias off", none, aliased, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
      {"one-character alias ignored", [](Settings& s) { s.callflags |= kUseAlias; },
       user_with([](UserSpec& u) { u.alias = "Z"; }), Listing::kShown, "Ann Smith",
       "Springfield", 1, 2, true},
      {"long name cut to 20", none,
       user_with([](UserSpec& u) { u.name = "Abcdefghijklmnopqrstuvwxy"; }), Listing::kShown,
       "Abcdefghijklmnopqrst", "Springfield", 1, 2, true},
      {"new user not listed", none, first_call, Listing::kLeftOut, "Ann Smith", "Springfield",
       1, 2, false},
      {"new user listed under the new-user mask",
       [](Settings& s) {
         // Both flags are needed: kListNewUsers lets the caller past the early return, and only
         // then does kCallMaskNewUsers replace the name. Colour 3 comes with listing a new user,
         // masked or not, as the next case shows.
         s.callflags |= kListNewUsers;
         s.miscflags |= kCallMaskNewUsers;
       },
       first_call, Listing::kShown, "*New*", "Springfield", 3, 2, true},
      {"new user listed by name",
       [](Settings& s) { s.callflags |= kListNewUsers; }, first_call, Listing::kShown,
       "Ann Smith", "Springfield", 3, 2, true},
      // The new-user rule counts in the reports only; the last-n list takes
      // calls == 1 alone.
      {"new by privilege rule", [](Settings& s) { s.callprivilnewb = {3, 0}; }, plain,
       Listing::kLeftOut, "Ann Smith", "Springfield", 1, 2, true},
      {"new user also masked: the name mask wins",
       [](Settings& s) {
         // Pins the order of the steps: the name first becomes "*New*" in colour 3, then the mask
         // rule overwrites it with "*Masked*" in colour 4. The city stays, since kCityHide is off.
         s.callflags |= kListNewUsers | kUseNameMask;
         s.miscflags |= kCallMaskNewUsers;
         s.callprivilmaskeda = kEveryone;
       },
       first_call, Listing::kMasked, "*Masked*", "Springfield", 4, 2, true},
      {"level -3 without keys leaves everybody out",
       [](Settings& s) { s.callprivilnolista = kEveryone; }, twit, Listing::kLeftOut,
       "Ann Smith", "Springfield", 1, 2, false},
      {"twit is below disgrace (signed)", [](Settings& s) { s.callprivilnolistb = {0, 0}; },
       twit, Listing::kLeftOut, "Ann Smith", "Springfield", 1, 2, false},
      {"normal is not below disgrace", [](Settings& s) { s.callprivilnolistb = {0, 0}; },
       plain, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
      {"masked at or above",
       [](Settings& s) {
         // This rule at level 2 and the below rule at level 3 further down both have to match the
         // plain user, so these cases depend on the fixture giving a default level of exactly 2.
         s.callflags |= kUseNameMask;
         s.callprivilmaskeda = {2, 0};
       },
       plain, Listing::kMasked, "*Masked*", "Springfield", 4, 2, true},
      {"masked with the city hidden",
       [](Settings& s) {
         // kCityHide acts only on a masked caller, and changes the city text and its colour
         // together.
         s.callflags |= kUseNameMask;
         s.miscflags |= kCityHide;
         s.callprivilmaskeda = {2, 0};
       },
       plain, Listing::kMasked, "*Masked*", "*City*", 4, 5, true},
      {"masked below without the name mask: left out",
       [](Settings& s) { s.callprivilmaskedb = {3, 0}; }, plain, Listing::kLeftOut,
       "Ann Smith", "Springfield", 1, 2, false},
      {"hidden user masked",
       [](Settings& s) {
         // Three things must agree before a user is hidden: the rule matches (5 >= 5), the record
         // carries the hide flag, and kUseHiddenNames is on. The two cases that follow each take
         // one of them away.
         s.callflags |= kUseHiddenNames | kUseNameMask;
         s.callprivilhidden = {5, 0};
       },
       hider, Listing::kMasked, "*Masked*", "Springfield", 4, 2, true},
      {"hide flag without the hidden privilege: shown",
       [](Settings& s) {
         s.callflags |= kUseHiddenNames | kUseNameMask;
         s.callprivilhidden = {6, 0};
       },
       hider, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
      {"hidden names off: shown",
       [](Settings& s) {
         s.callflags |= kUseNameMask;
         s.callprivilhidden = {5, 0};
       },
       hider, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
      {"hidden user without the name mask: left out",
       [](Settings& s) {
         // A hidden user is treated as a masked one, so with no name mask to show, both decisions
         // drop the caller.
         s.callflags |= kUseHiddenNames;
         s.callprivilhidden = {5, 0};
       },
       hider, Listing::kLeftOut, "Ann Smith", "Springfield", 1, 2, false},
      {"key C among keys 1 and C",
       [](Settings& s) {
         // With level kPrivNone the keys alone decide: 0x401 & 0x400 gives 0x400, the whole rule.
         s.callflags |= kUseNameMask;
         s.callprivilmaskeda = {kPrivNone, 0x400};
       },
       keyed, Listing::kMasked, "*Masked*", "Springfield", 4, 2, true},
      {"keys 1C2 not all held",
       [](Settings& s) {
         // Here 0x401 & 0x403 gives 0x401, not 0x403: one required key is missing, so the rule
         // does not match and the caller is shown by name.
         s.callflags |= kUseNameMask;
         s.callprivilmaskeda = {kPrivNone, 0x403};
       },
       keyed, Listing::kShown, "Ann Smith", "Springfield", 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings are built afresh for every row, so no flag or rule carries over from the case
    // before.
    Settings s = base_settings();
    c.rules(s);
    // The record and the settings must both outlive the view, whose name and city point into one
    // or the other.
    MaxUser user = test::make_user(c.user);
    CallerView v = callers_decision(s, user_facts(user));
    EXPECT_EQ(v.listing, c.listing);
    if (c.listing != Listing::kLeftOut) {
      EXPECT_EQ(v.name, c.name);
      EXPECT_EQ(v.city, c.city);
      EXPECT_EQ(v.name_colour, c.name_colour);
      EXPECT_EQ(v.city_colour, c.city_colour);
    }
    EXPECT_EQ(last_n_decision(s, user_facts(user)), c.last_n);
  }
}

// Top views carry no city or colours, so only the listing and the name are expected.
struct TopCase {
  const char* what;
  std::function<void(Settings&)> rules;
  UserSpec user;
  Listing listing;
  std::string name;
};

TEST(NameRulesTest, TopDecision) {
  const auto none = [](Settings&) {};
  const auto plain = user_with([](UserSpec&) {});
  const auto hider = user_with([](UserSpec& u) { u.userflags = kHideFlag; });
  const std::vector<TopCase> cases = {
      {"plain user", none, plain, Listing::kShown, "Ann Smith"},
      {"alias used", [](Settings& s) { s.repflags |= kUseAlias; },
       user_with([](UserSpec& u) { u.alias = "Zed"; }), Listing::kShown, "Zed"},
      {"call flags do not steer the top lists", [](Settings& s) { s.callflags |= kUseAlias; },
       user_with([](UserSpec& u) { u.alias = "Zed"; }), Listing::kShown, "Ann Smith"},
      {"new user left out", none, user_with([](UserSpec& u) { u.calls = 1; }),
       Listing::kLeftOut, ""},
      {"new user listed", [](Settings& s) { s.repflags |= kListNewUsers; },
       user_with([](UserSpec& u) { u.calls = 1; }), Listing::kShown, "Ann Smith"},
      {"left out at or above", [](Settings& s) { s.repprivilnolista = {2, 0}; }, plain,
       Listing::kLeftOut, ""},
      {"left out below", [](Settings& s) { s.repprivilnolistb = {3, 0}; }, plain,
       Listing::kLeftOut, ""},
      {"masked",
       [](Settings& s) {
         s.repflags |= kUseNameMask;
         s.repprivilmaskedb = {3, 0};
       },
       plain, Listing::kMasked, "*Masked*"},
      {"masked without the name mask", [](Settings& s) { s.repprivilmaskeda = {2, 0}; }, plain,
       Listing::kLeftOut, ""},
      {"hidden",
       [](Settings& s) {
         // The rule itself matches everyone here, so it is the hide flag in the record, together
         // with kUseHiddenNames, that gets the user masked.
         s.repflags |= kUseNameMask | kUseHiddenNames;
         s.repprivilhidden = {kPrivNone, 0};
       },
       hider, Listing::kMasked, "*Masked*"},
      {"call rules do not steer the top lists",
       [](Settings& s) { s.callprivilnolista = kEveryone; }, plain, Listing::kShown,
       "Ann Smith"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = base_settings();
    c.rules(s);
    MaxUser user = test::make_user(c.user);  // the view points into it
    TopView v = top_decision(s, user_facts(user));
    EXPECT_EQ(v.listing, c.listing);
    if (c.listing != Listing::kLeftOut) {
      EXPECT_EQ(v.name, c.name);
    }
  }
}

// The lowest named level, -2, still counts as a real level, while kPrivNone stays off even with
// keys set. The letter check covers the offset of 2 into the table: level 10 reads index 12, 'S'.
TEST(NameRulesTest, RealNameRuleAndNameComparison) {
  EXPECT_TRUE(real_name_rule_on({kPrivSysop, 0}));
  EXPECT_TRUE(real_name_rule_on({kPrivTwit, 0}));
  EXPECT_FALSE(real_name_rule_on({kPrivHidden, 0}));
  EXPECT_FALSE(real_name_rule_on({kPrivNone, 0x400}));
  EXPECT_EQ(priv_letter(kPrivSysop), 'S');

  EXPECT_TRUE(same_name("ann SMITH", "Ann Smith"));
  // Names of different length are unequal at once, so a name that is only the start of another
  // does not match.
  EXPECT_FALSE(same_name("Ann Smith", "Ann Smit"));
  EXPECT_FALSE(same_name("Zed", "Ann Smith"));
}

// Only the rule's keys are looked at, not its level 0. A rule without keys matches even a user who
// holds none.
TEST(NameRulesTest, KeysMatch) {
  EXPECT_TRUE(keys_match({0, 0}, 0));
  EXPECT_TRUE(keys_match({0, 0x400}, 0x401));
  EXPECT_FALSE(keys_match({0, 0x403}, 0x401));
}

}  // namespace
}  // namespace velmor
