/*
 * Tells packed from padded user records by where the length byte 23 stands, and works out the
 * stride of packed files. Padded records are rebuilt field by field in the classic layout, so that
 * one decoder, decode_max_user, serves both forms.
 */
#include "formats/user_forms.h"

#include <algorithm>

#include "platform/coding.h"

namespace velmor {

UserForm user_file_form(const uint8_t* first, size_t size) {
  // The size is tested before the byte, so a short read is never looked at past its end.
  bool packed_mark = size > user_offset::lenunits && first[user_offset::lenunits] == kMax3LenUnits;
  bool padded_mark = size > padded_offset::lenunits && first[padded_offset::lenunits] == kMax3LenUnits;
  return padded_mark && !packed_mark ? UserForm::kPadded : UserForm::kPacked;
}

std::vector<std::string> user_file_list(const std::string& user_files) {
  std::vector<std::string> out;
  size_t from = 0;
  // Each pass moves past the separator: "a;;b" gives "a", skips the empty name at 2, gives "b" and
  // stops with `from` at 5.
  while (from <= user_files.size()) {
    size_t to = user_files.find(';', from);
    if (to == std::string::npos) to = user_files.size();
    if (to > from) out.push_back(user_files.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

uint64_t user_record_length(const uint8_t* first_record, size_t bytes_read) {
  // A file too short to hold the length byte holds no user after its first
  // record whatever the stride; a whole record's stride reads nothing more.
  if (first_record == nullptr || bytes_read <= user_offset::lenunits) return kMaxUserSize;
  uint8_t units = first_record[user_offset::lenunits];
  // A zero here would be a stride of 0, and a scan that adds it to its offset would never advance.
  // Otherwise 12 gives 240 and 23 gives 460.
  return units == 0 ? 180 : 20u * units;
}

UserForm last_user_form(int64_t file_size) {
  return file_size == static_cast<int64_t>(kPaddedUserSize) ? UserForm::kPadded : UserForm::kPacked;
}

void padded_to_classic(const uint8_t* p, uint8_t* classic) {
  namespace pad = padded_offset;
  namespace off = user_offset;
  // Must come before the copies: decode_padded_user hands in an uninitialised buffer, and the user
  // lookup reuses one buffer for record after record.
  std::fill(classic, classic + kMaxUserSize, uint8_t{0});
  std::copy(p + pad::name, p + pad::name + kNameWidth, classic + off::name);
  std::copy(p + pad::city, p + pad::city + kCityWidth, classic + off::city);
  std::copy(p + pad::alias, p + pad::alias + kAliasWidth, classic + off::alias);
  encode_u16(classic + off::calls, decode_u16(p + pad::calls));
  classic[off::userflags] = p[pad::userflags];
  // The two bytes pass through unchanged, so a level stored as signed keeps its sign.
  encode_u16(classic + off::priv, decode_u16(p + pad::priv));
  classic[off::lenunits] = p[pad::lenunits];
  encode_u16(classic + off::onfor, decode_u16(p + pad::onfor));
  encode_u16(classic + off::date, decode_u16(p + pad::date));
  encode_u16(classic + off::time, decode_u16(p + pad::time));
  encode_u32(classic + off::keys, decode_u32(p + pad::keys));
  encode_u32(classic + off::tupkb, decode_u32(p + pad::tupkb));
  encode_u32(classic + off::tdnkb, decode_u32(p + pad::tdnkb));
  encode_u32(classic + off::dnkb, decode_u32(p + pad::dnkb));
}

void decode_padded_user(const uint8_t* p, MaxUser& out) {
  uint8_t classic[kMaxUserSize];
  padded_to_classic(p, classic);
  decode_max_user(classic, out);
}

}  // namespace velmor
