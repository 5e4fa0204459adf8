// Made-up people for a sample BBS: unique names, cities, aliases. Texts are
// CP437, as the BBS stores them; a few names are longer than the 20
// characters that the lists show.
#ifndef VELMOR_TOOL_SAMPLE_PEOPLE_H_
#define VELMOR_TOOL_SAMPLE_PEOPLE_H_

#include <set>
#include <string>

#include "tool/sample_rng.h"

namespace velmor {

// Hands out names and aliases that it has not handed out before.
class SamplePeople {
 public:
  std::string name(SampleRng& rng);
  std::string alias(SampleRng& rng);
  static std::string city(SampleRng& rng);

 private:
  std::set<std::string> names_;
  std::set<std::string> aliases_;
};

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_PEOPLE_H_
