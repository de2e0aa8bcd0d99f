// A ringtone file read as raw bytes, found by its GB18030 path. C stdio, not iostreams: the
// Windows program is linked statically, and iostreams would bring the whole locale library.
#pragma once

#include <cstdio>
#include <memory>

#include "services/audio/mpeg_decoder.h"
#include "services/text/text.h"

namespace autoshutdown::audio {

class FileSource final : public ByteSource {
 public:
  // The file at `path`, converted exactly to the platform's file-name encoding, open for
  // reading at its start; nullptr when it cannot be opened.
  static std::unique_ptr<FileSource> Open(const Text& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;

 private:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// Opens `path` for reading in binary mode with the platform's file-name encoding; one file
// per platform (file_open_<platform>.cpp).
std::FILE* OpenForReading(const Text& path);

}  // namespace autoshutdown::audio
