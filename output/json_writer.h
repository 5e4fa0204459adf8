// A JSON text written in one pass, front to back, for a file too big to be
// built as a tree first (thousands of callers, a run after each call).
// Every string that needs escaping is escaped by the JSON library
// (nlohmann); the writer puts the braces, brackets, commas and keys (plain
// ASCII words) between the values.
#ifndef VELMOR_OUTPUT_JSON_WRITER_H_
#define VELMOR_OUTPUT_JSON_WRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace velmor {

class JsonWriter {
 public:
  // Without a sink the text is kept whole (take()); with one, it is handed
  // to the sink in pieces of some kilobytes as it grows, so that a text of
  // megabytes needs no room of its size.
  using Sink = std::function<bool(std::string_view)>;
  explicit JsonWriter(Sink sink = {}) : sink_(std::move(sink)) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // A member's key; the value follows. Keys are the format's own words.
  void key(std::string_view word);

  void string(std::string_view utf8);
  // A text of the BBS's, turned from CP437 into UTF-8.
  void cp437(std::string_view text);
  void integer(int64_t v);
  // `scaled` in units of 10^-decimals: 125 with 1 is 12.5.
  void fixed(uint64_t scaled, int decimals);
  void number(double v);
  void boolean(bool v);
  void null();

  // A member with its value at once: the same text as key() and the value.
  template <typename Int>
    requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>)
  void member(std::string_view word, Int v) {
    member_integer(word, static_cast<int64_t>(v));
  }
  void member(std::string_view word, bool v);

  // The text, which is then no longer the writer's (without a sink).
  std::string take();
  // Hands the rest of the text to the sink; false when the sink failed on
  // any piece.
  bool finish();

 private:
  void open(char bracket);
  void close(char bracket);
  void member_integer(std::string_view word, int64_t v);
  // Room for `n` more bytes at the end of the text; commit() says how many
  // were written. A value of thousands is a few stores, not a string append.
  char* room(size_t n) { return len_ + n <= limit_ ? buf_.data() + len_ : make_room(n); }
  char* make_room(size_t n);
  void commit(char* end) { len_ = static_cast<size_t>(end - buf_.data()); }
  // The comma that goes before a value, when one does.
  char* separate(char* p);
  // `"word":` after its comma.
  char* put_key(char* p, std::string_view word);
  // A string that needs no escaping, in its quotes.
  void plain_string(std::string_view text);
  void append(std::string_view text);

  void flush();

  static constexpr size_t kMaxDepth = 32;
  static constexpr size_t kPiece = 32 * 1024;
  Sink sink_;
  bool sink_failed_ = false;
  static constexpr size_t kMaxKey = 64;
  std::string buf_;  // the text is its first len_ bytes
  size_t len_ = 0;
  size_t limit_ = 0;  // len_ may grow to this without flushing or growing
  size_t depth_ = 0;
  bool has_members_[kMaxDepth] = {};  // per open container
  bool after_key_ = false;
  nlohmann::json scratch_ = "";  // reused for each string the library escapes
  std::string utf8_;
};

}  // namespace velmor

#endif  // VELMOR_OUTPUT_JSON_WRITER_H_
