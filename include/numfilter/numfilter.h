/*
 * numfilter.h: the whole contract between a conversion host and a
 * numfilter module.
 *
 * A host loads the module (dlopen, LoadLibrary, or by linking against it),
 * takes its entry table with VwGetRtns, creates an instance record, registers
 * its own output routines by ID, opens a document through a file object of
 * its own (HostFile) and then calls VwStreamSection and VwStreamRead in turn
 * until the document ends. Everything the module has to say arrives as calls
 * to those output routines. docs/host-guide.md walks through a whole host.
 *
 * The header is C99 and C++. Every value a host sees is defined here once;
 * the module is built from the same header.
 */
#ifndef NUMFILTER_NUMFILTER_H
#define NUMFILTER_NUMFILTER_H

#include <stdint.h>

/* Version of this header and of the module built from it. */
#define NUMFILTER_VERSION "1.1.0"
#define NUMFILTER_VERSION_MAJOR 1
#define NUMFILTER_VERSION_MINOR 1
#define NUMFILTER_VERSION_PATCH 0

#if defined(NUMFILTER_BUILDING) && !defined(_WIN32)
#define NUMFILTER_EXPORT __attribute__((visibility("default")))
#else
/* On Windows the module-definition file names the exports. */
#define NUMFILTER_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Basic types
 * --------------------------------------------------------------------- */

/* The instance record. Made by VwAllocProc, released by VwFreeProc; every
 * call on one record must come from one thread at a time. Its layout is the
 * module's own: a host only passes its address. */
typedef struct FilterProc FilterProc;

/* A word that carries an address: 32 bits on 32-bit targets, as wide as a
 * pointer elsewhere, so a 64-bit host can pass its own context. The two
 * user words of VwSetUser follow the own arguments of every output call. */
typedef uintptr_t UserWord;

/* Any output routine; it is called through the prototype of its ID. */
typedef void (*SORoutine)(void);

/* Any entry of the entry table; cast to the prototype of its entry. */
typedef void (*EntryPoint)(void);

/* ------------------------------------------------------------------------
 * Entry table
 * --------------------------------------------------------------------- */

/* The host's table of 36 entries that VwGetRtns fills. Entry n of the
 * protocol is entries[n - 1]. */
typedef struct EntryTable {
  EntryPoint entries[36];
} EntryTable;

/* Entry numbers (counted from 1). Entries not listed are null. */
enum {
  kEntryStreamOpen = 1,    /* VwStreamOpen */
  kEntryStreamSection = 2, /* VwStreamSection */
  kEntryStreamRead = 3,    /* VwStreamRead */
  kEntryStreamTell = 4,    /* returns 0: the module has no stream positions */
  kEntryStreamSeek = 5,    /* returns 0 */
  kEntryGetInfo = 6,       /* VwGetInfo */
  kEntryGetData = 7,       /* VwGetData */
  kEntrySetData = 8,       /* VwSetData */
  kEntryLocalUp = 9,       /* VwLocalUp */
  kEntryLocalDown = 10,    /* VwLocalDown */
  kEntryAllocProc = 11,    /* VwAllocProc */
  kEntryFreeProc = 12,     /* VwFreeProc */
  kEntrySetUser = 13,      /* VwSetUser */
  kEntrySetSoRtn = 14,     /* VwSetSoRtn */
  kEntryStreamClose = 15,  /* VwStreamClose */
  kEntryNoOp = 18,         /* the no-op routine (SODummy) */
  kEntryDoSpecial = 19,    /* returns 0: no special requests */
  kEntryCount = 36
};

/* Interface versions passed to VwGetRtns. The version decides how much of
 * the table is written; entries it does not reach keep what the host put
 * there. Entries 35 and 36 are always written (null). */
enum {
  kInterfaceNone = 0,      /* only entries 35 and 36 */
  kInterfaceBase = 1,      /* entries 1 to 18 */
  kInterfaceSpecial = 19,  /* also entry 19 */
  kInterfaceExtended = 23, /* also entries 20 to 23 (null) */
  kInterfaceCurrent = 30   /* all 36 entries; what a new host passes */
};

/* ------------------------------------------------------------------------
 * Information codes of VwGetInfo
 * --------------------------------------------------------------------- */

