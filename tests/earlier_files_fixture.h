// The files of the version before the store, made byte by byte as that
// version wrote them (formats/earlier_files.h gives the layouts), so that
// the tests can leave a working folder of its for the store to take over.
#ifndef VELMOR_TESTS_EARLIER_FILES_FIXTURE_H_
#define VELMOR_TESTS_EARLIER_FILES_FIXTURE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/earlier_files.h"
#include "formats/max_user.h"
#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor::test {

inline std::string with_crc(std::string bytes) {
  uint8_t crc[4];
  encode_u32(crc, velmor::crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return bytes.append(reinterpret_cast<const char*>(crc), 4);
}

inline std::string u16_bytes(uint16_t v) {
  uint8_t b[2];
  encode_u16(b, v);
  return std::string(reinterpret_cast<const char*>(b), 2);
}

inline std::string u32_bytes(uint32_t v) {
  uint8_t b[4];
  encode_u32(b, v);
  return std::string(reinterpret_cast<const char*>(b), 4);
}

inline std::string id_bytes(const EarlierCallId& id) {
  std::string name = id.name;
  name.resize(kNameWidth, '\0');
  return name + u16_bytes(id.calls) + u16_bytes(id.date) + u16_bytes(id.time);
}

inline EarlierCallId earlier_id_of(const MaxUser& u) {
  return EarlierCallId{u.name, u.calls, u.date, u.time};
}

// "velmor.ids", version 3.
inline std::string earlier_ids(const EarlierIds& ids) {
  std::map<int, bool> nodes;
  for (const auto& e : ids.by_node) nodes[e.first] = true;
  for (const auto& e : ids.kept) nodes[e.first] = true;
  for (const auto& e : ids.log_last) nodes[e.first] = true;
  std::string b = "VLID";
  b += '\x03';
  b += '\x01';
  b += u16_bytes(static_cast<uint16_t>(nodes.size()));
  for (const auto& [node, unused] : nodes) {
    auto id = ids.by_node.find(node);
    auto log = ids.log_last.find(node);
    auto kept = ids.kept.find(node);
    b += static_cast<char>(node);
    b += static_cast<char>((id != ids.by_node.end() ? 1 : 0) | (log != ids.log_last.end() ? 2 : 0));
    b += id_bytes(id != ids.by_node.end() ? id->second : EarlierCallId{});
    b += u32_bytes(kept != ids.kept.end() ? kept->second : 0);
    b += id_bytes(log != ids.log_last.end() ? log->second : EarlierCallId{});
  }
  b += u16_bytes(static_cast<uint16_t>(ids.logs.size()));
  for (const auto& [name, place] : ids.logs) {
    b += u16_bytes(static_cast<uint16_t>(name.size())) + name;
    b += u32_bytes(static_cast<uint32_t>(place.position)) +
         u32_bytes(static_cast<uint32_t>(place.position >> 32)) + u32_bytes(place.first_crc);
  }
  return with_crc(b);
}

// One entry of "INBOX%02X.DAT".
inline std::string earlier_inbox_entry(const EarlierKept& call) {
  std::string b = "VLKC";
  b += '\x01';
  b += static_cast<char>(call.local ? 1 : 0);
  b += u16_bytes(static_cast<uint16_t>(call.node)) + u32_bytes(call.number);
  b += u32_bytes(static_cast<uint32_t>(call.kept_at.day)) +
       u32_bytes(static_cast<uint32_t>(call.kept_at.secs)) + u32_bytes(call.baud);
  b.append(reinterpret_cast<const char*>(call.record.data()), call.record.size());
  return with_crc(b);
}

// A unit of "velmor.cjn": records for today's and yesterday's lists (their
// places `at`), the new files whole, the totals.
struct EarlierUnitSpec {
  std::string today, yesterday;  // whole records
  uint32_t today_at = 0, yesterday_at = 0;
  std::vector<std::pair<std::string, std::string>> images;
  uint32_t totalonfor = 0, newusers = 0;
};

inline std::string earlier_unit(const EarlierUnitSpec& u) {
  std::string b = "VLCJ";
  b += '\x04';
  b += '\0';
  b += u32_bytes(u.totalonfor) + u32_bytes(u.newusers);
  b += u32_bytes(u.today_at) + u32_bytes(static_cast<uint32_t>(u.today.size() / kMaxUserSize));
  b += u32_bytes(u.yesterday_at) +
       u32_bytes(static_cast<uint32_t>(u.yesterday.size() / kMaxUserSize));
  b += u16_bytes(static_cast<uint16_t>(u.images.size()));
  b += '\x04';
  b += "boot";
  b += u.today + u.yesterday;
  for (const auto& [name, bytes] : u.images)
    b += static_cast<char>(name.size()) + name + u32_bytes(static_cast<uint32_t>(bytes.size())) +
         bytes;
  return with_crc(b);
}

// "velmor.cjn": the units, each marked applied ('A') or not ('P').
inline std::string earlier_journal(const std::vector<std::pair<std::string, char>>& units) {
  std::string b = "VLCL";
  b += '\x01';
  b += '\x04';
  b += "boot";
  for (const auto& [unit, state] : units)
    b += u32_bytes(static_cast<uint32_t>(unit.size())) + unit +
         u32_bytes(static_cast<uint32_t>(unit.size())) + state;
  return b;
}

// "velmor.rol".
inline std::string earlier_rollover(const Stamp& moment, bool list_existed) {
  return u32_bytes(static_cast<uint32_t>(moment.day)) +
         u32_bytes(static_cast<uint32_t>(moment.secs)) + std::string(1, list_existed ? 1 : 0);
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_EARLIER_FILES_FIXTURE_H_
