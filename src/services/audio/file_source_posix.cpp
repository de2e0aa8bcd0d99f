// The ringtone file on POSIX systems: open(2) with O_NONBLOCK, so that a FIFO without a writer
// does not hold the sound's worker (and the Stop that waits for it), then fstat(2) to take
// regular files only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "services/audio/file_source.h"
#include "services/text/codec.h"

namespace autoshutdown::audio {

std::unique_ptr<FileSource> FileSource::Open(const Text& path) {
  // File names are UTF-8 bytes here; a name with a NUL in it names no file.
  const std::string name = codec::Gb18030ToUtf8(path);
  if (name.find('\0') != std::string::npos) return nullptr;
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { close(static_cast<int>(handle_)); }

std::int64_t FileSource::Read(void* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = read(static_cast<int>(handle_), buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

std::int64_t FileSource::Seek(std::int64_t offset, int whence) {
  return lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
}

}  // namespace autoshutdown::audio