enum {
  kInfoSaveSize = 1,    /* 16 bits: size of the SectionSave, kSectionSaveSize */
  kInfoStateSize = 2,   /* 16 bits: size of the stream state, kStreamStateSize */
  kInfoValue3 = 3,      /* 16 bits: 544 */
  kInfoValue4 = 4,      /* 16 bits: 400 */
  kInfoValue5 = 5,      /* 16 bits: 440 */
  kInfoValue6 = 6,      /* 16 bits: 1 */
  kInfoFileType = 7,    /* 16 bits: the file type the module reads */
  kInfoBuildDate = 8,   /* 12 bytes: "Mmm dd yyyy" and a zero byte */
  kInfoBuildTime = 9,   /* 9 bytes: "hh:mm:ss" and a zero byte */
  kInfoValue10 = 10,    /* 16 bits: 0 */
  kInfoValue11 = 11,    /* 16 bits: 0 */
  kInfoValue12 = 12,    /* 32 bits: 0x12345678 */
  kInfoValue13 = 13     /* 32 bits: 0 */
};

enum {
  kSectionSaveSize = 576,  /* bytes a host keeps to read a section again */
  kStreamStateSize = 616,  /* VwGetInfo code 2 of the XML module */
  kFileTypeNumbersXml = 1201, /* VwGetInfo code 7 of the XML module */
  kFileTypeNumbersIwa = 1202  /* VwGetInfo code 7 of the module for the
                                 2013+ format (.iwa archives) */
};

/* ------------------------------------------------------------------------
 * The host's file object
 * --------------------------------------------------------------------- */

/* A host's file object: the operation table first, the host's own data
 * after it. The module calls only close (first place) and request (seventh
 * place); the places between serve a reader that reads the member. A member
 * is read from its start to its end. */
typedef struct HostFile HostFile;

/* Closes the object and releases what it holds. */
typedef void (*HostFileCloseFn)(HostFile* file);
/* Reads up to `count` bytes at the current offset; `*got` receives how many
 * (0 at the end). Returns 0 on success. */
typedef int32_t (*HostFileReadFn)(HostFile* file, void* buffer, uint32_t count, uint32_t* got);
/* Moves to `offset`. Returns 0 on success. */
typedef int32_t (*HostFileSeekFn)(HostFile* file, uint32_t offset);
/* Writes the current offset. Returns 0 on success. */
typedef int32_t (*HostFileTellFn)(HostFile* file, uint32_t* offset);
/* Writes the size in bytes. A host that cannot tell returns non-zero and
 * the member is read to its end instead. */
typedef int32_t (*HostFileSizeFn)(HostFile* file, uint32_t* size);
/* A request on the object in `*slot`: request 39 may replace it with the
 * package object; requests 40 and 41 write the member's object there;
 * requests 42 and 43 leave the slot alone. Returns 0 on success; `reserved`
 * is 0. */
typedef int32_t (*HostFileRequestFn)(HostFile** slot, int32_t code, void* argument, int32_t reserved);

struct HostFile {
  HostFileCloseFn close;
  HostFileReadFn read;
  HostFileSeekFn seek;
  HostFileTellFn tell;
  HostFileSizeFn size;
  void* reserved; /* always null; keeps request in the seventh place */
  HostFileRequestFn request;
};

/* Request codes. */
enum {
  /* On the HostFile given to VwStreamOpen, argument null: open the document
   * as a package. `*slot` then holds the object through which members are
   * reached (it may be replaced). */
  kRequestOpenPackage = 39,
  /* On the package object, argument a MemberRequest: open one member and
   * write its HostFile to `*slot`. The module asks for "index.apxl", then
   * "index.xml". */
  kRequestOpenMember = 40,
  /* On the package object, argument a MemberPathRequest: open the member
   * of any name length and write its HostFile to `*slot`. */
  kRequestOpenMemberPath = 41,
  /* On the package object, argument a MemberListRequest: list the names
   * of the package's members. `*slot` is left as it is. */
  kRequestListMembers = 42,
  /* On a member object, argument a MemberBufferRequest: lend the module
   * memory to read the whole member into. Optional: a host that answers
   * non-zero, as it does for any code it does not know, leaves the module
   * to allocate its own. A host converting document after document can
   * lend the same memory each time, sparing each document a fresh
   * allocation and the page faults of touching it. `*slot` is left as it
   * is. */
  kRequestLendBuffer = 43
};

/* Argument of request 40: the package object, followed directly by the
 * member's name as zero-terminated 8-bit text. */
