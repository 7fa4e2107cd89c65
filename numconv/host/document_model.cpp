/*
 * Maps cell kinds, format kinds and property numbers to fixed words and derives a format's kind
 * from its elements. Nothing here keeps state, and the names returned are string literals, so
 * callers never free them.
 */
#include "numconv/host/document_model.h"

namespace numconv {

const char* CellKindName(CellKind kind) {
  switch (kind) {
    case CellKind::kNumber: return "number";
    case CellKind::kDate: return "date";
    case CellKind::kDuration: return "duration";
    case CellKind::kText: return "text";
  }
  return "text";
}

const char* FormatKindName(FormatKind kind) {
  switch (kind) {
    case FormatKind::kNumber: return "number";
    case FormatKind::kDate: return "date";
    case FormatKind::kDuration: return "duration";
    case FormatKind::kConditional: return "conditional";
  }
  return "number";
}

// Code 316 decides at once, while a date element is only noted, since a 316 may still follow it.
// An empty list is a number because onlyConditions starts out false; one literal beside the
// conditions has the same effect.
FormatKind ClassifyFormat(const std::vector<FormatElement>& elements) {
  bool dateElement = false;
  bool onlyConditions = !elements.empty();
  for (const FormatElement& e : elements) {
    if (e.type != FormatElement::Type::kCondition) onlyConditions = false;
    if (e.type != FormatElement::Type::kCode) continue;
    if (e.code == 316) return FormatKind::kDuration;
    // Day, month, year, time and weekday elements; 306 closes durations
    // too and decides nothing alone.
    if ((e.code >= 289 && e.code <= 305) || e.code == 307) dateElement = true;
  }
  if (dateElement) return FormatKind::kDate;
  return onlyConditions ? FormatKind::kConditional : FormatKind::kNumber;
}

const char* PropertyName(int32_t number) {
  switch (number) {
    case 1: return "comment";
    case 2: return "keywords";
    case 4: return "authors";
    case 6: return "title";
    case 39: return "projects";
  }
  return "";
}

}  // namespace numconv
