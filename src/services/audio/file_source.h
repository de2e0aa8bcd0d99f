// A ringtone file read as raw bytes, found by its GB18030 path. Opening never blocks on what
// is not a plain file (a FIFO, a device) and refuses it; the file stays open for every pass of
// a sound, so a name deleted or replaced meanwhile changes nothing about what plays.
#pragma once

#include <cstdint>
#include <memory>

#include "services/audio/mpeg_decoder.h"
#include "services/text/text.h"

namespace autoshutdown::audio {

class FileSource final : public ByteSource {
 public:
  // The regular file at `path`, converted exactly to the platform's file-name encoding, open
  // for reading at its start; nullptr when it cannot be opened or is not a regular file.
  static std::unique_ptr<FileSource> Open(const Text& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;

 private:
  explicit FileSource(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a descriptor on POSIX systems, a HANDLE on Windows
};

}  // namespace autoshutdown::audio