typedef struct MemberRequest {
  HostFile* package;
  char name[16];
} MemberRequest;

/* Argument of request 41. `name` is zero-terminated UTF-8 with '/'
 * between folders ("Index/Tables/Tile-3.iwa"). */
typedef struct MemberPathRequest {
  HostFile* package;
  const char* name;
} MemberPathRequest;

/* Argument of request 42. The host writes to `length` the bytes the whole
 * list takes: every member name as zero-terminated UTF-8, one after the
 * other, in any order. It writes the names into `buffer` only when
 * `length` <= `capacity`, so a module may ask first with capacity 0. A
 * package whose documents keep their members in a nested Index.zip lists
 * (and opens through request 41) the members of that zip as its own. */
typedef struct MemberListRequest {
  HostFile* package;
  char* buffer;
  uint32_t capacity;
  uint32_t length;
} MemberListRequest;

/* Argument of request 43. The module sets `member` (the object asked) and
 * `size`, the bytes it needs; the host writes to `buffer` the address of
 * at least `size` writable bytes of any content, aligned for any type. The
 * memory is the module's from then until it closes that member object; the
 * module touches none of it after the close. */
typedef struct MemberBufferRequest {
  HostFile* member;
  uint32_t size;
  void* buffer;
} MemberBufferRequest;

/* ------------------------------------------------------------------------
 * Output routines
 * --------------------------------------------------------------------- */

/* Routine IDs. Each routine takes its own arguments (the prototypes below)
 * and then the two user words. A text or value passed by address is valid
 * only during the call. The module never looks at a routine's result. */
enum {
  kSOEmitChar = 1,      /* a literal character inside a format block */
  kSOEmitCode = 2,      /* kCodeEndOfText, or a FormatCode in a format block */
  kSOEmitBreak = 5,     /* kBreakDocument, kBreakSection or kBreakCell */
  kSOBeginColumns = 12, /* the column entries of a section follow */
  kSOEndColumns = 16,   /* the column entries are complete */
  kSOSectionKind = 18,  /* (kSectionSpreadsheet, 0, 0): a section begins */
  kSOAbort = 20,        /* kAbortUnreadable or kAbortNoMemory */
  kSOOpenBlock = 49,    /* a format or property block begins */
  kSOCloseBlock = 50,   /* the innermost open block ends */
  kSOAddString = 51,    /* a name the host keeps; it writes back a handle */
  kSOColumnEntry = 54,  /* one column: width in twips, letters handle */
  kSOSkipCells = 59,    /* empty positions passed over */
  kSOTextCell = 60,     /* a text cell; its text follows (129, then code 13) */
  kSOValueCell = 61,    /* a value cell with its format; 62 follows */
  kSOCellValue = 62,    /* the 8-byte value of a cell or of a condition */
  kSOSetCharSet = 90,   /* the character set of the property text that follows */
  kSOSetAttr = 99,      /* an attribute: see the kAttr numbers */
  kSOSectionName = 102, /* the section's name, by handle */
  kSOEmitText = 129,    /* UTF-16 text */
  kSOIdMax = 141        /* IDs run from 1 to 141; 119 and 120 have no entry */
};

typedef void (*SOEmitCharFn)(uint16_t unit, UserWord, UserWord);
typedef void (*SOEmitCodeFn)(uint16_t code, UserWord, UserWord);
/* `zero` is 0. */
typedef void (*SOEmitBreakFn)(int32_t kind, int32_t zero, UserWord, UserWord);
typedef void (*SOBeginColumnsFn)(UserWord, UserWord);
typedef void (*SOEndColumnsFn)(UserWord, UserWord);
/* (1, 0, 0). */
typedef void (*SOSectionKindFn)(int32_t kind, int32_t a, int32_t b, UserWord, UserWord);
/* The module does not rely on SOAbort returning; when it does return, the
 * current export call ends and emits nothing more. */
typedef void (*SOAbortFn)(int32_t code, UserWord, UserWord);
/* (kBlockFormat, StyleRef, null): a format definition;
 * (kBlockProperty, property number, word): a property;
 * (kBlockPropertyName, word of the enclosing property block, word). */
