/*
 * Finds privilege levels by a linear search through two fixed tables, one of words and one of
 * letters. Input is matched in either case, and text that matches no entry gives nullopt.
 */
#include "view/priv_names.h"

#include <cctype>

namespace velmor {
namespace {

struct PrivName {
  const char* word;
  int level;
};

constexpr PrivName kPrivNames[] = {
    {"twit", -2},  {"a1", -1},    {"disgrace", 0},  {"limited", 1}, {"normal", 2},
    {"worthy", 3}, {"privil", 4}, {"favored", 5},   {"extra", 6},   {"clerk", 7},
    {"asstsysop", 8}, {"a2", 9},  {"sysop", 10},    {"hidden", 11},
};

// The letters the BBS knows, one per level; a1 and a2 have none of their own.
constexpr struct {
  char letter;
  int level;
} kPrivLetterLevels[] = {
    {'T', -2}, {'D', 0}, {'L', 1}, {'N', 2},  {'W', 3},  {'P', 4},
    {'F', 5},  {'E', 6}, {'C', 7}, {'A', 8},  {'S', 10}, {'H', 11},
};

// Only `a` is folded, so `b` must already be lower case, as the words in kPrivNames are. The cast
// is needed because tolower is undefined for negative char values.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<int> priv_of_word(std::string_view word) {
  for (const PrivName& p : kPrivNames) {
    if (same_word(word, p.word)) return p.level;
  }
  return std::nullopt;
}

std::optional<int> priv_of_letter(char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& p : kPrivLetterLevels) {
    if (p.letter == upper) return p.level;
  }
  return std::nullopt;
}

// Written out by hand, so it must be kept in step with kPrivNames.
std::string_view priv_words() {
  return "twit a1 disgrace limited normal worthy privil favored extra clerk asstsysop a2 "
         "sysop hidden";
}

}  // namespace velmor
