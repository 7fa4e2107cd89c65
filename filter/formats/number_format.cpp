#include "filter/formats/number_format.h"

#include <new>

#include "filter/formats/style_ref.h"
#include "numfilter/numfilter.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/reader_calls.h"

NumberFormat::~NumberFormat() {
  InterstitialString* node = interstitialHead;
  while (node != nullptr) {
    InterstitialString* next = node->next;
    delete node;
    node = next;
  }
}

namespace {

const int16_t kStatusFailed = 9;

bool ReadIntAttribute(XmlReader* reader, uint32_t ns, const char* name, int32_t* value) {
  Attribute attr;
  if (ReadAttribute(reader, ns, name, &attr) != kXmlOk) return false;
  *value = XL12WToI(attr.text, attr.count);
  return true;
}

bool Equals(const Attribute& attr, const char* ascii) {
  uint32_t i = 0;
  for (; ascii[i] != '\0'; ++i)
    if (i >= attr.count || attr.text[i] != static_cast<uint8_t>(ascii[i])) return false;
  return i == attr.count;
}

int32_t BoundCount(int32_t value) { return value > kMaxFormatCount ? kMaxFormatCount : value; }

int32_t CurrencyOf(const Attribute& attr) {
  static const char* const kCodes[] = {"USD", "EUR", "GBP", "JPY"};
  for (int32_t i = 0; i < 4; ++i)
    if (Equals(attr, kCodes[i])) return kCurrencyUsd + i;
  return kCurrencyNone;
}

// The attributes of the start tag; each one absent leaves its field as it is.
void ReadAttributes(XmlReader* reader, NumberFormat* f) {
  Attribute attr;
  if (ReadAttribute(reader, kNsSfa, "ID", &attr) == kXmlOk) f->ref = ParseStyleRef(attr.text, attr.count);

  int32_t value = 0;
  if (ReadIntAttribute(reader, kNsSf, "format-decimal-places", &value)) f->decimalPlaces = value;
  // 65535 means none given. Stylesheets also hold 65534: every count beyond
  // the bound counts as none, rather than making thousands of digits.
  if (f->decimalPlaces > kMaxFormatCount) f->decimalPlaces = -1;
  if (ReadIntAttribute(reader, kNsSf, "non-space-decimal-placeholders", &value) && BoundCount(value) > f->decimalPlaces)
    f->decimalPlaces = BoundCount(value);
  if (ReadIntAttribute(reader, kNsSf, "min-integer-width", &value)) f->minIntegerWidth = BoundCount(value);
  if (ReadIntAttribute(reader, kNsSf, "non-space-integer-placeholders", &value) &&
      BoundCount(value) > f->minIntegerWidth)
    f->minIntegerWidth = BoundCount(value);

  if (ReadAttribute(reader, kNsSf, "format-string", &attr) == kXmlOk) f->formatString.assign(attr.text, attr.count);
  if (ReadIntAttribute(reader, kNsSf, "format-negative-style", &value)) f->negativeStyle = value;
  // The accuracy means something only for a fraction format.
  if (ReadIntAttribute(reader, kNsSf, "format-type", &value) && value == 4 &&
      ReadIntAttribute(reader, kNsSf, "format-fraction-accuracy", &value))
    f->fractionAccuracy = value;
  if (ReadAttribute(reader, kNsSf, "format-currency-code", &attr) == kXmlOk) f->currency = CurrencyOf(attr);
  if (ReadAttribute(reader, kNsSf, "format-show-thousands-separator", &attr) == kXmlOk && Equals(attr, "true"))
    f->showThousandsSeparator = 1;
  if (ReadAttribute(reader, kNsSf, "format-use-accounting-style", &attr) == kXmlOk && Equals(attr, "true"))
    f->accountingStyle = 1;
}

// Up to the next interstitial-strings tag: every string's sfa:string
// becomes a node at the tail of the list.
int16_t ReadInterstitialStrings(XmlReader* reader, NumberFormat* f) {
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == kSfInterstitialStrings) return kXmlOk;
    if (tag.tagId != kSfString || IsEndTag(tag)) continue;
    Attribute attr;
    status = ReadAttribute(reader, kNsSfa, "string", &attr);
    if (status != kXmlOk) return status;
    InterstitialString* node = new (std::nothrow) InterstitialString;
    if (node == nullptr) return kStatusFailed;
    // Linked before its text is copied: a copy that finds no memory throws,
    // and the record then still owns the node.
    if (f->interstitialTail == nullptr) {
      f->interstitialHead = node;
      f->indexCursor = node;
    } else {
      f->interstitialTail->next = node;
    }
    f->interstitialTail = node;
    node->text.assign(attr.text, attr.count);
  }
}