typedef void (*SOOpenBlockFn)(uint32_t tag, uint32_t number, uint32_t* word, UserWord, UserWord);
/* `minusOne` is -1. Blocks nest and close innermost first. */
typedef void (*SOCloseBlockFn)(uint32_t tag, int32_t minusOne, UserWord, UserWord);
/* The host stores the text and writes a handle to `*handle`, which the module
 * passes to SOColumnEntry or SOSectionName. */
typedef void (*SOAddStringFn)(const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle,
                              UserWord, UserWord);
/* `two` is 2. */
typedef void (*SOColumnEntryFn)(uint32_t width, uint32_t nameHandle, int32_t two, UserWord, UserWord);
/* (count, 0, 0, 0); count is at least 1. */
typedef void (*SOSkipCellsFn)(int32_t count, int32_t a, int32_t b, int32_t c, UserWord, UserWord);
/* (0, 0, 0). */
typedef void (*SOTextCellFn)(int32_t a, int32_t b, int32_t c, UserWord, UserWord);
/* (2, 0, the StyleRef of the cell's format). */
typedef void (*SOValueCellFn)(int32_t two, int32_t zero, uint32_t format, UserWord, UserWord);
/* (kValueKindNumber, 0, value) or (kValueKindZero, 0, 0.0). */
typedef void (*SOCellValueFn)(int32_t kind, int32_t zero, const double* value, UserWord, UserWord);
typedef void (*SOSetCharSetFn)(uint32_t charSet, UserWord, UserWord);
typedef void (*SOSetAttrFn)(int32_t attribute, uint32_t a, uint32_t b, uint32_t c, UserWord, UserWord);
/* `one` is 1. */
typedef void (*SOSectionNameFn)(uint32_t nameHandle, int32_t one, UserWord, UserWord);
/* No terminator is counted. */
typedef void (*SOEmitTextFn)(const uint16_t* text, uint32_t count, uint32_t charSet, UserWord, UserWord);

/* Character-set words. */
#define kCharSetUtf16 0x14B00000u   /* UTF-16 text */
#define kCharSetLetters 0x30100u    /* column letters, one 16-bit unit each */

/* Kinds of SOEmitBreak. */
enum {
  kBreakDocument = 2, /* the document has ended; no section follows */
  kBreakSection = 3,  /* the section's cells are complete */
  kBreakCell = 4      /* the current cell is complete */
};

/* Codes of SOAbort. */
enum {
  kAbortUnreadable = 9, /* the document is damaged or not of the format */
  kAbortNoMemory = 13   /* memory ran out */
};

/* Section kinds of SOSectionKind. */
enum { kSectionSpreadsheet = 1 };

/* Attribute numbers of SOSetAttr, with the values that go with them. */
enum {
  kAttrColumnEnd = 79,     /* (79, 1, 0, 0): after each column entry */
  kAttrDateBase = 84,      /* (84, Julian day of date value 0, 0, 0) */
  kAttrCondition = 128,    /* (128, comparison, 0, StyleRef): a condition entry */
  kAttrRowEnd = 145,       /* (145, 3, positions, 0): the row ends; see kRowPositions */
  kAttrColumnsBegin = 165  /* (165, kColumnsBeginValue, 0, 0): before the column entries */
};

enum {
  kColumnsBeginValue = 0x2000000,
  /* Positions of a row: a row end moves the host to the next multiple. */
  kRowPositions = 256,
  /* Positions of a row of a table wider than 256 columns (up to 1000, which
   * the module of the 2013+ format sends): its row ends carry this number
   * instead, the first of them before the table's first row. */
  kWideRowPositions = 1024,
  /* Julian day number of 1 January 2001, sent with kAttrDateBase. */
  kDateBaseJulianDay = 2451911
};

/* Block tags of SOOpenBlock and SOCloseBlock. */
#define kBlockFormat 0xA0100000u       /* a format definition */
#define kBlockProperty 0xA0010004u     /* a document property */
#define kBlockPropertyName 0x201C0000u /* the name of a named property */

/* Property numbers of kBlockProperty. */
enum {
  kPropertyComment = 1,
  kPropertyKeywords = 2,
  kPropertyAuthors = 4,
  kPropertyTitle = 6,
  kPropertyProjects = 39,
  kPropertyNamed = 500 /* the name follows in a kBlockPropertyName block */
};

/* Value kinds of SOCellValue. */
enum {
  kValueKindZero = 0,  /* the value is 0.0 */
  kValueKindNumber = 4 /* the value is the double passed */
};

/* ------------------------------------------------------------------------
 * Format definitions
 * --------------------------------------------------------------------- */

