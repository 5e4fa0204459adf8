// Where the fuzz targets keep their files: the platform layer's files in
// memory (memory_files.h), so that an input's files cost no system calls,
// and a scratch directory of their own, on a memory file system where there
// is one, for what SQLite opens by itself: the store (velmor.db with its
// -wal and -shm) and a user file that is a SQLite database.
#ifndef VELMOR_FUZZ_FUZZ_DIR_H_
#define VELMOR_FUZZ_FUZZ_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "base/screen.h"
#include "fuzz/memory_files.h"
#include "store/store.h"

namespace velmor::fuzz {

inline std::string& scratch_dir() {
  static std::string path;
  return path;
}

// Creates the scratch directory once, removed at exit, and makes it the
// working directory; turns console output off.
inline void enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/velmor_fuzz.XXXXXX"
                                                   : "/tmp/velmor_fuzz.XXXXXX";
  // Never work, nor empty, any other directory.
  if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
  scratch_dir() = tmpl;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
  });
  screen_output = false;
}

inline bool& scratch_dir_used() {
  static bool used = false;
  return used;
}

inline void write_real_file(const std::string& name, const void* data, size_t size) {
  std::ofstream out(scratch_dir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// A file on the disk, in the scratch directory.
inline void put_real_file(const std::string& name, const uint8_t* data, size_t size) {
  scratch_dir_used() = true;
  write_real_file(name, data, size);
}

// A new store, as the first run makes it (its tables, no rows), put where
// the run would make it. The run's own making (store/schema.cc) does the
// same whatever the input holds and costs about half a whole run under the
// sanitizers: it is done once a process, by the program, and copied.
inline void put_new_store() {
  static const std::string made = [] {
    if (!open_store()) std::abort();
    close_store();
    std::ifstream in(scratch_dir() + "/" + kStoreFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) std::abort();
    return bytes;
  }();
  write_real_file(kStoreFile, made.data(), made.size());
}

// Forgets every file the last input left, in memory and on the disk. The
// store is made by nearly every run of a whole step: its three names are
// removed each time (a name that is not there costs one system call),
// everything else only after an input put files on the disk.
inline void empty_scratch_dir() {
  memory_files_clear();
  for (const char* suffix : {"", "-wal", "-shm"})
    unlink((scratch_dir() + "/" + kStoreFile + suffix).c_str());
  if (!scratch_dir_used()) return;
  scratch_dir_used() = false;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

// The files of one input: none when it begins and none left when it ends,
// so that libFuzzer, which counts what an input allocates and frees, sees
// no leak where there is none (and does not look for one each time). The
// store's connection is closed first: one left open would go on with the
// removed file into the next input.
class InputFiles {
 public:
  InputFiles() {
    enter_scratch_dir();
    close_store();
    empty_scratch_dir();
  }
  ~InputFiles() {
    close_store();
    empty_scratch_dir();
  }
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
};

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_FUZZ_DIR_H_
