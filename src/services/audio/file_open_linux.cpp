// Ringtone files on Linux: file names are UTF-8 bytes.
#include "services/audio/file_source.h"
#include "services/text/codec.h"

namespace autoshutdown::audio {

std::FILE* OpenForReading(const Text& path) { return std::fopen(codec::Gb18030ToUtf8(path).c_str(), "rb"); }

}  // namespace autoshutdown::audio
