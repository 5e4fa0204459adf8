// Privilege levels by the words of the control file and by the letters that
// the BBS reads in a display file's privilege tests.
#ifndef VELMOR_VIEW_PRIV_NAMES_H_
#define VELMOR_VIEW_PRIV_NAMES_H_

#include <optional>
#include <string_view>

namespace velmor {

// Level of a privilege word ("twit" -2 .. "hidden" 11), any case.
std::optional<int> priv_of_word(std::string_view word);

// Level of a privilege letter, any case. "H" stands for a1, a2 and hidden in
// the letter table, but the BBS knows only Hidden by it, so it reads as 11.
std::optional<int> priv_of_letter(char letter);

// The words in level order, blank-separated, for messages.
std::string_view priv_words();

}  // namespace velmor

#endif  // VELMOR_VIEW_PRIV_NAMES_H_
