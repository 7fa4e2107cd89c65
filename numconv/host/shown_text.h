#ifndef NUMCONV_HOST_SHOWN_TEXT_H
#define NUMCONV_HOST_SHOWN_TEXT_H

// Names from documents and from the file system, made safe where numconv
// shows them: a line of a message or of `info` stays one line that moves
// no cursor, and JSON and HTML get well-formed UTF-8 whatever bytes a file
// name holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace numconv {

// Length of the well-formed UTF-8 sequence at s[i]; 0 when there is none
// (a stray byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8SequenceLength(std::string_view s, size_t i);

// Appends the sequence at text[i], or U+FFFD where none starts there;
// returns how many bytes of `text` it took.
size_t AppendUtf8Sequence(std::string& out, std::string_view text, size_t i);

// `text` with every sequence that is not well-formed UTF-8 as U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);

// `text` for a line of plain output: control characters escaped as \n,
// \r, \t or \u001B, and bytes that are not UTF-8 as U+FFFD.
std::string PrintableText(std::string_view text);

}  // namespace numconv

#endif
