/*
 * Turns each output call of the filter into one line of text. Attach registers a plain function
 * for each routine ID and passes the recorder's address as user word 1; each function gets the
 * recorder back from that word, formats its arguments with the helpers in trace, and hands the
 * line to AddLine, which streams it or keeps it. The only state that shapes a line is the handle
 * count, which SOAddString raises and later lines use to tell issued handles from others.
 */
#include "numconv/host/trace_recorder.h"

#include <charconv>

#include "numconv/host/utf8.h"

namespace numconv {

namespace trace {

std::string Hex(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x00000000";
  // Fills the digits from the right, over the zeros after "0x", so the width stays at eight: 0x2A
  // gives "0x0000002A".
  for (int i = 9; i >= 2; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

std::string Double(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // to_chars writes no terminating zero, so the end it returns bounds the text.
  return std::string(buffer, result.ptr);
}

namespace {

void AppendEscape(std::string& out, uint16_t unit) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

std::string Quoted(const uint16_t* text, uint32_t count) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t unit = text[i];
    switch (unit) {
      // Each continue goes on with the next unit of the loop, past the range checks below the
      // switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (unit < 0x20 || unit == 0x7F) {
      AppendEscape(out, unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low
      // half is then stepped over, or it would be shown again as a lone one.
      AppendCodePoint(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form, so it is shown by its number.
      AppendEscape(out, unit);
    } else {
      AppendCodePoint(out, unit);
    }
  }
  out += '"';
  return out;
}

std::string Handle(uint32_t handle, uint32_t handedOut) {
  // Numbers start at 1, so handle 0 is shown as "h?0" whatever the count.
  std::string out = handle >= 1 && handle <= handedOut ? "h" : "h?";
  out += std::to_string(handle);
  return out;
}

}  // namespace trace

void TraceRecorder::AddLine(const std::string& line) {
  if (stream_ != nullptr) {
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fputc('\n', stream_);
  } else {
    text_ += line;
    text_ += '\n';
  }
}

namespace {

using trace::Double;
using trace::Hex;
using trace::Quoted;

// Undoes the cast in Attach; valid only while word 1 still holds a living recorder's address.
TraceRecorder* Self(UserWord word) { return reinterpret_cast<TraceRecorder*>(word); }

std::string Dec(int64_t value) { return std::to_string(value); }
// Reads the same 32 bits as signed: 0xFFFFFFFF is shown as -1.
std::string Signed(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

// Records the routine's name and its arguments, separated by blanks.
template <typename... Tokens>
void Record(UserWord u, const char* name, const Tokens&... tokens) {
  // The fold over the comma operator appends the tokens from left to right, each after one blank,
  // so the order of a call's arguments to Record is the order in the trace.
  std::string line(name);
  ((line += ' ', line += tokens), ...);
  Self(u)->AddLine(line);
}

// Compares with the count at the moment of the call: a handle used before SOAddString issued it
// gets the question mark.
std::string HandleOf(UserWord u, uint32_t handle) { return trace::Handle(handle, Self(u)->handleCount()); }

// The unit is quoted as a text of length one, so half of a surrogate pair sent by itself appears
// as an escape.
void RecEmitChar(uint16_t unit, UserWord u, UserWord) { Record(u, "SOEmitChar", Dec(unit), Quoted(&unit, 1)); }
void RecEmitCode(uint16_t code, UserWord u, UserWord) { Record(u, "SOEmitCode", Dec(code)); }
void RecEmitBreak(int32_t kind, int32_t zero, UserWord u, UserWord) {
  Record(u, "SOEmitBreak", Dec(kind), Dec(zero));
}
void RecBeginColumns(UserWord u, UserWord) { Record(u, "SOBeginColumns"); }
void RecEndColumns(UserWord u, UserWord) { Record(u, "SOEndColumns"); }
void RecSectionKind(int32_t kind, int32_t a, int32_t b, UserWord u, UserWord) {
  Record(u, "SOSectionKind", Dec(kind), Dec(a), Dec(b));
}
// Records and returns: the filter is expected to unwind by itself.
void RecAbort(int32_t code, UserWord u, UserWord) { Record(u, "SOAbort", Dec(code)); }
// The format block's number is a StyleRef; every other block's a count.
void RecOpenBlock(uint32_t tag, uint32_t number, uint32_t* word, UserWord u, UserWord) {
  std::string shownWord = word != nullptr ? Signed(*word) : std::string("null");
  // The ampersand marks a value read through a pointer: a word of -1 is shown as "&-1", a missing
  // one as plain "null".
  if (word != nullptr) shownWord.insert(shownWord.begin(), '&');
  Record(u, "SOOpenBlock", Hex(tag), tag == 0xA0100000 ? Hex(number) : Signed(number), shownWord);
  // The line above already holds the word's old value, so a change made by the callback reaches
  // the filter but not the trace.
  if (Self(u)->onOpenBlock) Self(u)->onOpenBlock(tag, number, word);
}
void RecCloseBlock(uint32_t tag, int32_t minusOne, UserWord u, UserWord) {
  Record(u, "SOCloseBlock", Hex(tag), Dec(minusOne));
}
void RecAddString(const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle, UserWord u,
                  UserWord) {
  // The number is taken even when the caller gives no place to store it, and before HandleOf runs,
  // so that the new handle already counts as issued and is shown as "hN".
  uint32_t issued = Self(u)->NextHandle();
  if (handle != nullptr) *handle = issued;
  Record(u, "SOAddString", Quoted(text, count), Hex(charSet), Dec(count), std::string("->"), HandleOf(u, issued));
}
void RecColumnEntry(uint32_t width, uint32_t nameHandle, int32_t two, UserWord u, UserWord) {
  Record(u, "SOColumnEntry", Signed(width), HandleOf(u, nameHandle), Dec(two));
}
void RecSkipCells(int32_t count, int32_t a, int32_t b, int32_t c, UserWord u, UserWord) {
  Record(u, "SOSkipCells", Dec(count), Dec(a), Dec(b), Dec(c));
}
void RecTextCell(int32_t a, int32_t b, int32_t c, UserWord u, UserWord) {
  Record(u, "SOTextCell", Dec(a), Dec(b), Dec(c));
}
void RecValueCell(int32_t two, int32_t zero, uint32_t format, UserWord u, UserWord) {
  Record(u, "SOValueCell", Dec(two), Dec(zero), Hex(format));
}
void RecCellValue(int32_t kind, int32_t zero, const double* value, UserWord u, UserWord) {
  Record(u, "SOCellValue", Dec(kind), Dec(zero), value != nullptr ? Double(*value) : std::string("null"));
}
void RecSetCharSet(uint32_t charSet, UserWord u, UserWord) { Record(u, "SOSetCharSet", Hex(charSet)); }
// Condition attributes carry a StyleRef last, attribute 165 a bit mask
// first: those go out in hex, everything else in signed decimal.
void RecSetAttr(int32_t attribute, uint32_t a, uint32_t b, uint32_t c, UserWord u, UserWord) {
  Record(u, "SOSetAttr", Dec(attribute), attribute == 165 ? Hex(a) : Signed(a), Signed(b),
         attribute == 128 ? Hex(c) : Signed(c));
}
void RecSectionName(uint32_t nameHandle, int32_t one, UserWord u, UserWord) {
  Record(u, "SOSectionName", HandleOf(u, nameHandle), Dec(one));
}
void RecEmitText(const uint16_t* text, uint32_t count, uint32_t charSet, UserWord u, UserWord) {
  Record(u, "SOEmitText", Quoted(text, count), Dec(count), Hex(charSet));
}

template <typename Fn>
SORoutine Erase(Fn fn) {
  return reinterpret_cast<SORoutine>(fn);
}

}  // namespace

void TraceRecorder::Attach(FilterProc* proc, SetSoRtnFn setSoRtn, SetUserFn setUser) {
  // Each routine is checked against its ID's prototype before it is erased.
  const struct {
    int16_t id;
    SORoutine routine;
  } routines[] = {
      {kSOEmitChar, Erase<SOEmitCharFn>(&RecEmitChar)},
      {kSOEmitCode, Erase<SOEmitCodeFn>(&RecEmitCode)},
      {kSOEmitBreak, Erase<SOEmitBreakFn>(&RecEmitBreak)},
      {kSOBeginColumns, Erase<SOBeginColumnsFn>(&RecBeginColumns)},
      {kSOEndColumns, Erase<SOEndColumnsFn>(&RecEndColumns)},
      {kSOSectionKind, Erase<SOSectionKindFn>(&RecSectionKind)},
      {kSOAbort, Erase<SOAbortFn>(&RecAbort)},
      {kSOOpenBlock, Erase<SOOpenBlockFn>(&RecOpenBlock)},
      {kSOCloseBlock, Erase<SOCloseBlockFn>(&RecCloseBlock)},
      {kSOAddString, Erase<SOAddStringFn>(&RecAddString)},
      {kSOColumnEntry, Erase<SOColumnEntryFn>(&RecColumnEntry)},
      {kSOSkipCells, Erase<SOSkipCellsFn>(&RecSkipCells)},
      {kSOTextCell, Erase<SOTextCellFn>(&RecTextCell)},
      {kSOValueCell, Erase<SOValueCellFn>(&RecValueCell)},
      {kSOCellValue, Erase<SOCellValueFn>(&RecCellValue)},
      {kSOSetCharSet, Erase<SOSetCharSetFn>(&RecSetCharSet)},
      {kSOSetAttr, Erase<SOSetAttrFn>(&RecSetAttr)},
      {kSOSectionName, Erase<SOSectionNameFn>(&RecSectionName)},
      {kSOEmitText, Erase<SOEmitTextFn>(&RecEmitText)},
  };
  for (const auto& r : routines) setSoRtn(r.id, r.routine, proc);
  // Self relies on this word; the routines do not read word 2.
  setUser(reinterpret_cast<UserWord>(this), 0, proc);
}

}  // namespace numconv