/* The elements of a format block, sent with SOEmitCode; literal characters
 * come as SOEmitChar, condition entries as SOSetAttr(kAttrCondition) and
 * SOCellValue. kCodeEndOfText also ends every text cell's text. */
enum {
  kCodeEndOfText = 13,
  kCodeDigit = 256,         /* a digit, shown always (0) */
  kCodeOptionalDigit = 257, /* a digit, shown when significant (#) */
  kCodeDecimalPoint = 259,
  kCodePercent = 260,       /* the value is shown times 100, with % */
  kCodeCurrency = 265,      /* the currency sign ($) */
  kCodeThousands = 266,     /* group the integer part by thousands */
  kCodeExponent = 267,      /* scientific: the exponent follows */
  kCodeFractionOneDigit = 273,    /* up to one digit: 1/3 */
  kCodeFractionTwoDigits = 274,   /* up to two digits: 21/64 */
  kCodeFractionThreeDigits = 275, /* up to three digits */
  kCodeFractionHalves = 276,
  kCodeFractionQuarters = 277,
  kCodeFractionEighths = 278,
  kCodeFractionSixteenths = 279,
  kCodeFractionTenths = 280,
  kCodeFractionHundredths = 281,
  kCodeDayTwoDigits = 289,
  kCodeDay = 290,
  kCodeMonthTwoDigits = 291,
  kCodeMonth = 292,
  kCodeMonthName = 293,
  kCodeMonthAbbreviated = 294,
  kCodeYearFourDigits = 295,
  kCodeYearTwoDigits = 296,
  kCodeHoursTwoDigits = 297,
  kCodeHours = 298,
  kCodeMinutesTwoDigits = 299,
  kCodeMinutes = 300,
  kCodeSecondsTwoDigits = 301,
  kCodeSeconds = 302,
  kCodeAmPm = 303,
  kCodeDateSeparator = 304,
  kCodeTimeSeparator = 305,
  kCodeTwentyFourHours = 306, /* hours count 0 to 23 */
  kCodeWeekdayName = 307,
  kCodeDuration = 316 /* first element of a duration block */
};

/* Comparison codes of a condition entry, SOSetAttr(kAttrCondition, code, 0,
 * format): the entry's format applies when the cell's value compares so
 * with the entry's SOCellValue. The first entry that holds, in the order
 * sent, picks the format. */
enum {
  kCompareBelow = 1,   /* value < entry */
  kCompareAtMost = 2,  /* value <= entry */
  kCompareEqual = 3,   /* value == entry */
  kCompareAbove = 4,   /* value > entry */
  kCompareAtLeast = 5, /* value >= entry */
  kCompareDefault = 8  /* every other value; no SOCellValue follows */
};

/* StyleRef: the 32-bit reference by which a value cell names its format and
 * a format block says which format it defines. */
typedef uint32_t StyleRef;

/* Kind bits of a StyleRef. */
#define kKindCellStyle 0x40000000u
#define kKindNumberFormat 0x20000000u
#define kKindDateFormat 0x10000000u
#define kKindDurationFormat 0x04000000u
#define kKindComputedFormat 0x00800000u
/* Variants of a number format's reference. */
#define kFlagFractionVariant 0x08000000u /* the fraction block of the format */
#define kFlagPositiveSection 0x02000000u /* the section for values >= 0 */
#define kFlagNegativeSection 0x01000000u /* the section for values < 0 */

/* Reserved references. */
#define kStyleRefNone 0x80000000u
#define kNoNumberFormat 0xA0000000u          /* default number format */
#define kDefaultScientificFormat 0xA0000001u /* 0.00000E00 */
#define kDefaultGroupedFormat 0xA0000002u    /* #,##0 */
#define kNoDateFormat 0x90000000u            /* default date-time format */
#define kNoDurationFormat 0x84000000u        /* default duration format */
#define kStyleRefNoId 0xFFFFFFFFu

/* ------------------------------------------------------------------------
 * Status values a host sees
 * --------------------------------------------------------------------- */

enum {
  kStatusOk = 0,
  kStatusOpenFailed = 9, /* VwStreamOpen: the document cannot be opened */
  kStatusNoTable = 10    /* VwStreamSection: the first call found no table */
};

/* ------------------------------------------------------------------------
 * Exports
 * --------------------------------------------------------------------- */

