// Replacing a whole file so that a reader, a crash or a full disk never
// leaves it half written: the new contents go to a temporary file beside it
// ("<path>.tmp"), are flushed to the disk (see Durability), and the
// temporary file is renamed over the path. A reader that has the old file open keeps reading the old
// contents; the next open by name finds the new ones. A path that is a
// symbolic link (or a chain of them) is replaced at its target, in the
// target's folder, and stays a link; a missing target is made.
#ifndef VELMOR_PLATFORM_FILE_REPLACE_H_
#define VELMOR_PLATFORM_FILE_REPLACE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file.h"

namespace velmor {

// kSynced flushes the new contents to the disk before the rename, so that
// after a power failure the name holds the old file or the whole new one;
// kRenameOnly is enough against a killed run and costs no wait. kSpare is
// kRenameOnly for files that are replaced often (the reports): the
// temporary file is kept as a spare, written over in place and swapped with
// the old file in one step, so that no blocks are freed and allocated anew
// on each run (which costs milliseconds a file on disks mounted with
// discard); the spare, in the folder kSpareFolder beside the file, then
// holds the previous contents.
enum class Durability { kSynced, kRenameOnly, kSpare };

// The hidden folder, beside a replaced file, that holds its spare.
inline constexpr char kSpareFolder[] = ".velmor-spare";

// The temporary name used for `path`.
std::string replacement_path(const std::string& path);

// Writes `data` under the temporary name and renames it over `path`. False
// when that could not be done (no room, a read-only directory, a link that
// may not be followed); the temporary file is then removed and `path` is
// untouched. The new file keeps the old one's permission bits.
bool replace_file(const std::string& path, const void* data, size_t n,
                  Durability durability = Durability::kSynced);

// replace_file, and when no temporary file can be made there (a directory
// that may not be written) the old way: `held`, the caller's open and locked
// file on `path`, is written from its start and cut to the new length. A write
// that fails for want of room leaves the old file whole. The caller keeps
// `held` open until the replacement is done, so that no other writer comes
// between. False when the new contents are not in place.
bool replace_held_file(File& held, const std::string& path, const void* data, size_t n,
                       Durability durability = Durability::kSynced);

// A file replaced whole whose new contents come in pieces, as replace_file
// and replace_held_file replace it: written under the temporary name (or the
// spare), and put in place of the file by finish(). Failing, or destroyed
// before finish(), it leaves the old file whole.
class FileReplacement {
 public:
  // `held`, when given, is the caller's open and locked file on `name`,
  // written from its start when no temporary file can be made there.
  FileReplacement(const std::string& name, Durability durability, File* held = nullptr);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False once anything failed; the rest is not written.
  bool write(const void* data, size_t n);
  // True when the new contents are in place.
  bool finish();
  // Whether a temporary file (or the spare) takes the new contents.
  bool temporary() const { return file_.has_value(); }

 private:
  void abandon();

  Durability durability_;
  File* held_;
  std::string path_;
  std::string temp_;
  bool spare_ = false;
  std::optional<File> file_;
  bool in_place_ = false;
  bool failed_ = false;
  bool finished_ = false;
  size_t size_ = 0;
};

// Whether `file`, from its start, holds exactly the n bytes of `data` and
// nothing after them. A file that cannot be read holds nothing.
bool file_holds(File& file, const void* data, size_t n);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_FILE_REPLACE_H_
