#include "run/output.hpp"

namespace kelvap {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

TextFile::~TextFile() {
  // An orderly end closes the file itself; this only releases it after a fatal error.
}

int TextFile::Open(const std::string& path, ByteFile::Mode mode, ByteFile::Links links) {
  buffer_.clear();
  return file_.Open(path, mode, links);
}

void TextFile::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) {
    Flush();
  }
}

void TextFile::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushAt) {
    Flush();
  }
}

void TextFile::Flush() {
  if (!buffer_.empty()) {
    file_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
}

void TextFile::Close() {
  if (file_.IsOpen()) {
    Flush();
    file_.Close();
  }
}

std::string WrapLogText(std::string text) {
  std::string out;
  while (text.size() > 78) {
    // The highest position from 78 down to 1 that holds a blank, counted from 1.
    std::size_t p = text.rfind(' ', 77);
    if (p != std::string::npos) {
      out.append(text, 0, p);
      text.erase(0, p + 1);
    } else {
      out.append(text, 0, 78);
      text.erase(0, 78);
    }
    out.append("\r\n");
  }
  out.append(text);
  out.append("\r\n");
  return out;
}

}  // namespace kelvap
