#include "services/audio/file_source.h"

#include <limits>

namespace autoshutdown::audio {

std::unique_ptr<FileSource> FileSource::Open(const Text& path) {
  std::FILE* file = OpenForReading(path);
  if (!file) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(file));
}

FileSource::~FileSource() { std::fclose(file_); }

std::int64_t FileSource::Read(void* buffer, std::size_t size) {
  const std::size_t count = std::fread(buffer, 1, size, file_);
  if (count < size && std::ferror(file_)) {
    std::clearerr(file_);
    return -1;
  }
  std::clearerr(file_);  // a short read at the end is not an error for the next call
  return static_cast<std::int64_t>(count);
}

std::int64_t FileSource::Seek(std::int64_t offset, int whence) {
  // `long` is 32 bits on Windows: a ringtone beyond 2 GiB cannot be sought in, only read.
  if (offset > std::numeric_limits<long>::max() || offset < std::numeric_limits<long>::min()) return -1;
  if (std::fseek(file_, static_cast<long>(offset), whence) != 0) return -1;
  const long at = std::ftell(file_);
  return at < 0 ? -1 : at;
}

}  // namespace autoshutdown::audio
