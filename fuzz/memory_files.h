// The files of the platform layer (platform/file.h) kept in memory, for the
// fuzz targets: memory_files.cc defines every function of platform/file.cc,
// so a target linked with it never pulls that file from the library, and an
// input's files cost no system calls. A function added to platform/file.cc
// must be added there too, or the link fails on its duplicates.
//
// Paths are names: "./x" is "x", and a name with a '/' lives in the folder
// before it, which must exist. Locks, renames over open files and the
// modes of open_file behave as on Linux; every file may be read and written.
#ifndef VELMOR_FUZZ_MEMORY_FILES_H_
#define VELMOR_FUZZ_MEMORY_FILES_H_

#include <cstdint>
#include <string>

namespace velmor::fuzz {

// Forgets every file and folder. Files still open keep their contents.
void memory_files_clear();

// Sets a file's last-write time (seconds since the epoch); false when there
// is no such file.
bool memory_file_set_mtime(const std::string& path, int64_t seconds);

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_MEMORY_FILES_H_