/* Fills as much of `table` as `version` reaches (see the interface
 * versions). */
NUMFILTER_EXPORT void VwGetRtns(EntryTable* table, uint16_t version);
/* A new instance record, all routines empty; null when memory ran out. */
NUMFILTER_EXPORT FilterProc* VwAllocProc(void);
/* Releases the record; a document still open in it is not closed. */
NUMFILTER_EXPORT void VwFreeProc(FilterProc* proc);
/* Writes the value of information code `code` to `output` and returns 1;
 * returns 0 and writes nothing for an unknown code. */
NUMFILTER_EXPORT uint32_t VwGetInfo(void* output, uint16_t code);
/* Copies the SectionSave (kSectionSaveSize bytes) out to / in from the
 * host's buffer. A block copied out after a call and copied back in makes
 * the next VwStreamSection or VwStreamRead go on from there. */
NUMFILTER_EXPORT void VwGetData(void* buffer, FilterProc* proc);
NUMFILTER_EXPORT void VwSetData(const void* buffer, FilterProc* proc);
/* Writes `handle` to `*result` and sets every routine to the no-op one:
 * call it before VwSetSoRtn. */
NUMFILTER_EXPORT void VwLocalUp(UserWord handle, UserWord* result, FilterProc* proc);
/* Writes `handle` to `*result`. */
NUMFILTER_EXPORT void VwLocalDown(UserWord handle, UserWord* result);
/* Registers the routine of `id` (1 to kSOIdMax, not 119 or 120; others are
 * ignored). Null registers the no-op routine. ID 121 also fills entry 4. */
NUMFILTER_EXPORT void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc);
/* Sets the two words that follow the arguments of every output call. */
NUMFILTER_EXPORT void VwSetUser(UserWord word1, UserWord word2, FilterProc* proc);

/* Opens a document through `file`: request 39 on it, then request 40 on the
 * package and, when the member tells its size, request 43 on the member
 * (the module of the 2013+ format makes request 42, then request 41 for
 * each .iwa member, and reads every member whole during the open).
 * Returns kStatusOk, or kStatusOpenFailed when it cannot be opened.
 * `openInfo`, when not null, receives two words: 1 and kCharSetUtf16, also
 * when the open fails. The unused arguments are 0. */
NUMFILTER_EXPORT int16_t VwStreamOpen(HostFile* file, int32_t unused1, int32_t unused2, uint32_t* openInfo,
                                      FilterProc* proc);
/* Releases what the open obtained (closes the member and the package). Safe
 * after a failed open and twice. */
NUMFILTER_EXPORT void VwStreamClose(int32_t unused, FilterProc* proc);
/* Announces the next section and its columns. The first call also sends the
 * default formats, the formats of the document's styles and its
 * properties; it returns kStatusNoTable when the document holds no table.
 * When no table is left, it sends SOEmitBreak(kBreakDocument). */
NUMFILTER_EXPORT int16_t VwStreamSection(int32_t unused, FilterProc* proc);
/* Sends the current section's cells in row order, then
 * SOEmitBreak(kBreakSection). Returns 0. */
NUMFILTER_EXPORT int16_t VwStreamRead(int32_t unused, FilterProc* proc);

/* The null-operation routine (returns 0), under three names. */
NUMFILTER_EXPORT int16_t VwStreamTell(void);
NUMFILTER_EXPORT int16_t VwStreamSeek(void);
NUMFILTER_EXPORT int16_t VwDoSpecial(void);

/* The no-op routine, under four names. */
NUMFILTER_EXPORT void SODummy(void);
NUMFILTER_EXPORT void VwStreamReadRecord(void);
NUMFILTER_EXPORT void VwGetSectionDataFunc(void);
NUMFILTER_EXPORT void VwSetSectionDataFunc(void);

#ifdef __cplusplus
} /* extern "C" */

/* Decimal UTF-16 text of `count` units to a signed 32-bit integer: an
 * optional leading minus, then digits only; 0 at the first other unit; wraps
 * on overflow. It keeps C++ linkage because hosts find it under its
 * decorated name (on Windows "?XL12WToI@@YAHQBGI@Z"), which encodes exactly
 * this signature; a C host reaches it only by that symbol. */
NUMFILTER_EXPORT int XL12WToI(const unsigned short* const text, unsigned int count);
#endif

#endif /* NUMFILTER_NUMFILTER_H */
