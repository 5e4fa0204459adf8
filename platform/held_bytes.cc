/*
 * Gathers small pieces of output in one string; only a call to add() checks size and age, so a
 * remainder waits until take() is called.
 */
#include "platform/held_bytes.h"

#include <utility>

namespace velmor {
namespace {

constexpr size_t kHeldSize = 16384;
constexpr auto kHeldTime = std::chrono::milliseconds(100);

}  // namespace

bool HeldBytes::add(std::string_view bytes) {
  bytes_.append(bytes);
  return bytes_.size() >= kHeldSize || std::chrono::steady_clock::now() - last_taken_ >= kHeldTime;
}

std::string HeldBytes::take() {
  last_taken_ = std::chrono::steady_clock::now();
  return std::exchange(bytes_, std::string());
}

}  // namespace velmor
