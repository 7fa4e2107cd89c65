/*
 * Fits names to the worksheet rules and keeps them distinct within one SheetNamer. ExcelSheetName
 * replaces bad bytes and refused characters, cuts to length, and then repairs the ends.
 * SheetNamer::Take starts from that result and adds a number until the lower-case form is new,
 * shortening the stem to make room.
 */
#include "numconv/host/sheet_name.h"

#include <cstdint>

namespace numconv {

namespace {

constexpr size_t kMaxUnits = 31;

// Length of the UTF-8 sequence that starts with `lead`; 0 for a byte that
// cannot start one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could start only overlong forms, so they count as invalid.
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// The longest start of `name` (valid UTF-8) within `units` UTF-16 units.
std::string Cut(const std::string& name, size_t units) {
  size_t i = 0, used = 0;
  while (i < name.size()) {
    const size_t n = SequenceLength(static_cast<unsigned char>(name[i]));
    // A four-byte sequence is a surrogate pair in UTF-16 and costs two units. With 30 of 31 used,
    // it no longer fits and the cut falls before it.
    const size_t cost = n == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += n;
  }
  return name.substr(0, i);
}

std::string Lower(const std::string& name) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string ExcelSheetName(std::string_view name, std::string_view fallback) {
  std::string clean;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    size_t n = SequenceLength(lead);
    bool valid = n > 0 && i + n <= name.size();
    for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      clean += '_';
      ++i;
      continue;
    }
    const char c = name[i];
    const bool refused = n == 1 && (lead < 0x20 || lead == 0x7F || c == '[' || c == ']' || c == ':' || c == '*' ||
                                    c == '?' || c == '/' || c == '\\');
    if (refused) {
      clean += '_';
    } else {
      clean.append(name.substr(i, n));
    }
    i += n;
  }
  // Cutting comes before the apostrophe checks, since it can make an inner apostrophe the last
  // character.
  clean = Cut(clean, kMaxUnits);
  if (!clean.empty() && clean.front() == '\'') clean.front() = '_';
  if (!clean.empty() && clean.back() == '\'') clean.back() = '_';
  // Only an empty name gets here, because each invalid byte or refused character still leaves a
  // "_". The fallback then goes through the same cleaning.
  if (clean.empty()) return fallback.empty() ? std::string("Sheet") : ExcelSheetName(fallback, "");
  // Lengthening is harmless here: the result has 8 units, well under the limit.
  if (Lower(clean) == "history") clean += '_';
  return clean;
}

std::string SheetNamer::Take(std::string_view name, std::string_view fallback) {
  const std::string base = ExcelSheetName(name, fallback);
  std::string candidate = base;
  for (uint32_t n = 2; taken_.count(Lower(candidate)) != 0; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    // Each try cuts `base` afresh, so suffixes do not pile up. " (2)" leaves 27 units for the stem
    // and " (10)" leaves 26.
    std::string stem = Cut(base, kMaxUnits - suffix.size());
    if (!stem.empty() && stem.back() == '\'') stem.back() = '_';
    candidate = stem + suffix;
  }
  taken_.insert(Lower(candidate));
  return candidate;
}

}  // namespace numconv
