// The forms in which Maximus builds store user records, and turning each into
// the classic 240-byte record that the rest of the program reads.
//
// Packed: the DOS and OS/2 builds; records of 20 x lenunits bytes (240 for
// 2.x, 460 for 3.x), the length byte at 161. Padded: the Unix builds of
// Maximus 3.x compile the same record without packing: 468-byte records
// whose length byte (at 163) still says 23.
#ifndef VELMOR_FORMATS_USER_FORMS_H_
#define VELMOR_FORMATS_USER_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/max_user.h"

namespace velmor {

enum class UserForm { kPacked, kPadded };

inline constexpr size_t kPaddedUserSize = 468;
inline constexpr uint8_t kMax3LenUnits = 23;

namespace padded_offset {
inline constexpr size_t name = 0;
inline constexpr size_t city = 36;
inline constexpr size_t alias = 72;
inline constexpr size_t calls = 128;
inline constexpr size_t userflags = 136;
inline constexpr size_t priv = 142;
inline constexpr size_t lenunits = 163;
inline constexpr size_t onfor = 164;
inline constexpr size_t date = 194;
inline constexpr size_t time = 196;
inline constexpr size_t keys = 200;
inline constexpr size_t tupkb = 208;
inline constexpr size_t tdnkb = 212;
inline constexpr size_t dnkb = 216;
}  // namespace padded_offset

// The form of a user file, told by its first record (`size` bytes of it are
// at hand): the length byte 23 at 161 means packed; 23 at 163 and not at 161
// means padded; anything else is packed.
UserForm user_file_form(const uint8_t* first, size_t size);

// The user files of a ";"-separated list (the command line's third
// argument), in order, empty names left out.
std::vector<std::string> user_file_list(const std::string& user_files);

// Record length of a user file of packed records, from the first record
// and the number of its bytes that were read.
uint64_t user_record_length(const uint8_t* first_record, size_t bytes_read);

// The form of a last-user file of `file_size` bytes: 468 is padded.
UserForm last_user_form(int64_t file_size);

// Lays a padded record (468 bytes) out as the classic 240 bytes: every field
// at its classic place, the bytes that have no classic counterpart zero.
void padded_to_classic(const uint8_t* padded, uint8_t* classic);

// Decodes a padded record (468 bytes) as the classic record laid out above.
void decode_padded_user(const uint8_t* bytes, MaxUser& out);

}  // namespace velmor

#endif  // VELMOR_FORMATS_USER_FORMS_H_
