#include "platform/content_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmor {
namespace {

uint64_t hash_of(const std::string& s) {
  return content_hash(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A changed byte anywhere, a byte more or less, and zeros added at the end
// each give another hash: what a file damaged, cut short or grown shows.
TEST(ContentHashTest, EveryChangeOfAFileShows) {
  std::string base(8827, '\0');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i * 7);
  std::set<uint64_t> seen = {hash_of(base)};
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{4000}, base.size() - 1}) {
    std::string changed = base;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_TRUE(seen.insert(hash_of(changed)).second) << at;
  }
  EXPECT_TRUE(seen.insert(hash_of(base.substr(0, base.size() - 1))).second);
  EXPECT_TRUE(seen.insert(hash_of(base + std::string(1, '\0'))).second);
  EXPECT_TRUE(seen.insert(hash_of(base + std::string(8, '\0'))).second);
  EXPECT_TRUE(seen.insert(hash_of("")).second);
  EXPECT_EQ(hash_of(std::string(base)), hash_of(base));  // the same bytes, the same hash
}

}  // namespace
}  // namespace velmor
