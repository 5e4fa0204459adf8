#include "output/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/cp437.h"

namespace velmor {
namespace {

// A text that stands in a JSON string as it is: printable ASCII without
// quotes or backslashes, as nearly every name and every moment is.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (size_t byte = 0x20; byte < 0x7F; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

bool plain_ascii(std::string_view text) {
  for (char c : text)
    if (!kPlain[static_cast<uint8_t>(c)]) return false;
  return true;
}

}  // namespace

char* JsonWriter::make_room(size_t n) {
  if (sink_ && len_ + n > kPiece) flush();
  if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + kPiece));
  // With a sink the text is flushed at a piece; a single longer value
  // (a long name) comes here again and goes out whole.
  limit_ = sink_ ? std::max(kPiece, len_ + n) : buf_.size();
  limit_ = std::min(limit_, buf_.size());
  return buf_.data() + len_;
}

void JsonWriter::flush() {
  if (len_ > 0 && !sink_failed_ && !sink_(std::string_view(buf_.data(), len_)))
    sink_failed_ = true;
  len_ = 0;
}

bool JsonWriter::finish() {
  if (sink_) flush();
  return !sink_failed_;
}

char* JsonWriter::separate(char* p) {
  if (after_key_) {
    after_key_ = false;
    return p;
  }
  // The format nests a few levels; deeper ones would only share a level's
  // comma rule, never write past it.
  if (depth_ > 0 && depth_ <= kMaxDepth) {
    if (has_members_[depth_ - 1]) *p++ = ',';
    has_members_[depth_ - 1] = true;
  }
  return p;
}

void JsonWriter::append(std::string_view text) {
  char* p = separate(room(text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  commit(p + text.size());
}

void JsonWriter::open(char bracket) {
  char* p = separate(room(2));
  *p++ = bracket;
  commit(p);
  if (depth_ < kMaxDepth) has_members_[depth_] = false;
  ++depth_;
}

void JsonWriter::close(char bracket) {
  if (depth_ > 0) --depth_;
  char* p = room(1);
  *p++ = bracket;
  commit(p);
}

char* JsonWriter::put_key(char* p, std::string_view word) {
  p = separate(p);
  *p++ = '"';
  std::memcpy(p, word.data(), word.size());
  p += word.size();
  *p++ = '"';
  *p++ = ':';
  return p;
}

void JsonWriter::key(std::string_view word) {
  word = word.substr(0, kMaxKey);
  commit(put_key(room(word.size() + 4), word));
  after_key_ = true;
}

void JsonWriter::member_integer(std::string_view word, int64_t v) {
  word = word.substr(0, kMaxKey);
  char* p = put_key(room(word.size() + 4 + 22), word);
  commit(std::to_chars(p, p + 22, v).ptr);
}

void JsonWriter::member(std::string_view word, bool v) {
  key(word);
  boolean(v);
}

void JsonWriter::plain_string(std::string_view text) {
  char* p = separate(room(text.size() + 3));
  *p++ = '"';
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  *p++ = '"';
  commit(p);
}

void JsonWriter::string(std::string_view utf8) {
  if (plain_ascii(utf8)) {
    plain_string(utf8);
    return;
  }
  // Any other text is escaped by the library, and an invalid byte
  // replaced, never thrown over.
  scratch_.get_ref<nlohmann::json::string_t&>().assign(utf8);
  append(scratch_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonWriter::cp437(std::string_view text) {
  if (plain_ascii(text)) {
    plain_string(text);
    return;
  }
  utf8_.clear();
  append_cp437_as_utf8(utf8_, text);
  string(utf8_);
}

void JsonWriter::integer(int64_t v) {
  char* p = separate(room(24));
  commit(std::to_chars(p, p + 22, v).ptr);
}

void JsonWriter::fixed(uint64_t scaled, int decimals) {
  uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  char* p = separate(room(48));
  p = std::to_chars(p, p + 22, scaled / unit).ptr;
  if (decimals > 0) {
    *p++ = '.';
    uint64_t rest = scaled % unit;
    for (uint64_t digit = unit / 10; digit > 0; digit /= 10)
      *p++ = static_cast<char>('0' + rest / digit % 10);
  }
  commit(p);
}

void JsonWriter::number(double v) { append(nlohmann::json(v).dump()); }

void JsonWriter::boolean(bool v) { append(v ? "true" : "false"); }

void JsonWriter::null() { append("null"); }

std::string JsonWriter::take() {
  buf_.resize(len_);
  std::string text = std::move(buf_);
  buf_.clear();
  len_ = 0;
  limit_ = 0;
  depth_ = 0;
  after_key_ = false;
  return text;
}

}  // namespace velmor
