#ifndef NUMFILTER_FRAME_TAG_IDS_H
#define NUMFILTER_FRAME_TAG_IDS_H

// TagIds under which the reader reports the format's elements: sf 301-359,
// ls 101-107, sfa 501-502, each namespace's names in ascending byte order.

#include <cstdint>

enum TagId : uint16_t {
  kSfSFTCellStylePropertyDateTimeFormat = 301,  // sf:SFTCellStylePropertyDateTimeFormat
  kSfSFTCellStylePropertyDurationFormat = 302,  // sf:SFTCellStylePropertyDurationFormat
  kSfSFTCellStylePropertyFormatType = 303,  // sf:SFTCellStylePropertyFormatType
  kSfSFTCellStylePropertyNumberFormat = 304,  // sf:SFTCellStylePropertyNumberFormat
  kSfArray = 305,  // sf:array
  kSfAuthors = 306,  // sf:authors
  kSfB = 307,  // sf:b
  kSfCb = 308,  // sf:cb
  kSfCellStyle = 309,  // sf:cell-style
  kSfCf = 310,  // sf:cf
  kSfCfRef = 311,  // sf:cf-ref
  kSfColSpan = 312,  // sf:col-span
  kSfColumns = 313,  // sf:columns
  kSfComment = 314,  // sf:comment
  kSfConditionalNumberFormat = 315,  // sf:conditional-number-format
  kSfConditions = 316,  // sf:conditions
  kSfCopyright = 317,  // sf:copyright
  kSfCt = 318,  // sf:ct
  kSfD = 319,  // sf:d
  kSfDatasource = 320,  // sf:datasource
  kSfDateFormat = 321,  // sf:date-format
  kSfDateFormatRef = 322,  // sf:date-format-ref
  kSfDefaultFormat = 323,  // sf:default-format
  kSfDrawables = 324,  // sf:drawables
  kSfDu = 325,  // sf:du
  kSfDurationFormat = 326,  // sf:duration-format
  kSfDurationFormatRef = 327,  // sf:duration-format-ref
  kSfF = 328,  // sf:f
  kSfG = 329,  // sf:g
  kSfGrid = 330,  // sf:grid
  kSfGridColumn = 331,  // sf:grid-column
  kSfInterstitialIndexes = 332,  // sf:interstitial-indexes
  kSfInterstitialStrings = 333,  // sf:interstitial-strings
  kSfKeywords = 334,  // sf:keywords
  kSfLayer = 335,  // sf:layer
  kSfLayers = 336,  // sf:layers
  kSfMetadata = 337,  // sf:metadata
  kSfN = 338,  // sf:n
  kSfNumber = 339,  // sf:number
  kSfNumberFormat = 340,  // sf:number-format
  kSfNumberFormatRef = 341,  // sf:number-format-ref
  kSfO = 342,  // sf:o
  kSfP = 343,  // sf:p
  kSfPair = 344,  // sf:pair
  kSfPairFirst = 345,  // sf:pair-first
  kSfPairSecond = 346,  // sf:pair-second
  kSfPm = 347,  // sf:pm
  kSfProjects = 348,  // sf:projects
  kSfRb = 349,  // sf:rb
  kSfRd = 350,  // sf:rd
  kSfRn = 351,  // sf:rn
  kSfS = 352,  // sf:s
  kSfSl = 353,  // sf:sl
  kSfString = 354,  // sf:string
  kSfT = 355,  // sf:t
  kSfTabularInfo = 356,  // sf:tabular-info
  kSfTabularModel = 357,  // sf:tabular-model
  kSfTitle = 358,  // sf:title
  kSfV = 359,  // sf:v
  kLsArray = 101,  // ls:array
  kLsDocument = 102,  // ls:document
  kLsPageInfo = 103,  // ls:page-info
  kLsString = 104,  // ls:string
  kLsStylesheet = 105,  // ls:stylesheet
  kLsWorkspace = 106,  // ls:workspace
  kLsWorkspaceArray = 107,  // ls:workspace-array
  kSfaS = 501,  // sfa:s
  kSfaString = 502,  // sfa:string
};

// Attribute namespace numbers (also the numbers the tag maps are
// registered under).
enum NamespaceNumber : uint32_t {
  kNsSfa = 100,
  kNsSf = 300,
  kNsLs = 700,
};

#endif