// Up to the next interstitial-indexes tag: the n-th number gives the n-th
// string its position; a number with no string left is a broken format.
int16_t ReadInterstitialIndexes(XmlReader* reader, NumberFormat* f) {
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == kSfInterstitialIndexes) return kXmlOk;
    if (tag.tagId != kSfNumber || IsEndTag(tag)) continue;
    Attribute attr;
    status = ReadAttribute(reader, kNsSfa, "number", &attr);
    if (status != kXmlOk && status != kXmlAttributeAbsent) return status;
    if (f->indexCursor == nullptr) return kStatusFailed;
    f->indexCursor->position = status == kXmlOk ? static_cast<uint32_t>(XL12WToI(attr.text, attr.count)) : 0;
    f->indexCursor = f->indexCursor->next;
  }
}

}  // namespace

int16_t ParseNumberFormat(XmlReader* reader, NumberFormat* format) {
  ReadAttributes(reader, format);
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    switch (tag.tagId) {
      case kSfNumberFormat:
      case kSfDefaultFormat:
        return kXmlOk;
      // A tag of either list element, start or end, reads on to the next
      // tag of that element.
      case kSfInterstitialStrings:
        status = ReadInterstitialStrings(reader, format);
        break;
      case kSfInterstitialIndexes:
        status = ReadInterstitialIndexes(reader, format);
        break;
      default:
        status = SkipElement(reader, tag);
        break;
    }
    if (status != kXmlOk) return status;
  }
}

int16_t ParseConditionalFormat(XmlReader* reader, ConditionalFormat* format) {
  // Index of the condition being read; it stops at kMaxConditions, where
  // every further pair and number format is read but not kept.
  int32_t k = 0;
  auto advance = [&k] {
    if (k < kMaxConditions) ++k;
  };
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    const bool end = IsEndTag(tag);
    switch (tag.tagId) {
      case kSfConditions:
        if (end) format->conditionCount = k;
        k = 0;
        break;
      case kSfPair:
        if (end) advance();
        break;
      case kSfPairFirst: {
        if (end) break;
        Attribute attr;
        status = ReadAttribute(reader, kNsSfa, "number", &attr);
        if (status == kXmlOk && k < kMaxConditions)
          format->conditionOperator[k] = static_cast<uint32_t>(XL12WToI(attr.text, attr.count));
        break;
      }
      case kSfPairSecond: {
        if (end) break;
        Attribute attr;
        status = ReadAttribute(reader, kNsSfa, "number", &attr);
        if (k < kMaxConditions)
          format->conditionValue[k] =
              status == kXmlOk && attr.text != nullptr ? tern::WString::stringToDouble(attr.text, nullptr) : 0.0;
        break;
      }
      // Start or end tag alike: an end tag that reaches this loop (the
      // format before it stopped at a nested default-format) reads the
      // next condition's format from there.
      case kSfNumberFormat:
        if (k < kMaxConditions) {
          status = ParseNumberFormat(reader, &format->conditionFormat[k]);
        } else {
          NumberFormat dropped;
          status = ParseNumberFormat(reader, &dropped);
        }
        advance();
        break;
      case kSfDefaultFormat:
        if (!end) status = ParseNumberFormat(reader, &format->defaultFormat);
        break;
      case kSfConditionalNumberFormat:
        if (end) return kXmlOk;
        break;
      default:
        break;
    }
    if (status != kXmlOk) return status;
  }
}
