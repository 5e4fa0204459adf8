// Stored form of the settings file "velmor.cfg": the length 224 (u16), the
// colour table (56 x i32), the length 2206 (u16) and the main block; 2434
// bytes, little-endian, no padding.
#ifndef VELMOR_CONFIG_SETTINGS_FORMAT_H_
#define VELMOR_CONFIG_SETTINGS_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/settings.h"

namespace velmor {

inline constexpr size_t kColourBlockSize = 224;
inline constexpr size_t kMainBlockSize = 2206;
inline constexpr size_t kSettingsFileSize = 2 + kColourBlockSize + 2 + kMainBlockSize;
inline constexpr size_t kMainBlockOffset = 2 + kColourBlockSize + 2;  // 228

// Offsets of the main block's fields within the block.
namespace main_offset {
inline constexpr size_t bbsname = 0;
inline constexpr size_t callwidth = 37;
inline constexpr size_t calloptions = 125;
inline constexpr size_t miscflags = 221;
inline constexpr size_t hourslastcalls = 223;
inline constexpr size_t timeout = 227;
inline constexpr size_t lines = 231;
inline constexpr size_t usagelines = 235;
inline constexpr size_t privname = 239;
inline constexpr size_t calllabel = 813;
inline constexpr size_t local = 1674;
inline constexpr size_t basecalls = 1795;
inline constexpr size_t basednkb = 1799;
inline constexpr size_t baseupkb = 1803;
inline constexpr size_t totalonfor = 1807;
inline constexpr size_t newusers = 1811;
inline constexpr size_t reserved = 1815;
inline constexpr size_t namemask = 1816;
inline constexpr size_t citymask = 1837;
inline constexpr size_t callprivilhidden = 1858;
inline constexpr size_t callprivilmaskeda = 1866;
inline constexpr size_t callprivilnolista = 1874;
inline constexpr size_t callerlines = 1882;
inline constexpr size_t callprivilmaskedb = 1886;
inline constexpr size_t callprivilnolistb = 1894;
inline constexpr size_t callprivilshowrealname = 1902;
inline constexpr size_t lastcallers = 1910;
inline constexpr size_t usagetitle1 = 1914;
inline constexpr size_t usagetitle2 = 1951;
inline constexpr size_t usagetitle3 = 1988;
inline constexpr size_t usagedays1 = 2025;
inline constexpr size_t usagedays2 = 2029;
inline constexpr size_t usagedays3 = 2033;
inline constexpr size_t usagehrs = 2037;
inline constexpr size_t lastrun = 2109;
inline constexpr size_t statsfrom = 2117;
inline constexpr size_t callflags = 2125;
inline constexpr size_t repflags = 2127;
inline constexpr size_t repprivilhidden = 2129;
inline constexpr size_t repprivilmaskeda = 2137;
inline constexpr size_t repprivilnolista = 2145;
inline constexpr size_t repprivilmaskedb = 2153;
inline constexpr size_t repprivilnolistb = 2161;
inline constexpr size_t repprivilshowrealname = 2169;
inline constexpr size_t newusermask = 2177;
inline constexpr size_t callprivilnewb = 2198;
}  // namespace main_offset

using ColourBlock = std::array<uint8_t, kColourBlockSize>;
using MainBlock = std::array<uint8_t, kMainBlockSize>;

void encode_colour_block(const Settings& s, ColourBlock& out);
void decode_colour_block(const ColourBlock& in, Settings& s);
void encode_main_block(const Settings& s, MainBlock& out);
void decode_main_block(const MainBlock& in, Settings& s);

// The whole 2434-byte image of the file.
std::array<uint8_t, kSettingsFileSize> encode_settings_file(const Settings& s);

// After the main block, only on a system that names a caller log (or did):
// the length 260 (u16), "VLCL" and the callerlog text (256 bytes). Files
// without it read as naming none, and other programs read the first two
// blocks as ever.
inline constexpr size_t kLogBlockSize = 4 + 256;
inline constexpr size_t kLogBlockOffset = kSettingsFileSize;
using LogBlock = std::array<uint8_t, 2 + kLogBlockSize>;
LogBlock encode_log_block(const Settings& s);
// False (and the setting left alone) when the bytes are no such block.
bool decode_log_block(const uint8_t* bytes, size_t n, Settings& s);

}  // namespace velmor

#endif  // VELMOR_CONFIG_SETTINGS_FORMAT_H_
