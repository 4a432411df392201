#pragma once
// Whole-file reading and all-or-nothing replacement of small files that a
// user or an administrator may also edit (the settings file, the proxy store).

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace findaro {

enum class FileRead { Ok, Missing, Failed };

// No file read whole is larger: a bigger one is refused before a byte is read.
inline constexpr size_t MaxWholeFileSize = 16 * 1024 * 1024;

// Reads a regular file whole. On Failed (or Missing), errno tells why:
// EFBIG for a file larger than `maxSize`.
FileRead ReadWholeFile(const std::string& path, std::string& content,
                       size_t maxSize = MaxWholeFileSize);

// Gives the file at `path` the content `content`, so that a reader sees
// either the old file or the new one, never a mixture, and a failure leaves
// the old file exactly as it was. Returns false with errno set on failure.
//
// The new text goes to a temporary file in the same folder, is synced and
// renamed over the old file, and the folder is synced. An existing file keeps
// its permissions and owner; a symbolic link keeps pointing at it and the
// file it names is replaced. A new file gets `newFileMode` less the umask.
// An existing file that this process cannot open for writing is not
// replaced either. Only where the folder refuses the temporary file, or the
// owner cannot be kept, is the file rewritten in place, after its new size
// has been reserved, so that a full disk fails before a byte changes.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode = 0666);

// A read-modify-write of the file at `path` under an exclusive lock on it
// (flock, LockFileEx), so that a second process doing the same waits and
// then starts from the first one's text: reads the file, lets `change` turn
// its text into the new one, and puts that in place as ReplaceFile does,
// holding the lock until the new text is there. When a replacement swapped
// the file while this process waited for the lock, it locks the new one.
// A missing file has nothing to lock: `change` gets an empty text and the
// new file is put in place whole. `change` returns false to leave the file
// as it was; it is called again when the file had to be read again. Returns
// false with errno set on failure (0 when `change` refused).
bool UpdateFile(const std::string& path, const std::function<bool(std::string& content)>& change,
                mode_t newFileMode = 0666);

} // namespace findaro
