/*
 * Converts the 240-byte user record to MaxUser and back without losing bytes that have no field of
 * their own. Decoding keeps the whole record in `raw` beside the fields, and encoding starts from
 * that copy and writes the fields over it. A change therefore has to be made in the fields: one
 * made in `raw` at a field's place is overwritten.
 */
#include "formats/max_user.h"

#include <cstring>

#include "platform/coding.h"

namespace velmor {
namespace {

// The array needs at least width + 1 characters: a text that fills its field has no NUL, and one
// is added here.
template <size_t N>
void get_text(const uint8_t* p, size_t width, char (&field)[N]) {
  std::string_view t = decode_text(p, width);
  std::memcpy(field, t.data(), t.size());
  field[t.size()] = '\0';
}

template <size_t N>
void put_text(uint8_t* p, size_t width, const char (&field)[N]) {
  // strnlen stops at the array's end if no NUL is found.
  std::string_view want(field, strnlen(field, N));
  // Written only when the text differs, so bytes behind an unchanged text stay as they were read.
  if (decode_text(p, width) != want) encode_text(p, width, want);
}

}  // namespace

void decode_max_user(const uint8_t* b, MaxUser& u) {
  namespace off = user_offset;
  std::memcpy(u.raw.data(), b, kMaxUserSize);
  get_text(b + off::name, kNameWidth, u.name);
  get_text(b + off::city, kCityWidth, u.city);
  get_text(b + off::alias, kAliasWidth, u.alias);
  u.calls = decode_u16(b + off::calls);
  u.userflags = b[off::userflags];
  u.priv = decode_i16(b + off::priv);
  u.line = b[off::line];
  u.lenunits = b[off::lenunits];
  u.onfor = decode_u16(b + off::onfor);
  u.baud = decode_u32(b + off::baud);
  u.date = decode_u16(b + off::date);
  u.time = decode_u16(b + off::time);
  u.keys = decode_u32(b + off::keys);
  u.tupkb = decode_u32(b + off::tupkb);
  u.tdnkb = decode_u32(b + off::tdnkb);
  u.dnkb = decode_u32(b + off::dnkb);
}

void encode_max_user(const MaxUser& u, uint8_t* b) {
  namespace off = user_offset;
  // Must come first: put_text compares with what is already in `b`, and a later copy would undo
  // the fields.
  std::memcpy(b, u.raw.data(), kMaxUserSize);
  put_text(b + off::name, kNameWidth, u.name);
  put_text(b + off::city, kCityWidth, u.city);
  put_text(b + off::alias, kAliasWidth, u.alias);
  encode_u16(b + off::calls, u.calls);
  b[off::userflags] = u.userflags;
  encode_i16(b + off::priv, u.priv);
  b[off::line] = u.line;
  b[off::lenunits] = u.lenunits;
  encode_u16(b + off::onfor, u.onfor);
  encode_u32(b + off::baud, u.baud);
  encode_u16(b + off::date, u.date);
  encode_u16(b + off::time, u.time);
  encode_u32(b + off::keys, u.keys);
  encode_u32(b + off::tupkb, u.tupkb);
  encode_u32(b + off::tdnkb, u.tdnkb);
  encode_u32(b + off::dnkb, u.dnkb);
}

UserFacts user_facts(const MaxUser& user) {
  UserFacts f;
  f.name = user.name;
  f.alias = user.alias;
  f.city = user.city;
  f.calls = user.calls;
  f.hidden = user.hidden();
  f.priv = user.priv;
  f.keys = user.keys;
  return f;
}

}  // namespace velmor
