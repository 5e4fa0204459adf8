/*
 * Draws names, aliases and cities from fixed lists with the caller's random source. Names and
 * aliases go through a set each and are drawn again on a clash, so each clash also uses up random
 * numbers and shifts what the caller draws next. Cities may repeat.
 */
#include "tool/sample_people.h"

#include <iterator>

namespace velmor {
namespace {

// "\x81" is u-umlaut, "\x82" e-acute, "\x87" c-cedilla, "\x94" o-umlaut,
// "\xA4" n-tilde in CP437.
constexpr const char* kFirst[] = {
    "Adam",    "Alice",  "Anders",   "Anna",    "Arthur",  "Beatrix", "Boris",   "Carla",
    "Cedric",  "Chloe",  "Dana",     "Dmitri",  "Edith",   "Elena",   "Emil",    "Fiona",
    "Fran\x87" "ois", "Gareth", "Greta", "Hannah", "Hector", "Ines", "Ivan", "Jasper",
    "J\x81rgen", "Karen", "Kofi",  "Lars",    "Leila",   "Lucas",   "Magnus",  "Maria",
    "Mei",     "Nadia",  "Nils",     "Olga",    "Omar",    "Paula",   "Pedro",   "Quentin",
    "Ren\x82" "e", "Rosa", "Rupert", "Sanjay",  "Sofia",   "Stefan",  "Tamsin",  "Theo",
    "Ulla",    "Victor", "Wanda",    "Walter",  "Xavier",  "Yusuf",   "Zelda",   "Bartholomew",
};

// "\xA1" is i-acute. A literal is split after an escape when the next letter is a hex digit:
// without the split the "a" of "Garc\xA1" "a" would be read as part of the escape.
constexpr const char* kLast[] = {
    "Abbott",   "Baker",     "Bergstr\x94m", "Castillo", "Chen",     "Dubois",  "Eriksen",
    "Fischer",  "Garc\xA1" "a", "Gupta",     "Hall",     "Ishikawa", "Jensen",  "Kowalski",
    "Larsen",   "Lindqvist", "Marsh",       "Moreau",   "Nakamura", "Novak",   "O'Brien",
    "Okafor",   "Petrov",    "Quinn",       "Rossi",    "Sanders",  "Schmidt", "Silva",
    "Tanaka",   "Underwood", "Varga",       "Weber",    "Yamamoto", "Zimmermann",
    "Fitzgerald-Hughes", "Montgomery-Whitfield", "Pe\xA4" "a",
};

constexpr const char* kCities[] = {
    "Springfield, IL", "Portland, OR",    "Austin, TX",     "Halifax, NS",  "Leeds, UK",
    "Brisbane, QLD",   "Toronto, ON",     "Duluth, MN",     "Tucson, AZ",   "Bergen, Norway",
    "M\x81nchen, Germany", "Z\x81rich, Switzerland", "Lyon, France", "Porto, Portugal",
    "Gdansk, Poland", "Wellington, NZ", "Cork, Ireland", "Boise, ID", "Savannah, GA",
    "Reno, NV",        "Akron, OH",       "Fargo, ND",      "Quebec City, QC", "Aberdeen, UK",
    "Tampere, Finland", "Malm\x94, Sweden", "Utrecht, Netherlands", "Ghent, Belgium",
    "Perth, WA",       "Hobart, TAS",
};

constexpr const char* kHandles[] = {
    "Night Owl",  "Byte Rider", "Modem Man",  "Zmodem",    "Phreak",     "Data Witch",
    "Iron Fist",  "Cipher",     "Blue Box",   "Ansi Queen", "Lurker",    "Sysop Jr",
    "Warez Kid",  "Packet",     "Echo",       "Netmail",   "Doorman",    "Pixel",
    "Fido",       "Carrier",    "Baud Boy",   "Handshake", "Checksum",   "Parity",
    "Ghost",      "Dr. Xmodem", "Kilobyte",   "Hayes",     "Dial Tone",  "Ratio King",
    "X",          "Turbo",      "Gopher",     "Archie",    "Veronica",   "Tag Line",
};

// N follows from the array, so a list can grow without other edits; the same seed then picks other
// entries, though.
template <size_t N>
const char* pick(SampleRng& rng, const char* const (&list)[N]) {
  return list[rng.below(static_cast<int>(N))];
}

}  // namespace

// The lists give 56 x 37 = 2072 plain pairs. After 51 clashes an initial goes in at the first
// space, which is the gap between the names as no first name holds one; it starts at Z (51 % 26 =
// 25), as in "Anna Z. Chen". The loop ends only on a new name, so demand must stay below the 27 x
// 2072 possible ones.
std::string SamplePeople::name(SampleRng& rng) {
  for (int tries = 0;; ++tries) {
    std::string n = std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
    // Every pair taken: a middle initial makes a new one.
    if (tries > 50) n.insert(n.find(' '), std::string(" ") + static_cast<char>('A' + tries % 26) + ".");
    if (names_.insert(n).second) return n;
  }
}

// The first 11 draws are used as they are; later ones carry the number of the try, as in "Fido11".
// That number keeps growing, so a free alias turns up even when all 36 handles are taken.
std::string SamplePeople::alias(SampleRng& rng) {
  for (int tries = 0;; ++tries) {
    std::string a = pick(rng, kHandles);
    if (tries > 10) a += std::to_string(tries);
    if (aliases_.insert(a).second) return a;
  }
}

std::string SamplePeople::city(SampleRng& rng) { return pick(rng, kCities); }

}  // namespace velmor
