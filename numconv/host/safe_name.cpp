/*
 * Builds a file stem from untrusted bytes and numbers names that would collide. SafeFileStem first
 * replaces or copies one UTF-8 sequence at a time, then trims the ends, and only then looks at the
 * first character and the length, because each step can change what the next one sees. FileNamer
 * takes its stem as given and folds only ASCII letters when it compares.
 */
#include "numconv/host/safe_name.h"

#include "numconv/host/shown_text.h"

#include <cstdint>
#include <cstring>

namespace numconv {

namespace {

constexpr size_t kMaxStemBytes = 120;

bool Refused(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string SafeFileStem(std::string_view name, std::string_view fallback) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n = Utf8SequenceLength(name, i);
    if (n == 0) {
      out += '_';
      ++i;
      continue;
    }
    if (n == 1 && Refused(static_cast<unsigned char>(name[i]))) {
      out += '_';
    } else if (n == 2 && static_cast<unsigned char>(name[i]) == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      out += '_';  // C1 control characters
    } else {
      // A character that would pass the limit is left out whole: with 119 bytes stored, a two-byte
      // character ends the loop.
      if (out.size() + n > kMaxStemBytes) break;
      out.append(name.substr(i, n));
    }
    i += n;
    if (out.size() >= kMaxStemBytes) break;
  }
  // Blanks and dots at the ends are dropped by some file systems and hide
  // files on others; a leading dash reads as an option.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  size_t start = 0;
  while (start < out.size() && out[start] == ' ') ++start;
  out.erase(0, start);
  // Tested after the blanks are gone, so " .x" becomes "_.x".
  if (!out.empty() && (out[0] == '.' || out[0] == '-')) out.insert(out.begin(), '_');
  // Only the "_" inserted above can lead here, from 120 bytes to 121. The cut may split a
  // character, so its continuation bytes and then its lead byte are removed.
  if (out.size() > kMaxStemBytes) {
    out.resize(kMaxStemBytes);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  // The fallback is cleaned too. If it also comes out empty, as ".." does, the next call gets
  // "unnamed", which passes unchanged and ends the recursion.
  if (out.empty()) return SafeFileStem(fallback.empty() ? std::string_view("unnamed") : fallback, "unnamed");
  return out;
}

std::string FileNamer::Take(const std::string& stem, const std::string& extension) {
  std::string name = stem + extension;
  for (int n = 2; taken_.count(Lower(name)) != 0; ++n) name = stem + "-" + std::to_string(n) + extension;
  // Numbered names are recorded as well, so a later stem "a-2" cannot reuse the name given to a
  // second "a".
  taken_.insert(Lower(name));
  return name;
}

}  // namespace numconv
