/*
 * Converts Settings to and from the byte layout of velmor.cfg. Each block has an encoder and a
 * decoder that walk the same fields at the same main_offset positions, so a field must be changed
 * in both and in the offset table together. encode_settings_file joins the colour and main blocks
 * behind their length words, while the caller log block is built and recognised separately. The
 * decoders of the two fixed blocks accept any bytes; checking the lengths and the sense of the
 * values is left to the caller.
 */
#include "config/settings_format.h"

#include "platform/coding.h"

namespace velmor {
namespace {

namespace off = main_offset;

// Takes 8 bytes, which is the spacing of neighbouring rules in the offset table, such as 1858 and
// 1866. The level is signed, so -3 is stored as FD FF FF FF.
void put_rule(uint8_t* p, const PrivRule& r) {
  encode_i32(p, r.level);
  encode_u32(p + 4, r.keys);
}
PrivRule get_rule(const uint8_t* p) { return PrivRule{decode_i32(p), decode_u32(p + 4)}; }

void put_stamp(uint8_t* p, const Stamp& st) {
  encode_i32(p, st.day);
  encode_i32(p + 4, st.secs);
}
// No range is checked: a second of 86400 comes back as it was stored, and the caller has to judge
// it.
Stamp get_stamp(const uint8_t* p) { return Stamp{decode_i32(p), decode_i32(p + 4)}; }

// Text fields are copied byte for byte, so that whatever a field holds after
// its NUL survives a load and save.
template <size_t N>
void put_field(uint8_t* p, const char (&field)[N]) {
  // N is the size of the array in Settings, so that size fixes the width in the file. A longer
  // bbsname, for example, would run into callwidth at offset 37.
  for (size_t i = 0; i < N; ++i) p[i] = static_cast<uint8_t>(field[i]);
}
template <size_t N>
void get_field(const uint8_t* p, char (&field)[N]) {
  // No NUL is added, as that would alter bytes which a later save has to write back unchanged.
  for (size_t i = 0; i < N; ++i) field[i] = static_cast<char>(p[i]);
}

}  // namespace

// 56 entries of 4 bytes fill the 224-byte block exactly; the last one occupies bytes 220 to 223.
void encode_colour_block(const Settings& s, ColourBlock& out) {
  for (size_t i = 0; i < s.colours.size(); ++i) encode_i32(&out[4 * i], s.colours[i]);
}

void decode_colour_block(const ColourBlock& in, Settings& s) {
  for (size_t i = 0; i < s.colours.size(); ++i) s.colours[i] = decode_i32(&in[4 * i]);
}

// out is not cleared first. That is enough because the fields adjoin without gaps from 0 to 2206,
// so each byte gets written; a gap in the offsets would let undefined bytes into the file.
void encode_main_block(const Settings& s, MainBlock& out) {
  uint8_t* b = out.data();
  put_field(b + off::bbsname, s.bbsname);
  for (size_t i = 0; i < s.callwidth.size(); ++i) encode_i32(b + off::callwidth + 4 * i, s.callwidth[i]);
  for (size_t i = 0; i < s.calloptions.size(); ++i)
    encode_i32(b + off::calloptions + 4 * i, s.calloptions[i]);
  encode_u16(b + off::miscflags, s.miscflags);
  // Offset 223 is odd, as nothing is padded. Going through the byte encoders avoids unaligned
  // access and keeps the order independent of the machine.
  encode_i32(b + off::hourslastcalls, s.hourslastcalls);
  encode_i32(b + off::timeout, s.timeout);
  encode_i32(b + off::lines, s.lines);
  encode_i32(b + off::usagelines, s.usagelines);
  // 14 names of 41 bytes take 574 bytes, from 239 up to calllabel at 813. The 21 labels then take
  // 861 and end at local, 1674.
  for (size_t i = 0; i < 14; ++i) put_field(b + off::privname + 41 * i, s.privname[i]);
  for (size_t i = 0; i < 21; ++i) put_field(b + off::calllabel + 41 * i, s.calllabel[i]);
  put_field(b + off::local, s.local);
  encode_i32(b + off::basecalls, s.basecalls);
  encode_u32(b + off::basednkb, s.basednkb);
  encode_u32(b + off::baseupkb, s.baseupkb);
  encode_u32(b + off::totalonfor, s.totalonfor);
  encode_u32(b + off::newusers, s.newusers);
  // Carried through unchanged in both directions, so a load and save does not lose it.
  b[off::reserved] = s.reserved;
  put_field(b + off::namemask, s.namemask);
  put_field(b + off::citymask, s.citymask);
  put_rule(b + off::callprivilhidden, s.callprivilhidden);
  put_rule(b + off::callprivilmaskeda, s.callprivilmaskeda);
  put_rule(b + off::callprivilnolista, s.callprivilnolista);
  encode_i32(b + off::callerlines, s.callerlines);
  put_rule(b + off::callprivilmaskedb, s.callprivilmaskedb);
  put_rule(b + off::callprivilnolistb, s.callprivilnolistb);
  put_rule(b + off::callprivilshowrealname, s.callprivilshowrealname);
  encode_i32(b + off::lastcallers, s.lastcallers);
  put_field(b + off::usagetitle1, s.usagetitle1);
  put_field(b + off::usagetitle2, s.usagetitle2);
  put_field(b + off::usagetitle3, s.usagetitle3);
  encode_i32(b + off::usagedays1, s.usagedays1);
  encode_i32(b + off::usagedays2, s.usagedays2);
  encode_i32(b + off::usagedays3, s.usagedays3);
  put_field(b + off::usagehrs, s.usagehrs);
  put_stamp(b + off::lastrun, s.lastrun);
  put_stamp(b + off::statsfrom, s.statsfrom);
  encode_u16(b + off::callflags, s.callflags);
  encode_u16(b + off::repflags, s.repflags);
  put_rule(b + off::repprivilhidden, s.repprivilhidden);
  put_rule(b + off::repprivilmaskeda, s.repprivilmaskeda);
  put_rule(b + off::repprivilnolista, s.repprivilnolista);
  put_rule(b + off::repprivilmaskedb, s.repprivilmaskedb);
  put_rule(b + off::repprivilnolistb, s.repprivilnolistb);
  put_rule(b + off::repprivilshowrealname, s.repprivilshowrealname);
  put_field(b + off::newusermask, s.newusermask);
  // The last field: 2198 plus 8 is 2206, the end of the block.
  put_rule(b + off::callprivilnewb, s.callprivilnewb);
}

// Replaces every main block field of s, but leaves colours and callerlog alone, since they live in
// other blocks.
void decode_main_block(const MainBlock& in, Settings& s) {
  const uint8_t* b = in.data();
  get_field(b + off::bbsname, s.bbsname);
  for (size_t i = 0; i < s.callwidth.size(); ++i) s.callwidth[i] = decode_i32(b + off::callwidth + 4 * i);
  for (size_t i = 0; i < s.calloptions.size(); ++i)
    s.calloptions[i] = decode_i32(b + off::calloptions + 4 * i);
  s.miscflags = decode_u16(b + off::miscflags);
  s.hourslastcalls = decode_i32(b + off::hourslastcalls);
  s.timeout = decode_i32(b + off::timeout);
  s.lines = decode_i32(b + off::lines);
  s.usagelines = decode_i32(b + off::usagelines);
  for (size_t i = 0; i < 14; ++i) get_field(b + off::privname + 41 * i, s.privname[i]);
  for (size_t i = 0; i < 21; ++i) get_field(b + off::calllabel + 41 * i, s.calllabel[i]);
  get_field(b + off::local, s.local);
  s.basecalls = decode_i32(b + off::basecalls);
  s.basednkb = decode_u32(b + off::basednkb);
  s.baseupkb = decode_u32(b + off::baseupkb);
  s.totalonfor = decode_u32(b + off::totalonfor);
  s.newusers = decode_u32(b + off::newusers);
  s.reserved = b[off::reserved];
  get_field(b + off::namemask, s.namemask);
  get_field(b + off::citymask, s.citymask);
  s.callprivilhidden = get_rule(b + off::callprivilhidden);
  s.callprivilmaskeda = get_rule(b + off::callprivilmaskeda);
  s.callprivilnolista = get_rule(b + off::callprivilnolista);
  s.callerlines = decode_i32(b + off::callerlines);
  s.callprivilmaskedb = get_rule(b + off::callprivilmaskedb);
  s.callprivilnolistb = get_rule(b + off::callprivilnolistb);
  s.callprivilshowrealname = get_rule(b + off::callprivilshowrealname);
  s.lastcallers = decode_i32(b + off::lastcallers);
  get_field(b + off::usagetitle1, s.usagetitle1);
  get_field(b + off::usagetitle2, s.usagetitle2);
  get_field(b + off::usagetitle3, s.usagetitle3);
  s.usagedays1 = decode_i32(b + off::usagedays1);
  s.usagedays2 = decode_i32(b + off::usagedays2);
  s.usagedays3 = decode_i32(b + off::usagedays3);
  get_field(b + off::usagehrs, s.usagehrs);
  s.lastrun = get_stamp(b + off::lastrun);
  s.statsfrom = get_stamp(b + off::statsfrom);
  s.callflags = decode_u16(b + off::callflags);
  s.repflags = decode_u16(b + off::repflags);
  s.repprivilhidden = get_rule(b + off::repprivilhidden);
  s.repprivilmaskeda = get_rule(b + off::repprivilmaskeda);
  s.repprivilnolista = get_rule(b + off::repprivilnolista);
  s.repprivilmaskedb = get_rule(b + off::repprivilmaskedb);
  s.repprivilnolistb = get_rule(b + off::repprivilnolistb);
  s.repprivilshowrealname = get_rule(b + off::repprivilshowrealname);
  get_field(b + off::newusermask, s.newusermask);
  s.callprivilnewb = get_rule(b + off::callprivilnewb);
}

std::array<uint8_t, kSettingsFileSize> encode_settings_file(const Settings& s) {
  std::array<uint8_t, kSettingsFileSize> image{};
  // Left uninitialised because the two encoders below fill them completely.
  ColourBlock colours;
  MainBlock main;
  encode_colour_block(s, colours);
  encode_main_block(s, main);
  encode_u16(&image[0], static_cast<uint16_t>(kColourBlockSize));
  std::copy(colours.begin(), colours.end(), image.begin() + 2);
  // Lands at byte 226, directly after the colours. 2206 fits in 16 bits and is stored as 9E 08.
  encode_u16(&image[2 + kColourBlockSize], static_cast<uint16_t>(kMainBlockSize));
  std::copy(main.begin(), main.end(), image.begin() + kMainBlockOffset);
  return image;
}

LogBlock encode_log_block(const Settings& s) {
  LogBlock block{};
  // The length counts the tag and the text, 260, and not its own two bytes; the array is 262 long.
  encode_u16(block.data(), static_cast<uint16_t>(kLogBlockSize));
  block[2] = 'V';
  block[3] = 'L';
  block[4] = 'C';
  block[5] = 'L';
  put_field(block.data() + 6, s.callerlog);
  return block;
}

bool decode_log_block(const uint8_t* bytes, size_t n, Settings& s) {
  // The size is tested first, so that short input is refused before any byte of it is read. More
  // than 262 bytes are accepted and the surplus ignored.
  if (n < LogBlock().size() || decode_u16(bytes) != kLogBlockSize || bytes[2] != 'V' ||
      bytes[3] != 'L' || bytes[4] != 'C' || bytes[5] != 'L')
    return false;
  get_field(bytes + 6, s.callerlog);
  // Unlike the texts of the main block, this one is always terminated: a field filled to its 256th
  // byte loses that last character.
  s.callerlog[sizeof s.callerlog - 1] = '\0';
  return true;
}

}  // namespace velmor
