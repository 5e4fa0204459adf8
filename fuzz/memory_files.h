// The files of the platform layer (platform/file.h) kept in memory, for the
// fuzz targets: memory_files.cc defines every function of platform/file.cc,
// so a target linked with it never pulls that file from the library, and an
// input's files cost no system calls. A function added to platform/file.cc
// must be added there too, or the link fails on its duplicates.
//
// Paths are names: "./x" is "x", "." and "./" are the working folder, and
// a name with a '/' lives in the folder before it, which must exist. Locks,
// renames over open files and the modes of open_file behave as on Linux; a
// file keeps the permission bits it was made with (no umask) or given, but
// every file may be read and written. make_file makes nothing: it only
// makes the store, which SQLite opens, and makes, on the real disk.
#ifndef VELMOR_FUZZ_MEMORY_FILES_H_
#define VELMOR_FUZZ_MEMORY_FILES_H_

#include <cstdint>
#include <string>

namespace velmor::fuzz {

// Forgets every file and folder, and the mode new files get goes back to
// kReadableFileMode. Files still open keep their contents.
void memory_files_clear();

// Sets a file's last-write time (seconds since the epoch); false when there
// is no such file.
bool memory_file_set_mtime(const std::string& path, int64_t seconds);

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_MEMORY_FILES_H_
