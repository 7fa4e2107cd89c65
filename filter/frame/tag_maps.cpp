/*
 * Maps each namespace and element name to the TagId that handlers compare against. VwStreamOpen
 * registers the rows of kTagMaps in order with its new reader, and the first refusal fails the
 * open. The element tables are private here and reached through those rows.
 */
#include "filter/frame/tag_maps.h"

#include <iterator>

#include "filter/frame/tag_ids.h"

namespace {

// Byte order puts the capitalised SFT names before the lowercase ones and a name before its
// hyphenated extensions, as "cf" before "cf-ref". Row i carries 301 + i, so a name inserted midway
// shifts the ids after it in tag_ids.h.
const TagMapEntry kSfTags[] = {
    {kSfSFTCellStylePropertyDateTimeFormat, "SFTCellStylePropertyDateTimeFormat"},
    {kSfSFTCellStylePropertyDurationFormat, "SFTCellStylePropertyDurationFormat"},
    {kSfSFTCellStylePropertyFormatType, "SFTCellStylePropertyFormatType"},
    {kSfSFTCellStylePropertyNumberFormat, "SFTCellStylePropertyNumberFormat"},
    {kSfArray, "array"},
    {kSfAuthors, "authors"},
    {kSfB, "b"},
    {kSfCb, "cb"},
    {kSfCellStyle, "cell-style"},
    {kSfCf, "cf"},
    {kSfCfRef, "cf-ref"},
    {kSfColSpan, "col-span"},
    {kSfColumns, "columns"},
    {kSfComment, "comment"},
    {kSfConditionalNumberFormat, "conditional-number-format"},
    {kSfConditions, "conditions"},
    {kSfCopyright, "copyright"},
    {kSfCt, "ct"},
    {kSfD, "d"},
    {kSfDatasource, "datasource"},
    {kSfDateFormat, "date-format"},
    {kSfDateFormatRef, "date-format-ref"},
    {kSfDefaultFormat, "default-format"},
    {kSfDrawables, "drawables"},
    {kSfDu, "du"},
    {kSfDurationFormat, "duration-format"},
    {kSfDurationFormatRef, "duration-format-ref"},
    {kSfF, "f"},
    {kSfG, "g"},
    {kSfGrid, "grid"},
    {kSfGridColumn, "grid-column"},
    {kSfInterstitialIndexes, "interstitial-indexes"},
    {kSfInterstitialStrings, "interstitial-strings"},
    {kSfKeywords, "keywords"},
    {kSfLayer, "layer"},
    {kSfLayers, "layers"},
    {kSfMetadata, "metadata"},
    {kSfN, "n"},
    {kSfNumber, "number"},
    {kSfNumberFormat, "number-format"},
    {kSfNumberFormatRef, "number-format-ref"},
    {kSfO, "o"},
    {kSfP, "p"},
    {kSfPair, "pair"},
    {kSfPairFirst, "pair-first"},
    {kSfPairSecond, "pair-second"},
    {kSfPm, "pm"},
    {kSfProjects, "projects"},
    {kSfRb, "rb"},
    {kSfRd, "rd"},
    {kSfRn, "rn"},
    {kSfS, "s"},
    {kSfSl, "sl"},
    {kSfString, "string"},
    {kSfT, "t"},
    {kSfTabularInfo, "tabular-info"},
    {kSfTabularModel, "tabular-model"},
    {kSfTitle, "title"},
    {kSfV, "v"},
};

// "array" and "string" also occur under sf; ids 101 and 104 here against 305 and 354 there let a
// handler tell them apart by tagId alone.
const TagMapEntry kLsTags[] = {
    {kLsArray, "array"},
    {kLsDocument, "document"},
    {kLsPageInfo, "page-info"},
    {kLsString, "string"},
    {kLsStylesheet, "stylesheet"},
    {kLsWorkspace, "workspace"},
    {kLsWorkspaceArray, "workspace-array"},
};

// These ids are for elements; the sfa:string that HandlePropertyChild reads is an attribute, found
// by kNsSfa and its name.
const TagMapEntry kSfaTags[] = {
    {kSfaS, "s"},
    {kSfaString, "string"},
};

}  // namespace

// A new namespace needs kTagMapCount raised too. With too few rows the array would still compile,
// its tail zeroed, and the open would register a null URI.
const TagMap kTagMaps[kTagMapCount] = {
    {"http://developer.apple.com/namespaces/sf", kNsSf, kSfTags, std::size(kSfTags)},
    {"http://developer.apple.com/namespaces/ls", kNsLs, kLsTags, std::size(kLsTags)},
    {"http://developer.apple.com/namespaces/sfa", kNsSfa, kSfaTags, std::size(kSfaTags)},
};

// Matches the id ranges, as 359 - 301 + 1 = 59. Only the counts are checked, not order or pairing.
static_assert(std::size(kSfTags) == 59 && std::size(kLsTags) == 7 && std::size(kSfaTags) == 2);
