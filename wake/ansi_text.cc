#include "wake/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "wake/utf8_sequence.h"

namespace qitong {
namespace {

constexpr char kReplacement = '?';

// iconv_open reports failure as (iconv_t)-1.
void* const kNoConverter = reinterpret_cast<void*>(-1);  // NOLINT

// glibc's iconv pays for an error in proportion to the input it was handed,
// so feed it short runs that end on a character boundary.
std::size_t ChunkLength(std::string_view text) {
  constexpr std::size_t kChunk = 256;
  if (text.size() <= kChunk) return text.size();
  std::size_t length = kChunk;
  for (int i = 0; i < 3 && IsUtf8Continuation(text[length]); ++i) --length;
  return length;
}

}  // namespace

AnsiConverter::AnsiConverter() : handle_(iconv_open("CP936", "UTF-8")) {
  out_of_memory_ = handle_ == kNoConverter && errno == ENOMEM;
}

AnsiConverter::~AnsiConverter() {
  if (handle_ != kNoConverter) iconv_close(static_cast<iconv_t>(handle_));
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return AnsiConverter().Convert(utf8);
}

std::string AnsiConverter::Convert(std::string_view utf8) const {
  std::string out;
  if (handle_ == kNoConverter) {
    out.assign(utf8.size(), kReplacement);
    return out;
  }
  const auto converter = static_cast<iconv_t>(handle_);
  // Back to the initial state (CP936 has no shift states, but be exact).
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // CP936 rarely needs more bytes than UTF-8; E2BIG grows the buffer.
  out.resize(utf8.size());
  std::size_t written = 0;
  std::string_view rest = utf8;
  while (!rest.empty()) {
    // iconv: not const-correct; it does not write the input.
    const std::size_t chunk = ChunkLength(rest);
    char* in = const_cast<char*>(rest.data());
    std::size_t in_left = chunk;
    char* dst = out.data() + written;
    std::size_t out_left = out.size() - written;
    const std::size_t result = iconv(converter, &in, &in_left, &dst, &out_left);
    const int error = errno;
    written = static_cast<std::size_t>(dst - out.data());
    rest.remove_prefix(chunk - in_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) {
      out.resize(out.size() + rest.size() + 16);
      continue;
    }
    if (error != EILSEQ && error != EINVAL) break;
    // Unmappable or malformed: one "?" for the character, then go on.
    if (written == out.size()) out.resize(out.size() + rest.size() + 16);
    out[written++] = kReplacement;
    rest.remove_prefix(Utf8SequenceLength(rest));
  }
  out.resize(written);
  return out;
}

}  // namespace qitong
