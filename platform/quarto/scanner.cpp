// Tokenising the member: prolog, tags, character data, references, and
// decoding what the caller asks for. Scanning works on the document buffer,
// which it never modifies; the zero padding after the document ends every
// loop, so nothing here reads beyond it.

#include <cstring>

#include "platform/quarto/byte_search.h"
#include "platform/quarto/reader_state.h"

namespace quarto {

namespace {

// What a start tag's scan found.
struct TagScan {
  uint32_t nameLength;
  uint32_t prefixLength;
  const uint8_t* next;  // after its '>'
  bool empty;           // ended with "/>"
};

// The failure for an unexpected byte at p: the end of the document there
// means the input was cut off.
inline int16_t Unexpected(const ReaderState& s, const uint8_t* p) {
  return p >= s.End() ? kXmlErrorTruncated : kXmlErrorSyntax;
}

// Characters XML allows (0x9, 0xA, 0xD, 0x20-0xD7FF, 0xE000-0xFFFD, above).
inline bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0xFFFE) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

// The length (2 to 4) of the UTF-8 sequence at p, whose lead byte is 0x80
// or above, and its code point; 0 when the bytes are not well-formed UTF-8
// (overlong forms, surrogates and values above 0x10FFFF included). The
// bytes are checked in order and a zero byte is never a continuation byte,
// so a sequence cut off by the end of the text reads no further than the
// terminating zero.
inline uint32_t Utf8Sequence(const uint8_t* p, uint32_t* codePoint) {
  uint8_t c = p[0];
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    if ((p[1] & 0xC0) != 0x80) return 0;
    *codePoint = (uint32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (c < 0xF0) {
    uint8_t low = c == 0xE0 ? 0xA0 : 0x80;
    uint8_t high = c == 0xED ? 0x9F : 0xBF;
    if (p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80) return 0;
    *codePoint = (uint32_t(c & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 3;
  }
  if (c < 0xF5) {
    uint8_t low = c == 0xF0 ? 0x90 : 0x80;
    uint8_t high = c == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    *codePoint = (uint32_t(c & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
                 (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

// The character at p as XML sees it: its code point and byte length.
// Fails for bytes that are not UTF-8, characters XML does not allow, and
// the end of the document.
int16_t CharAt(const ReaderState& s, const uint8_t* p, uint32_t* codePoint, uint32_t* length) {
  uint8_t c = *p;
  if (c < 0x80) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return Unexpected(s, p);
    *codePoint = c;
    *length = 1;
    return kXmlOk;
  }
  uint32_t n = Utf8Sequence(p, codePoint);
  if (n == 0) return kXmlErrorEncoding;
  if (!IsXmlChar(*codePoint)) return kXmlErrorSyntax;
  *length = n;
  return kXmlOk;
}

// Checks that the document continues with `literal` at p.
int16_t Expect(const ReaderState& s, const uint8_t* p, const char* literal) {
  for (uint32_t i = 0; literal[i] != 0; ++i) {
    if (p[i] != uint8_t(literal[i])) return Unexpected(s, p + i);
  }
  return kXmlOk;
}

// p at a name-start byte: advances past the name. *colon receives the
// offset of its only colon (0 when there is none); a name with more than one
// colon, or with an empty prefix or local part, is refused.
inline int16_t ScanName(const uint8_t** p, uint32_t* length, uint32_t* colon) {
  const uint8_t* start = *p;
  // Nearly every name is ASCII with at most one colon ("sf:s", "sfa:ID"),
  // and a few bytes long: byte loops, no unrolling, and the general loop
  // only for names that go on with a colon or a byte from 0x80.
  const uint8_t* q = start;
  while (ClassOf(*q) & kClassNameRun) ++q;
  uint32_t colons = 0;
  uint32_t at = 0;  // of the first colon
  if (*q == ':') {
    colons = 1;
    at = uint32_t(q - start);
    ++q;
    while (ClassOf(*q) & kClassNameRun) ++q;
  }
  for (;;) {
    uint8_t c = *q;
    if (c == ':') {
      if (colons++ == 0) at = uint32_t(q - start);
      ++q;
    } else if (c >= 0x80) {
      uint32_t codePoint;
      uint32_t n = Utf8Sequence(q, &codePoint);
      if (n == 0) return kXmlErrorEncoding;
      if (!IsXmlChar(codePoint)) return kXmlErrorSyntax;
      q += n;
    } else {
      break;
    }
    while (ClassOf(*q) & kClassNameRun) ++q;
  }
  uint64_t n = uint64_t(q - start);
  if (n > kMaxNameLength) return kXmlErrorLimit;
  if (colons > 1 || (colons == 1 && (at == 0 || at + 1 == n))) return kXmlErrorNamespace;
  *colon = at;
  *length = uint32_t(n);
  *p = q;
  return kXmlOk;
}

// p at '&': the character the reference stands for and the byte after its
// ';'. Only the five predefined entities and character references exist.
int16_t ReadReference(const ReaderState& s, const uint8_t* p, uint32_t* codePoint,
                      const uint8_t** next) {
  const uint8_t* q = p + 1;
  if (*q == '#') {
    ++q;
    uint32_t base = 10;
    if (*q == 'x') {
      base = 16;
      ++q;
    }
    const uint8_t* digits = q;
    uint32_t value = 0;
    for (;; ++q) {
      uint32_t d;
      uint8_t c = *q;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        d = (c | 0x20) - 'a' + 10;
      } else {
        break;
      }
      value = value * base + d;
      if (value > 0x10FFFF) value = 0x110000;  // stays out of range, never wraps
    }
    if (q == digits || *q != ';') return Unexpected(s, q);
    if (!IsXmlChar(value)) return kXmlErrorSyntax;
    *codePoint = value;
    *next = q + 1;
    return kXmlOk;
  }
  const uint8_t* name = q;
  while (ClassOf(*q) & kClassName) ++q;
  if (q == name || *q != ';') return Unexpected(s, q);
  size_t n = size_t(q - name);
  auto is = [&](const char* entity) { return std::strlen(entity) == n && std::memcmp(name, entity, n) == 0; };
  if (is("lt")) {
    *codePoint = '<';
  } else if (is("gt")) {
    *codePoint = '>';
  } else if (is("amp")) {
    *codePoint = '&';
  } else if (is("apos")) {
    *codePoint = '\'';
  } else if (is("quot")) {
    *codePoint = '"';
  } else {
    return kXmlErrorSyntax;  // no other entity is ever expanded
  }
  *next = q + 1;
  return kXmlOk;
}

// p at "<!--": the byte after its "-->". "--" inside is refused.
int16_t PassComment(const ReaderState& s, const uint8_t* p, const uint8_t** next) {
  const uint8_t* q = p + 4;
  for (;;) {
    q = SkipUntil(q, kClassCommentStop);
    if (*q == '-') {
      if (q[1] != '-') {
        ++q;
        continue;
      }
      if (q[2] != '>') return Unexpected(s, q + 2);
      *next = q + 3;
      return kXmlOk;
    }
    uint32_t codePoint, n;
    if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
    q += n;
  }
}

// p at "<?": the byte after its "?>". The target xml (in any case) is
// reserved for the declaration, which only the prolog reads.
int16_t PassPi(const ReaderState& s, const uint8_t* p, const uint8_t** next) {
  const uint8_t* q = p + 2;
  if (!(ClassOf(*q) & kClassNameStart)) return Unexpected(s, q);
  const uint8_t* target = q;
  uint32_t length, colon;
  if (int16_t status = ScanName(&q, &length, &colon)) return status;
  if (length == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l') {
    return kXmlErrorSyntax;
  }
  if (!(q[0] == '?' && q[1] == '>') && !(ClassOf(*q) & kClassWhite)) return Unexpected(s, q);
  for (;;) {
    q = SkipUntil(q, kClassPiStop);
    if (*q == '?') {
      if (q[1] == '>') {
        *next = q + 2;
        return kXmlOk;
      }
      ++q;
      continue;
    }
    uint32_t codePoint, n;
    if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
    q += n;
  }
}

// p at an opening quote: the byte after the closing one.
int16_t PassQuoted(const ReaderState& s, const uint8_t* p, const uint8_t** next) {
  uint8_t quote = *p;
  const uint8_t* q = p + 1;
  while (*q != quote) {
    uint32_t codePoint, n;
    if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
    q += n;
  }
  *next = q + 1;
  return kXmlOk;
}

// p at "<!DOCTYPE": passes over the document type declaration, internal
// subset included. Nothing it declares is used.
int16_t PassDoctype(const ReaderState& s, const uint8_t* p, const uint8_t** next) {
  const uint8_t* q = p + 9;
  if (!(ClassOf(*q) & kClassWhite)) return Unexpected(s, q);
  q = SkipWhite(q);
  if (!(ClassOf(*q) & kClassNameStart)) return Unexpected(s, q);
  uint32_t length, colon;
  if (int16_t status = ScanName(&q, &length, &colon)) return status;
  for (;;) {
    uint8_t c = *q;
    if (c == '>') {
      *next = q + 1;
      return kXmlOk;
    }
    if (c == '"' || c == '\'') {
      if (int16_t status = PassQuoted(s, q, &q)) return status;
      continue;
    }
    if (c != '[') {
      uint32_t codePoint, n;
      if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
      q += n;
      continue;
    }
    // The internal subset: declarations, comments, PIs, parameter-entity
    // references and white space, up to ']'.
    ++q;
    for (;;) {
      q = SkipWhite(q);
      c = *q;
      if (c == ']') {
        ++q;
        break;
      }
      if (c == '%') {
        ++q;
        if (!(ClassOf(*q) & kClassNameStart)) return Unexpected(s, q);
        if (int16_t status = ScanName(&q, &length, &colon)) return status;
        if (*q != ';') return Unexpected(s, q);
        ++q;
        continue;
      }
      if (c != '<') return Unexpected(s, q);
      if (q[1] == '?') {
        if (int16_t status = PassPi(s, q, &q)) return status;
        continue;
      }
      if (q[1] != '!') return Unexpected(s, q + 1);
      if (q[2] == '-') {
        if (int16_t status = Expect(s, q, "<!--")) return status;
        if (int16_t status = PassComment(s, q, &q)) return status;
        continue;
      }
      q += 2;
      while (*q != '>') {
        if (*q == '"' || *q == '\'') {
          if (int16_t status = PassQuoted(s, q, &q)) return status;
          continue;
        }
        uint32_t codePoint, n;
        if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
        q += n;
      }
      ++q;
    }
  }
}

bool EqualsIgnoringCase(const uint8_t* text, uint32_t length, const char* word) {
  if (std::strlen(word) != length) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t a = text[i], b = uint8_t(word[i]);
    if (a >= 'A' && a <= 'Z') a |= 0x20;
    if (b >= 'A' && b <= 'Z') b |= 0x20;
    if (a != b) return false;
  }
  return true;
}

// p right after "<?xml": reads the XML declaration. The encoding, when
// named, must be UTF-8 (or ASCII, a subset of it).
int16_t ReadDeclaration(const ReaderState& s, const uint8_t* p, const uint8_t** next) {
  const uint8_t* q = p;
  for (;;) {
    bool white = ClassOf(*q) & kClassWhite;
    q = SkipWhite(q);
    if (q[0] == '?' && q[1] == '>') {
      *next = q + 2;
      return kXmlOk;
    }
    if (!white || !(ClassOf(*q) & kClassNameStart)) return Unexpected(s, q);
    const uint8_t* name = q;
    uint32_t length, colon;
    if (int16_t status = ScanName(&q, &length, &colon)) return status;
    q = SkipWhite(q);
    if (*q != '=') return Unexpected(s, q);
    q = SkipWhite(q + 1);
    uint8_t quote = *q;
    if (quote != '"' && quote != '\'') return Unexpected(s, q);
    const uint8_t* value = ++q;
    while (*q != quote) {
      if (*q < 0x20 || *q >= 0x80) return Unexpected(s, q);
      ++q;
    }
    uint32_t valueLength = uint32_t(q - value);
    ++q;
    auto named = [&](const char* word) { return length == std::strlen(word) && std::memcmp(name, word, length) == 0; };
    if (named("encoding")) {
      if (!EqualsIgnoringCase(value, valueLength, "UTF-8") &&
          !EqualsIgnoringCase(value, valueLength, "UTF8") &&
          !EqualsIgnoringCase(value, valueLength, "US-ASCII") &&
          !EqualsIgnoringCase(value, valueLength, "ASCII")) {
        return kXmlErrorEncoding;
      }
    } else if (!named("version") && !named("standalone")) {
      return kXmlErrorSyntax;
    }
  }
}

// From the start of the member to the root element's '<': byte-order mark,
// declaration, comments, PIs, one DOCTYPE, white space.
int16_t ReadProlog(const ReaderState& s, const uint8_t** p) {
  const uint8_t* q = s.document;
  if ((q[0] == 0xFE && q[1] == 0xFF) || (q[0] == 0xFF && q[1] == 0xFE)) return kXmlErrorEncoding;
  if (q[0] == 0xEF && q[1] == 0xBB && q[2] == 0xBF) q += 3;
  if (std::memcmp(q, "<?xml", 5) == 0 && (ClassOf(q[5]) & kClassWhite)) {
    if (int16_t status = ReadDeclaration(s, q + 5, &q)) return status;
  }
  bool doctypeSeen = false;
  for (;;) {
    q = SkipWhite(q);
    if (*q != '<') return Unexpected(s, q);  // also the member without a root
    if (ClassOf(q[1]) & kClassNameStart) {
      *p = q;
      return kXmlOk;
    }
    if (q[1] == '?') {
      if (int16_t status = PassPi(s, q, &q)) return status;
      continue;
    }
    if (q[1] != '!') return Unexpected(s, q + 1);
    if (q[2] == '-') {
      if (int16_t status = Expect(s, q, "<!--")) return status;
      if (int16_t status = PassComment(s, q, &q)) return status;
      continue;
    }
    if (doctypeSeen) return Unexpected(s, q + 2);
    if (int16_t status = Expect(s, q, "<!DOCTYPE")) return status;
    if (int16_t status = PassDoctype(s, q, &q)) return status;
    doctypeSeen = true;
  }
}

// After the root element: white space, comments and PIs up to the end.
int16_t ReadEpilog(ReaderState& s) {
  const uint8_t* q = s.document + s.pos;
  for (;;) {
    q = SkipWhite(q);
    if (q >= s.End()) {
      s.pos = s.size;
      return kXmlEndOfInput;
    }
    if (q[0] != '<') return kXmlErrorSyntax;
    if (q[1] == '?') {
      if (int16_t status = PassPi(s, q, &q)) return status;
    } else if (q[1] == '!' && q[2] == '-' && q[3] == '-') {
      if (int16_t status = PassComment(s, q, &q)) return status;
    } else {
      return kXmlErrorSyntax;  // a second root element, or markup that has no place here
    }
    s.pos = uint32_t(q - s.document);
  }
}

enum StepKind { kStepChar, kStepMarkup, kStepEnd };

// One step through character data at *p: a character (references resolved,
// CR LF and a lone CR read as LF), a comment, PI or CDATA boundary passed
// over (kStepMarkup), or the end of the data: a tag's '<' or the end of the
// document, *p unchanged (kStepEnd).
int16_t RunStep(const ReaderState& s, const uint8_t** p, bool* inCdata, uint32_t* codePoint,
                StepKind* kind) {
  const uint8_t* q = *p;
  uint8_t c = *q;
  *kind = kStepChar;
  if (*inCdata) {
    if (c == ']' && q[1] == ']' && q[2] == '>') {
      *inCdata = false;
      *p = q + 3;
      *kind = kStepMarkup;
      return kXmlOk;
    }
  } else {
    switch (c) {
      case '<':
        if (q[1] == '!') {
          if (q[2] == '-') {
            if (int16_t status = Expect(s, q, "<!--")) return status;
            *kind = kStepMarkup;
            return PassComment(s, q, p);
          }
          if (int16_t status = Expect(s, q, "<![CDATA[")) return status;
          *inCdata = true;
          *p = q + 9;
          *kind = kStepMarkup;
          return kXmlOk;
        }
        if (q[1] == '?') {
          *kind = kStepMarkup;
          return PassPi(s, q, p);
        }
        *kind = kStepEnd;
        return kXmlOk;
      case '&':
        return ReadReference(s, q, codePoint, p);
      case ']':
        if (q[1] == ']' && q[2] == '>') return kXmlErrorSyntax;
        break;
      case 0:
        if (q >= s.End()) {
          *kind = kStepEnd;
          return kXmlOk;
        }
        return kXmlErrorSyntax;
      default:
        break;
    }
  }
  if (c == '\r') {
    *codePoint = '\n';
    *p = q + (q[1] == '\n' ? 2 : 1);
    return kXmlOk;
  }
  uint32_t n;
  if (int16_t status = CharAt(s, q, codePoint, &n)) return status;
  *p = q + n;
  return kXmlOk;
}

// Whether character data ends at p with a tag, as RunStep would find
// (kStepEnd at a '<' that opens no comment, PI or CDATA section).
inline bool IsTagStart(const uint8_t* p) { return p[0] == '<' && p[1] != '!' && p[1] != '?'; }

inline bool IsWhiteChar(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Passes over character data from *p (inside a CDATA section when
// inCdata) to the next tag or the end of the document, checking it.
int16_t SkipRun(const ReaderState& s, const uint8_t** p, bool inCdata) {
  const uint8_t* q = *p;
  for (;;) {
    q = inCdata ? SkipUntil(q, kClassCdataStop) : SkipText(q);
    if (!inCdata && IsTagStart(q)) {
      *p = q;
      return kXmlOk;
    }
    uint32_t codePoint;
    StepKind kind;
    if (int16_t status = RunStep(s, &q, &inCdata, &codePoint, &kind)) return status;
    if (kind == kStepEnd) {
      *p = q;
      return kXmlOk;
    }
  }
}

// Looks through the character data at p for a character that is not white
// space. *found tells; when there is none, *tag receives the next tag (or
// the end of the document).
int16_t FindContent(const ReaderState& s, const uint8_t* p, bool* found, const uint8_t** tag) {
  const uint8_t* q = p;
  bool inCdata = false;
  for (;;) {
    q = SkipWhite(q);
    if (!inCdata && IsTagStart(q)) {
      *found = false;
      *tag = q;
      return kXmlOk;
    }
    uint32_t codePoint;
    StepKind kind;
    if (int16_t status = RunStep(s, &q, &inCdata, &codePoint, &kind)) return status;
    if (kind == kStepEnd) {
      *found = false;
      *tag = q;
      return kXmlOk;
    }
    if (kind == kStepChar && !IsWhiteChar(codePoint)) {
      *found = true;
      return kXmlOk;
    }
  }
}

// p at '<' and a name-start byte: reads the start tag through its '>' and
// lists its attributes (values checked, not decoded).
int16_t ScanStartTag(ReaderState& s, const uint8_t* p, TagScan* scan) {
  const uint8_t* q = p + 1;
  uint32_t colon;
  if (int16_t status = ScanName(&q, &scan->nameLength, &colon)) return status;
  scan->prefixLength = colon;
  uint32_t count = 0;
  for (;;) {
    bool white = ClassOf(*q) & kClassWhite;
    q = SkipWhite(q);
    uint8_t c = *q;
    if (c == '>') {
      scan->empty = false;
      scan->next = q + 1;
      break;
    }
    if (c == '/') {
      if (q[1] != '>') return Unexpected(s, q + 1);
      scan->empty = true;
      scan->next = q + 2;
      break;
    }
    if (!white || !(ClassOf(c) & kClassNameStart)) return Unexpected(s, q);
    if (!s.attributes.Reserve(count + 1)) return kXmlErrorMemory;
    Attribute& a = s.attributes[count];
    a.nameOffset = uint32_t(q - s.document);
    if (int16_t status = ScanName(&q, &a.nameLength, &a.prefixLength)) return status;
    a.head = NameHead(s.document + a.nameOffset, a.nameLength);
    q = SkipWhite(q);
    if (*q != '=') return Unexpected(s, q);
    q = SkipWhite(q + 1);
    uint8_t quote = *q;
    if (quote != '"' && quote != '\'') return Unexpected(s, q);
    ++q;
    a.valueOffset = uint32_t(q - s.document);
    uint8_t flags = kAttrPlain;
    for (;;) {
      q = SkipAttrText(q);
      c = *q;
      if (c == quote) break;
      if (c == '"' || c == '\'') {
        ++q;
      } else if (c == '&') {
        uint32_t codePoint;
        if (int16_t status = ReadReference(s, q, &codePoint, &q)) return status;
        flags = 0;
      } else if (c == '\t' || c == '\n' || c == '\r') {
        ++q;
        flags = 0;
      } else if (c == '<') {
        return kXmlErrorSyntax;
      } else {
        uint32_t codePoint, n;
        if (int16_t status = CharAt(s, q, &codePoint, &n)) return status;
        q += n;
        flags = 0;
      }
    }
    a.valueLength = uint32_t(q - s.document) - a.valueOffset;
    ++q;
    const uint8_t* name = s.document + a.nameOffset;
    if ((a.nameLength == 5 && std::memcmp(name, "xmlns", 5) == 0) ||
        (a.prefixLength == 5 && std::memcmp(name, "xmlns", 5) == 0)) {
      flags |= kAttrDeclaration;
    }
    a.flags = flags;
    a.ns = kNsNone;
    ++count;
  }
  s.attributeCount = count;
  return kXmlOk;
}

inline uint32_t HashBytes(const uint8_t* p, uint32_t n) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Whether two attributes of the list have the same name.
inline bool SameName(const ReaderState& s, const Attribute& a, const Attribute& b) {
  return a.head == b.head && a.nameLength == b.nameLength &&
         (a.nameLength <= 8 ||
          SameBytes(s.document + a.nameOffset + 8, s.document + b.nameOffset + 8, a.nameLength - 8));
}

// Up to this many attributes, names are compared pair by pair.
constexpr uint32_t kPairwiseAttributes = 8;

// Refuses a start tag that names one attribute twice.
int16_t CheckDuplicates(ReaderState& s) {
  const uint32_t count = s.attributeCount;
  const Attribute* list = s.attributes.data;
  auto same = [&](const Attribute& a, const Attribute& b) { return SameName(s, a, b); };
  if (count <= kPairwiseAttributes) {
    for (uint32_t i = 1; i < count; ++i) {
      for (uint32_t j = 0; j < i; ++j) {
        if (same(list[i], list[j])) return kXmlErrorSyntax;
      }
    }
    return kXmlOk;
  }
  // Many attributes: a hash set of indexes (plus one) keeps this linear.
  uint32_t slots = 16;
  while (slots < count * 2) slots *= 2;
  if (!s.duplicateTable.Reserve(slots)) return kXmlErrorMemory;
  uint32_t* table = s.duplicateTable.data;
  std::memset(table, 0, slots * sizeof(uint32_t));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = HashBytes(s.document + list[i].nameOffset, list[i].nameLength) & (slots - 1);
    while (table[slot] != 0) {
      if (same(list[table[slot] - 1], list[i])) return kXmlErrorSyntax;
      slot = (slot + 1) & (slots - 1);
    }
    table[slot] = i + 1;
  }
  return kXmlOk;
}

// The namespace a prefix stands for among the first `top` bindings; an
// empty prefix asks for the default namespace.
int16_t ResolveInBindings(const ReaderState& s, const uint8_t* prefix, uint32_t length, uint32_t top,
                          uint8_t* ns) {
  for (uint32_t i = top; i-- > 0;) {
    const Binding& b = s.bindings[i];
    if (b.prefixLength == length && SameBytes(s.document + b.prefixOffset, prefix, length)) {
      *ns = b.ns;
      return kXmlOk;
    }
  }
  if (length == 0) {
    *ns = kNsNone;
    return kXmlOk;
  }
  if (length == 3 && std::memcmp(prefix, "xml", 3) == 0) {
    *ns = s.xmlNs;
    return kXmlOk;
  }
  return kXmlErrorNamespace;
}

// The cache entry of a prefix of 1 to 8 bytes.
inline PrefixCacheEntry& CacheEntryOf(ReaderState& s, const uint8_t* prefix, uint32_t length) {
  return s.prefixCache[(prefix[0] + length) % kPrefixCacheSlots];
}

// Resolve, past its cache: looks the prefix up and remembers it.
int16_t ResolveAndRemember(ReaderState& s, const uint8_t* prefix, uint32_t length, uint32_t top, uint8_t* ns) {
  if (length == 0 || length > 8) return ResolveInBindings(s, prefix, length, top, ns);
  if (int16_t status = ResolveInBindings(s, prefix, length, top, ns)) return status;
  CacheEntryOf(s, prefix, length) = PrefixCacheEntry{NameHead(prefix, length), length, top, s.bindingGeneration, *ns};
  return kXmlOk;
}

// As ResolveInBindings, remembering short prefixes: a document uses a few
// prefixes on nearly every tag, under bindings that seldom change. The
// remembered answer is checked here, in line.
inline int16_t Resolve(ReaderState& s, const uint8_t* prefix, uint32_t length, uint32_t top, uint8_t* ns) {
  if (length - 1 < 8) {
    const PrefixCacheEntry& entry = CacheEntryOf(s, prefix, length);
    if (entry.generation == s.bindingGeneration && entry.top == top && entry.length == length &&
        entry.head == NameHead(prefix, length)) {
      *ns = entry.ns;
      return kXmlOk;
    }
  }
  return ResolveAndRemember(s, prefix, length, top, ns);
}

// Whether UTF-16 units equal zero-terminated UTF-8 text.
bool EqualsUtf8(const uint16_t* units, uint32_t count, const char* text) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  uint32_t i = 0;
  while (*t != 0) {
    uint32_t c = *t;
    uint32_t n = 1;
    if (c >= 0x80) {
      n = Utf8Sequence(t, &c);
      if (n == 0) return false;
    }
    t += n;
    if (c >= 0x10000) {
      if (i + 2 > count || units[i] != 0xD800 + ((c - 0x10000) >> 10) ||
          units[i + 1] != 0xDC00 + ((c - 0x10000) & 0x3FF)) {
        return false;
      }
      i += 2;
    } else {
      if (i >= count || units[i] != c) return false;
      ++i;
    }
  }
  return i == count;
}

// The identity of the namespace a declaration's value names: a tag map's
// index, kNsOther, or kNsNone for the empty value.
int16_t UriIdentity(ReaderState& s, const Attribute& a, uint8_t* ns) {
  if (a.valueLength == 0) {
    *ns = kNsNone;
    return kXmlOk;
  }
  const uint8_t* value = s.document + a.valueOffset;
  if (a.flags & kAttrPlain) {
    for (uint32_t i = 0; i < s.mapCount; ++i) {
      const TagMap& m = s.maps[i];
      if (m.uriLength == a.valueLength && std::memcmp(m.uri, value, a.valueLength) == 0) {
        *ns = uint8_t(i);
        return kXmlOk;
      }
    }
    *ns = kNsOther;
    return kXmlOk;
  }
  uint32_t units;
  if (int16_t status = DecodeValue(s, a.valueOffset, a.valueLength, a.flags & kAttrPlain, &units)) return status;
  for (uint32_t i = 0; i < s.mapCount; ++i) {
    if (EqualsUtf8(s.value.data, units - 1, s.maps[i].uri)) {
      *ns = uint8_t(i);
      return kXmlOk;
    }
  }
  *ns = kNsOther;
  return kXmlOk;
}

// Pushes the namespace declarations of the attribute list onto the
// bindings above `base`; *top receives the new count.
int16_t Declare(ReaderState& s, uint32_t base, uint32_t* top) {
  uint32_t n = base;
  for (uint32_t i = 0; i < s.attributeCount; ++i) {
    const Attribute& a = s.attributes[i];
    if (!(a.flags & kAttrDeclaration)) continue;
    Binding b;
    if (a.prefixLength == 0) {
      b.prefixOffset = a.nameOffset;
      b.prefixLength = 0;
    } else {
      b.prefixOffset = a.nameOffset + 6;
      b.prefixLength = a.nameLength - 6;
    }
    if (int16_t status = UriIdentity(s, a, &b.ns)) return status;
    const uint8_t* prefix = s.document + b.prefixOffset;
    if (b.prefixLength != 0) {
      if (b.ns == kNsNone) return kXmlErrorNamespace;  // a prefix cannot be undeclared
      if (b.prefixLength == 5 && std::memcmp(prefix, "xmlns", 5) == 0) return kXmlErrorNamespace;
      if (b.prefixLength == 3 && std::memcmp(prefix, "xml", 3) == 0) {
        // Only its own URI may be bound to it, and it is bound already.
        uint32_t units;
        const uint8_t* value = s.document + a.valueOffset;
        bool own = (a.flags & kAttrPlain)
                       ? a.valueLength == sizeof kXmlNamespaceUri - 1 &&
                             std::memcmp(value, kXmlNamespaceUri, a.valueLength) == 0
                       : DecodeValue(s, a.valueOffset, a.valueLength, false, &units) == kXmlOk &&
                             EqualsUtf8(s.value.data, units - 1, kXmlNamespaceUri);
        if (!own) return kXmlErrorNamespace;
        continue;
      }
    }
    if (!s.bindings.Reserve(n + 1)) return kXmlErrorMemory;
    s.bindings[n++] = b;
    ++s.bindingGeneration;
  }
  *top = n;
  return kXmlOk;
}

// Gives each attribute that is not a declaration its namespace, with the
// first `top` bindings in scope. Unprefixed attributes are in none.
int16_t ResolveAttributes(ReaderState& s, uint32_t top) {
  for (uint32_t i = 0; i < s.attributeCount; ++i) {
    Attribute& a = s.attributes[i];
    if ((a.flags & kAttrDeclaration) || a.prefixLength == 0) continue;
    if (int16_t status = Resolve(s, s.document + a.nameOffset, a.prefixLength, top, &a.ns)) {
      return status;
    }
  }
  return kXmlOk;
}

// The TagId of a local name in namespace `ns`.
uint32_t LookupTagId(const ReaderState& s, uint8_t ns, const uint8_t* name, uint32_t length) {
  if (ns >= s.mapCount || s.tagIndexSlots == 0) return kTagIdUnknown;
  const uint32_t mask = s.tagIndexSlots - 1;
  const uint64_t head = NameHead(name, length);
  for (uint32_t slot = HashName(ns, head, length) & mask;; slot = (slot + 1) & mask) {
    const TagSlot& t = s.tagIndex[slot];
    if (t.name == nullptr) return kTagIdUnknown;
    if (t.head == head && t.nameLength == length && t.ns == ns &&
        (length <= 8 || SameBytes(t.name + 8, name + 8, length - 8))) {
      return t.tagId;
    }
  }
}

// p at a name-start byte: passes over an ASCII name with at most one
// colon, which neither begins nor ends it. False, p unchanged, for any other
// name: ScanName judges those.
inline bool PassPlainName(const uint8_t** p, uint32_t* length, uint32_t* colon) {
  const uint8_t* start = *p;
  const uint8_t* q = start;
  while (ClassOf(*q) & kClassNameRun) ++q;
  uint32_t at = 0;
  if (*q == ':') {
    at = uint32_t(q - start);
    ++q;
    const uint8_t* local = q;
    while (ClassOf(*q) & kClassNameRun) ++q;
    if (at == 0 || q == local) return false;
  }
  if (*q == ':' || *q >= 0x80 || uint64_t(q - start) > kMaxNameLength) return false;
  *length = uint32_t(q - start);
  *colon = at;
  *p = q;
  return true;
}

// The end of a start tag at q, "/>" or ">", into *scan; false for
// anything else.
inline bool TakeTagEnd(const uint8_t* q, TagScan* scan) {
  if (*q == '>') {
    scan->empty = false;
    scan->next = q + 1;
    return true;
  }
  if (q[0] == '/' && q[1] == '>') {
    scan->empty = true;
    scan->next = q + 2;
    return true;
  }
  return false;
}

// The shape nearly every start tag has: plain names, attributes apart by
// white space, name="value" without white space around the '=', values of
// plain ASCII, no namespace declaration, every prefix bound already. Scans
// such a tag into the attribute list with each namespace resolved, and
// *ns receives the element's. *plain false for any other tag, which the
// general scan then reads from its start (and refuses, if it is at fault):
// this one looks at every byte the general scan would and accepts nothing
// it would refuse. A failure returned here is the one the general scan
// would give first.
int16_t ScanPlainStartTag(ReaderState& s, const uint8_t* p, uint32_t top, TagScan* scan, uint8_t* ns, bool* plain) {
  *plain = false;
  constexpr int16_t kLeftToTheGeneralScan = kXmlOk;  // with *plain false
  const uint8_t* q = p + 1;
  uint32_t colon;
  if (!PassPlainName(&q, &scan->nameLength, &colon)) return kLeftToTheGeneralScan;
  scan->prefixLength = colon;
  const uint64_t elementPrefix = NameHead(p + 1, colon);
  // Nearly every element has its parent's prefix, under the same bindings
  // when it declares none.
  const Level* parent = s.depth == 0 ? nullptr : &s.levels[s.depth - 1];
  if (parent != nullptr && parent->prefixLength == colon && colon <= 8 &&
      NameHead(s.document + parent->tagOffset + 1, colon) == elementPrefix) {
    *ns = parent->ns;
  } else if (Resolve(s, p + 1, colon, top, ns) != kXmlOk) {
    return kLeftToTheGeneralScan;
  }
  constexpr uint16_t kPlainStart = kClassNameStart | kClassNameRun;  // letters and '_'
  uint32_t count = 0;
  for (;;) {
    uint8_t c = *q;
    if (ClassOf(c) & kClassWhite) {
      q = SkipWhite(q);
      c = *q;
      if ((ClassOf(c) & kPlainStart) != kPlainStart) break;
    } else {
      break;
    }
    if (!s.attributes.Reserve(count + 1)) return kXmlErrorMemory;
    Attribute& a = s.attributes[count];
    const uint8_t* name = q;
    if (!PassPlainName(&q, &a.nameLength, &a.prefixLength)) return kLeftToTheGeneralScan;
    if (q[0] != '=' || (q[1] != '"' && q[1] != '\'')) return kLeftToTheGeneralScan;
    const uint8_t quote = q[1];
    const uint8_t* value = q + 2;
    q = SkipAttrText(value);
    if (*q != quote) return kLeftToTheGeneralScan;
    a.head = NameHead(name, a.nameLength);
    a.nameOffset = uint32_t(name - s.document);
    a.valueOffset = uint32_t(value - s.document);
    a.valueLength = uint32_t(q - value);
    a.flags = kAttrPlain;
    ++q;
    // A name met twice: the general scan refuses the tag.
    if (count < kPairwiseAttributes) {
      for (uint32_t j = 0; j < count; ++j) {
        if (SameName(s, s.attributes[j], a)) return kLeftToTheGeneralScan;
      }
    }
    if (a.prefixLength == 0) {
      if (a.nameLength == 5 && std::memcmp(name, "xmlns", 5) == 0) return kLeftToTheGeneralScan;
      a.ns = kNsNone;
    } else if (a.prefixLength == colon && a.prefixLength <= 8 && NameHead(name, colon) == elementPrefix) {
      a.ns = *ns;  // the element's own prefix, as on nearly every attribute
    } else {
      if (a.prefixLength == 5 && std::memcmp(name, "xmlns", 5) == 0) return kLeftToTheGeneralScan;
      if (Resolve(s, name, a.prefixLength, top, &a.ns) != kXmlOk) return kLeftToTheGeneralScan;
    }
    ++count;
  }
  if (!TakeTagEnd(q, scan)) return kLeftToTheGeneralScan;
  s.attributeCount = count;
  *plain = true;
  return count <= kPairwiseAttributes ? int16_t(kXmlOk) : CheckDuplicates(s);
}

// The set an element name's shapes are kept in.
inline uint32_t ShapeSetOf(uint64_t head, uint32_t length) {
  return HashName(0, head, length) & (kShapeSets - 1);
}

// Whether `length` bytes at q are the name kept with `head` and found at
// `known`. A name holds no zero byte, so the comparison ends in the padding.
inline bool IsKnownName(const uint8_t* q, uint32_t length, uint64_t head, const uint8_t* known) {
  if (NameHead(q, length) != head) return false;
  return length <= 8 || SameBytes(q + 8, known + 8, length - 8);
}

#ifdef QUARTO_SSE2
// Whether the n bytes (1 or more) at q are those at b, sixteen at a time,
// no block loaded past the first that differs; *last receives the block
// at q that holds the n-th byte and *k its offset.
inline bool SameInBlocks(const uint8_t* q, const uint8_t* b, uint32_t n, __m128i* last, uint32_t* k) {
  for (uint32_t at = 0;; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    if (n - at <= 16) {
      const uint32_t wanted = (1u << (n - at)) - 1;
      *last = x;
      *k = at;
      return (same & wanted) == wanted;
    }
    if (same != 0xFFFF) return false;
  }
}
#endif

// Whether the n bytes (1 or more) at q are the `kept` ones, which lie in
// the document and hold no zero byte: then *valueEnd receives the first
// byte from q + n that ends plain attribute-value bytes (SkipAttrText).
// The SSE2 form compares sixteen at a time and looks for the value's end
// in the block that holds the gap's last byte first: a load at q is made
// only where the bytes before it matched or went on, so were no padding,
// and none starts beyond the document.
inline bool SameGap(const uint8_t* q, const uint8_t* kept, uint32_t n, const uint8_t** valueEnd) {
#ifdef QUARTO_SSE2
  __m128i x;
  uint32_t k;
  if (!SameInBlocks(q, kept, n, &x, &k)) return false;
  const uint32_t stops = AttrStops(x) >> (n - k);
  *valueEnd = stops != 0 ? q + n + __builtin_ctz(stops) : SkipAttrText(q + k + 16);
  return true;
#else
  if (!SameBytes(q, kept, n)) return false;
  *valueEnd = SkipAttrText(q + n);
  return true;
#endif
}

// The length of the element name at `name` the kept shapes are looked up
// by. False when no shape can be kept for it. It is the name's length for
// every tag that has a kept shape; for others it only picks the set
// searched, whose shapes then do not match.
inline bool ShapeNameLength(const uint8_t* name, uint32_t* length) {
#ifdef QUARTO_SSE2
  // Up to the first byte that no plain name holds and a name may end
  // with: white space, '/', '>', and with them other control bytes and
  // bytes from 0x80, which no kept name holds.
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
  const uint32_t ends =
      uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8('!')))) | MaskOf(x, '/') | MaskOf(x, '>');
  if (ends != 0) {
    *length = uint32_t(__builtin_ctz(ends));
    return *length != 0;
  }
#endif
  const uint8_t* q = name;
  uint32_t colon;
  return PassPlainName(&q, length, &colon);
}

// p at a start tag that `shape` was kept for, an element name of the same
// length: whether the tag has the kept tag's bytes outside its values and
// values of plain ASCII, so that ScanPlainStartTag would take it as it
// took the kept one. Its values go to s.shapeValues, its end to *scan.
inline bool MatchShape(ReaderState& s, const TagShape& shape, const uint8_t* p, TagScan* scan) {
  const uint8_t* q;
  if (shape.attributeCount == 0) {
    if (!IsKnownName(p + 1, shape.nameLength, shape.head, s.document + shape.tagOffset + 1)) return false;
    q = p + 1 + shape.nameLength;
  } else {
    q = p;
    for (uint32_t i = 0; i < shape.attributeCount; ++i) {
      const ShapeName& known = shape.names[i];
      const uint8_t* close;
      if (!SameGap(q, s.document + known.gapOffset, known.gapLength, &close)) return false;
      const uint8_t* value = q + known.gapLength;
      if (*close != value[-1]) return false;  // its opening quote
      s.shapeValues[i] = ValueSpan{uint32_t(value - s.document), uint32_t(close - value)};
      q = close;
    }
    ++q;
  }
  return TakeTagEnd(SkipWhite(q), scan);
}

// Takes the start tag at p when it has a shape kept under the bindings in
// scope: only its values are scanned. False for any other tag, which the
// plain scan then reads from its start.
bool TakeKnownShape(ReaderState& s, const uint8_t* p, uint32_t top, TagScan* scan, const TagShape** taken) {
  uint32_t length;
  if (!ShapeNameLength(p + 1, &length)) return false;
  const uint64_t head = NameHead(p + 1, length);
  for (const TagShape& shape : s.shapes[ShapeSetOf(head, length)]) {
    if (shape.generation != s.bindingGeneration || shape.top != top || shape.nameLength != length ||
        shape.head != head || !MatchShape(s, shape, p, scan)) {
      continue;
    }
    scan->nameLength = length;
    scan->prefixLength = shape.prefixLength;
    *taken = &shape;
    return true;
  }
  return false;
}

// Keeps the shape of the start tag at p, just taken by ScanPlainStartTag,
// in place of the set's oldest.
void KeepShape(ReaderState& s, const uint8_t* p, uint32_t top, const TagScan& scan, uint8_t ns, uint32_t tagId) {
  if (s.attributeCount > kShapeAttributes) return;
  const uint64_t head = NameHead(p + 1, scan.nameLength);
  const uint32_t set = ShapeSetOf(head, scan.nameLength);
  TagShape& shape = s.shapes[set][s.shapeVictim[set]];
  s.shapeVictim[set] = uint8_t((s.shapeVictim[set] + 1) % kShapeWays);
  shape.generation = s.bindingGeneration;
  shape.top = top;
  shape.head = head;
  shape.tagOffset = uint32_t(p - s.document);
  shape.nameLength = scan.nameLength;
  shape.prefixLength = scan.prefixLength;
  shape.tagId = tagId;
  shape.attributeCount = s.attributeCount;
  shape.ns = ns;
  uint32_t gapOffset = shape.tagOffset;
  for (uint32_t i = 0; i < s.attributeCount; ++i) {
    const Attribute& a = s.attributes[i];
    const uint32_t localOffset = a.prefixLength == 0 ? a.nameOffset : a.nameOffset + a.prefixLength + 1;
    shape.keys[i] = LookupKey(a.ns, s.document[localOffset]);
    shape.names[i] = ShapeName{localOffset, a.nameOffset + a.nameLength - localOffset, gapOffset, a.valueOffset - gapOffset};
    gapOffset = a.valueOffset + a.valueLength;  // the closing quote
  }
}

// The TagId of the element a Level stands for.
inline uint32_t TagIdOf(const ReaderState& s, uint8_t ns, const uint8_t* p, const TagScan& scan) {
  uint32_t localOffset = scan.prefixLength == 0 ? 0 : scan.prefixLength + 1;
  return LookupTagId(s, ns, p + 1 + localOffset, scan.nameLength - localOffset);
}

// The start tag at p through the general scan: every fault it has is
// found here, in the order the checks are made.
int16_t ReadStartTag(ReaderState& s, const uint8_t* p, uint32_t base, TagScan* scan, uint32_t* top,
                     uint8_t* ns) {
  if (int16_t status = ScanStartTag(s, p, scan)) return status;
  if (int16_t status = CheckDuplicates(s)) return status;
  if (int16_t status = Declare(s, base, top)) return status;
  if (!s.levels.Reserve(s.depth + 1)) return kXmlErrorMemory;
  // The prefix xmlns is never bound, so an element using it fails here.
  if (int16_t status = Resolve(s, p + 1, scan->prefixLength, *top, ns)) return status;
  return ResolveAttributes(s, *top);
}

// Opens the element of the start tag at p, just read: its Level at the
// current depth, room for which is reserved.
inline const Level* OpenElement(ReaderState& s, const uint8_t* p, const TagScan& scan, uint32_t top, uint8_t ns,
                                uint32_t tagId, const TagShape* shape) {
  const uint32_t depth = s.depth;
  Level& level = s.levels[depth];
  level.tagOffset = uint32_t(p - s.document);
  level.nameLength = scan.nameLength;
  level.prefixLength = scan.prefixLength;
  level.bindingTop = top;
  level.frame = 0;
  level.ns = ns;
  level.tagId = tagId;
  s.depth = depth + 1;
  s.lastDepth = depth + 1;
  s.attributesStale = false;
  s.lastShape = shape;
  s.pendingEnd = scan.empty;
  s.pos = uint32_t(scan.next - s.document);
  return &level;
}

// StartElement for a start tag no kept shape takes, kept out of line so
// that the common path stays small.
[[gnu::noinline]] int16_t StartElementByScan(ReaderState& s, const uint8_t* p, uint32_t base, bool skipping,
                                             const Level** event) {
  uint32_t top = base;
  TagScan scan;
  uint8_t ns;
  uint32_t tagId;
  bool plain;
  if (int16_t status = ScanPlainStartTag(s, p, base, &scan, &ns, &plain)) return status;
  if (plain) {
    if (!s.levels.Reserve(s.depth + 1)) return kXmlErrorMemory;
    tagId = TagIdOf(s, ns, p, scan);
    KeepShape(s, p, base, scan, ns, tagId);
  } else {
    if (int16_t status = ReadStartTag(s, p, base, &scan, &top, &ns)) return status;
    tagId = skipping ? kTagIdUnknown : TagIdOf(s, ns, p, scan);
  }
  *event = OpenElement(s, p, scan, top, ns, skipping ? kTagIdUnknown : tagId, nullptr);
  return kXmlOk;
}

// p at a start tag: reads it and opens its element.
int16_t StartElement(ReaderState& s, const uint8_t* p, bool skipping, const Level** event) {
  if (s.depth >= kMaxDepth) return kXmlErrorLimit;
  const uint32_t depth = s.depth;
  const uint32_t base = depth == 0 ? 0 : s.levels[depth - 1].bindingTop;
  TagScan scan;
  const TagShape* shape;
  if (!TakeKnownShape(s, p, base, &scan, &shape)) return StartElementByScan(s, p, base, skipping, event);
  if (!s.levels.Reserve(depth + 1)) return kXmlErrorMemory;
  *event = OpenElement(s, p, scan, base, shape->ns, skipping ? kTagIdUnknown : shape->tagId, shape);
  return kXmlOk;
}

// Whether the n bytes at q are the name at `known`, which holds no zero
// byte, sixteen at a time where SSE2 is there: a load at q is made only
// where the bytes before it matched the name, so lay in the document.
inline bool SameLongName(const uint8_t* q, const uint8_t* known, uint32_t n) {
#ifdef QUARTO_SSE2
  __m128i last;
  uint32_t k;
  return SameInBlocks(q, known, n, &last, &k);
#else
  return SameBytes(q, known, n);
#endif
}

// p at "</": reads the end tag, which must name the innermost element.
int16_t EndElement(ReaderState& s, const uint8_t* p, const Level** event) {
  const Level& open = s.levels[s.depth - 1];
  const uint8_t* q = p + 2;
  const uint8_t* name = s.document + open.tagOffset + 1;
  // Names of up to eight bytes, nearly all, as one word each. The name
  // holds no zero byte, so where it matches it lies in the document, and
  // only a mismatch asks whether the document ended first.
  const bool same = open.nameLength <= 8 ? NameHead(q, open.nameLength) == NameHead(name, open.nameLength)
                                         : SameLongName(q, name, open.nameLength);
  if (!same) {
    const uint64_t available = uint64_t(s.End() - q);
    const bool cut = available < open.nameLength && std::memcmp(q, name, size_t(available)) == 0;
    return cut ? kXmlErrorTruncated : kXmlErrorMismatch;
  }
  q += open.nameLength;
  if (*q != '>') {
    if (ClassOf(*q) & kClassName) return kXmlErrorMismatch;  // a longer name
    q = SkipWhite(q);
    if (*q != '>') return Unexpected(s, q);
  }
  s.pos = uint32_t(q + 1 - s.document);
  *event = CloseElement(s);
  return kXmlOk;
}

// p at the '<' of a tag or the end of the document, reached from character
// data: reads the end or start tag.
inline int16_t ReadTagAt(ReaderState& s, const uint8_t* p, bool skipping, const Level** event, bool* isEnd) {
  if (p >= s.End()) return kXmlErrorTruncated;
  if (p[1] == '/') {
    *isEnd = true;
    return EndElement(s, p, event);
  }
  if (!(ClassOf(p[1]) & kClassNameStart)) return Unexpected(s, p + 1);
  return StartElement(s, p, skipping, event);
}

// ReadNext past its common path: in or after content, markup other than
// tags, outside the root, skipping. Out of line, so that the common path
// stays small.
[[gnu::noinline]] int16_t ReadNextInGeneral(ReaderState& s, bool skipping, const Level** event, bool* isEnd) {
  const uint8_t* p = s.document + s.pos;
  if (s.inContent) {
    if (int16_t status = SkipRun(s, &p, s.inCdata)) return status;
    s.inContent = false;
    s.inCdata = false;
    s.pos = uint32_t(p - s.document);
  }
  if (s.depth == 0) {
    if (s.rootClosed) return ReadEpilog(s);
    if (int16_t status = ReadProlog(s, &p)) return status;
    return StartElement(s, p, skipping, event);
  }
  if (skipping) {
    if (int16_t status = SkipRun(s, &p, false)) return status;
  } else {
    bool found;
    if (int16_t status = FindContent(s, p, &found, &p)) return status;
    if (found) {
      s.inContent = true;
      s.inCdata = false;
      return kXmlContent;
    }
  }
  return ReadTagAt(s, p, skipping, event, isEnd);
}

}  // namespace

int16_t ReadNext(ReaderState& s, bool skipping, const Level** event, bool* isEnd) {
  s.started = true;
  *isEnd = false;
  if (s.pendingEnd) {
    s.pendingEnd = false;
    *isEnd = true;
    *event = CloseElement(s);
    return kXmlOk;
  }
  if (s.inContent || s.depth == 0 || skipping) return ReadNextInGeneral(s, skipping, event, isEnd);
  // Inside the root, nearly always white space alone comes before the next
  // tag, as FindContent would find. A '<' lies inside the document, which
  // the zero padding follows. Whatever else follows the '<' is left to the
  // general path, which reads or refuses it as any markup.
  const uint8_t* p = SkipWhite(s.document + s.pos);
  if (p[0] == '<') {
    if (p[1] == '/') {
      *isEnd = true;
      return EndElement(s, p, event);
    }
    if (ClassOf(p[1]) & kClassNameStart) return StartElement(s, p, false, event);
  }
  return ReadNextInGeneral(s, skipping, event, isEnd);
}

int16_t RebuildAttributes(ReaderState& s) {
  const Level& level = s.levels[s.lastDepth - 1];
  TagScan scan;
  if (int16_t status = ScanStartTag(s, s.document + level.tagOffset, &scan)) return status;
  if (int16_t status = ResolveAttributes(s, level.bindingTop)) return status;
  s.attributesStale = false;
  s.lastShape = nullptr;
  return kXmlOk;
}

int16_t DecodeValue(ReaderState& s, uint32_t offset, uint32_t length, bool plain, uint32_t* units) {
  if (plain) return WidenPlainValue(s, offset, length, units);
  // Attribute-value normalisation: each literal tab, LF, CR or CR LF is
  // one space; characters given by reference stay as they are. No byte
  // gives more than one unit, nor a sequence more units than bytes.
  if (!s.value.Reserve(length + 1)) return kXmlErrorMemory;
  uint16_t* out = s.value.data;
  const uint8_t* q = s.document + offset;
  const uint8_t* end = q + length;
  uint32_t n = 0;
  while (q < end) {
    uint8_t c = *q;
    uint32_t codePoint;
    if (c == '&') {
      if (int16_t status = ReadReference(s, q, &codePoint, &q)) return status;
    } else if (c == '\t' || c == '\n') {
      codePoint = ' ';
      ++q;
    } else if (c == '\r') {
      codePoint = ' ';
      q += q[1] == '\n' ? 2 : 1;
    } else if (c < 0x80) {
      codePoint = c;
      ++q;
    } else {
      uint32_t bytes = Utf8Sequence(q, &codePoint);
      if (bytes == 0) return kXmlErrorEncoding;
      q += bytes;
    }
    if (codePoint >= 0x10000) {
      out[n++] = uint16_t(0xD800 + ((codePoint - 0x10000) >> 10));
      out[n++] = uint16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      out[n++] = uint16_t(codePoint);
    }
  }
  out[n++] = 0;
  *units = n;
  return kXmlOk;
}

int16_t ReadContentPiece(ReaderState& s, uint16_t* buffer, uint32_t capacity, uint32_t* count) {
  const uint8_t* q = s.document + s.pos;
  bool inCdata = s.inCdata;
  uint32_t n = 0;
  int16_t status = kXmlOk;
  while (n < capacity) {
    uint8_t stop = inCdata ? kClassCdataStop : kClassTextStop;
    while (n < capacity && !(ClassOf(*q) & stop)) buffer[n++] = *q++;
    if (n == capacity) break;
    const uint8_t* before = q;
    bool cdataBefore = inCdata;
    uint32_t codePoint;
    StepKind kind;
    if ((status = RunStep(s, &q, &inCdata, &codePoint, &kind)) != kXmlOk) break;
    if (kind == kStepEnd) break;
    if (kind == kStepMarkup) continue;
    if (codePoint >= 0x10000) {
      if (n + 2 > capacity) {  // the pair goes whole into the next piece
        q = before;
        inCdata = cdataBefore;
        break;
      }
      buffer[n++] = uint16_t(0xD800 + ((codePoint - 0x10000) >> 10));
      buffer[n++] = uint16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      buffer[n++] = uint16_t(codePoint);
    }
  }
  if (status != kXmlOk) return status;
  s.pos = uint32_t(q - s.document);
  s.inCdata = inCdata;
  *count = n;
  return kXmlOk;
}

}  // namespace quarto
