/* minimal_host.c: a whole conversion host in plain C (docs/host-guide.md).
 *   minimal_host DOCUMENT [MODULE]
 * DOCUMENT is a package folder (holding index.apxl or index.xml) or a plain
 * XML member file; MODULE is the filter module (default libnumfilter.so.1).
 * Each table is printed as its sheet:table name, one line of tab-separated
 * fields per row, and an empty line. Texts are UTF-8 with tab, line feed,
 * carriage return and backslash written \t \n \r \\; numbers, date-times
 * and durations are the filter's values, printed with "%.15g". Exit status:
 * 0 when the document was read to its end, 1 when it could not be opened or
 * was unreadable, 2 for a bad command line or a module that will not load. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <numfilter/numfilter.h>

/* Routines keep the prototypes of their IDs and places, whatever they use. */
#pragma GCC diagnostic ignored "-Wunused-parameter"

/* The file objects: the document, its package, the member. */
enum { kDocument, kPackage, kMember };
typedef struct Object {
  HostFile file; /* first: the module passes the HostFile's address */
  int kind;
  int folder;       /* the document is a folder, not a member file */
  const char* path; /* the document's */
  FILE* stream;     /* a member's */
} Object;

/* The module closes the package and the member; the document is ours. */
static void ObjectClose(HostFile* file) {
  Object* o = (Object*)file;
  if (o->kind == kDocument) return;
  if (o->stream != NULL) fclose(o->stream);
  free(o);
}
/* The module reads a member once, from its start until `*got` is 0. */
static int32_t ObjectRead(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
  Object* o = (Object*)file;
  *got = o->stream != NULL ? (uint32_t)fread(buffer, 1, count, o->stream) : 0;
  return o->stream == NULL || ferror(o->stream) ? 1 : 0;
}
static int32_t ObjectSize(HostFile* file, uint32_t* size) {
  Object* o = (Object*)file;
  struct stat st;
  if (o->stream == NULL || fstat(fileno(o->stream), &st) != 0 || st.st_size > (off_t)UINT32_MAX) return 1;
  *size = (uint32_t)st.st_size;
  return 0;
}
/* A folder's member has a plain name not starting with a dot; a member file
 * stands for any member. Regular files only: a FIFO would wait for a writer. */
static FILE* OpenMember(const Object* package, const char* name) {
  char path[4096];
  struct stat st;
  if (package->folder && (name[0] == '\0' || name[0] == '.' || strchr(name, '/') != NULL)) return NULL;
  if (snprintf(path, sizeof path, package->folder ? "%s/%s" : "%s", package->path, name) >= (int)sizeof path)
    return NULL;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? fopen(path, "rb") : NULL;
}
/* 39 on the document puts a new package object in the slot; 40 on the
 * package puts the member's object there. Non-zero refuses. */
static int32_t ObjectRequest(HostFile** slot, int32_t code, void* argument, int32_t reserved) {
  const MemberRequest* request = argument;
  const Object* from;
  FILE* stream = NULL;
  Object* made;
  if (code == kRequestOpenPackage) {
    if ((from = (const Object*)*slot) == NULL || from->kind != kDocument) return 1;
  } else {
    from = code == kRequestOpenMember && request != NULL ? (const Object*)request->package : NULL;
    if (from == NULL || from->kind != kPackage || (stream = OpenMember(from, request->name)) == NULL) return 1;
  }
  if ((made = malloc(sizeof *made)) == NULL && stream != NULL) fclose(stream);
  if (made == NULL) return 1;
  *made = *from; /* the operations, the path */
  made->kind = stream != NULL ? kMember : kPackage;
  made->stream = stream;
  *slot = &made->file;
  return 0;
}

/* The output routines; the first user word is the Output. */
typedef struct Name { uint16_t* units; uint32_t count; } Name; /* a string of SOAddString */
typedef struct Output {
  Name* names; /* this section's strings; a handle is a place in it, from 1 */
  uint32_t nameCount;
  int blockDepth;     /* format and property blocks open: what comes in them is no cell */
  uint32_t rowFields; /* positions printed in the current row */
  int ended;          /* SOEmitBreak(kBreakDocument) came */
  int32_t abortCode;
} Output;

/* UTF-16 to escaped UTF-8; a lone surrogate becomes U+FFFD. */
static void PutText(const uint16_t* text, uint32_t count) {
  const char* escape;
  uint32_t i, c;
  int n;
  for (i = 0; i < count; ++i) {
    c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : NULL;
    if (escape != NULL) { fputs(escape, stdout); continue; }
    n = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3; /* continuation bytes */
    putchar((int)(n == 0 ? c : ((0xFFu << (7 - n)) & 0xFF) | c >> 6 * n));
    while (n-- > 0) putchar((int)(0x80 | (c >> 6 * n & 0x3F)));
  }
}

static void ForgetNames(Output* out) { while (out->nameCount > 0) free(out->names[--out->nameCount].units); }

/* One more position of the row: a tab before every field but the first. */
static void NextField(Output* out) { if (out->rowFields++ > 0) putchar('\t'); }

static void OnSectionKind(int32_t kind, int32_t a, int32_t b, UserWord w, UserWord u) {
  ForgetNames((Output*)w);
  ((Output*)w)->rowFields = 0;
}
/* When memory runs out the handle is 0 and the name is not printed. */
static void OnAddString(const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle, UserWord w,
                        UserWord u) {
  Output* out = (Output*)w;
  Name* grown = realloc(out->names, (out->nameCount + 1) * sizeof *grown);
  uint16_t* copy = malloc(count * sizeof *copy + 1);
  *handle = 0;
  if (grown != NULL) out->names = grown;
  if (grown == NULL || copy == NULL) { free(copy); return; }
  if (count > 0) memcpy(copy, text, count * sizeof *copy);
  out->names[out->nameCount].units = copy;
  out->names[out->nameCount].count = count;
  *handle = ++out->nameCount;
}
static void OnSectionName(uint32_t handle, int32_t one, UserWord w, UserWord u) {
  Output* out = (Output*)w;
  if (handle == 0 || handle > out->nameCount) return;
  PutText(out->names[handle - 1].units, out->names[handle - 1].count);
  putchar('\n');
}
static void OnOpenBlock(uint32_t tag, uint32_t n, uint32_t* p, UserWord w, UserWord u) { ((Output*)w)->blockDepth++; }
static void OnCloseBlock(uint32_t tag, int32_t minusOne, UserWord w, UserWord u) { ((Output*)w)->blockDepth--; }
static void OnSkipCells(int32_t count, int32_t a, int32_t b, int32_t c, UserWord w, UserWord u) {
  while (count-- > 0) NextField((Output*)w);
}
static void OnTextCell(int32_t a, int32_t b, int32_t c, UserWord w, UserWord u) { NextField((Output*)w); }
static void OnValueCell(int32_t two, int32_t zero, uint32_t format, UserWord w, UserWord u) { NextField((Output*)w); }
/* Property texts and the texts of formats come inside their blocks; any
 * other text is a text cell's. */
static void OnEmitText(const uint16_t* text, uint32_t count, uint32_t charSet, UserWord w, UserWord u) {
  if (((Output*)w)->blockDepth == 0) PutText(text, count);
}
/* Inside a format block the value is a condition's, not a cell's. */
static void OnCellValue(int32_t kind, int32_t zero, const double* value, UserWord w, UserWord u) {
  if (((Output*)w)->blockDepth == 0) printf("%.15g", kind == kValueKindNumber && value != NULL ? *value : 0.0);
}
/* A row end closes the row; the one that comes before any position of a
 * section (when its first cell stands in A1) closes nothing. */
static void OnSetAttr(int32_t attribute, uint32_t a, uint32_t b, uint32_t c, UserWord w, UserWord u) {
  Output* out = (Output*)w;
  if (attribute == kAttrRowEnd && out->rowFields > 0) { putchar('\n'); out->rowFields = 0; }
}
static void OnEmitBreak(int32_t kind, int32_t zero, UserWord w, UserWord u) {
  if (kind == kBreakSection) putchar('\n');
  if (kind == kBreakDocument) ((Output*)w)->ended = 1;
}
/* Nothing more comes in this export call; a half-written row is ended. */
static void OnAbort(int32_t code, UserWord w, UserWord u) {
  Output* out = (Output*)w;
  out->abortCode = code;
  if (out->rowFields > 0) putchar('\n');
}

static const struct { int16_t id; SORoutine routine; } kRoutines[] = {
    {kSOSectionKind, (SORoutine)OnSectionKind}, {kSOAddString, (SORoutine)OnAddString},
    {kSOSectionName, (SORoutine)OnSectionName}, {kSOOpenBlock, (SORoutine)OnOpenBlock},
    {kSOCloseBlock, (SORoutine)OnCloseBlock},   {kSOSkipCells, (SORoutine)OnSkipCells},
    {kSOTextCell, (SORoutine)OnTextCell},       {kSOValueCell, (SORoutine)OnValueCell},
    {kSOEmitText, (SORoutine)OnEmitText},       {kSOCellValue, (SORoutine)OnCellValue},
    {kSOSetAttr, (SORoutine)OnSetAttr},         {kSOEmitBreak, (SORoutine)OnEmitBreak},
    {kSOAbort, (SORoutine)OnAbort},
};

/* Driving the filter through its entry table. */
#define ENTRY(n, type) ((type)table.entries[(n) - 1])

static int Fail(int status, const char* what, const char* why) {
  fprintf(stderr, "minimal_host: %s%s\n", what, why);
  return status;
}

int main(int argc, char** argv) {
  void *module, *symbol;
  void (*getRtns)(EntryTable*, uint16_t);
  EntryTable table = {{0}};
  Output out = {0};
  Object document = {{ObjectClose, ObjectRead, NULL, NULL, ObjectSize, NULL, ObjectRequest}, kDocument, 0, NULL, NULL};
  struct stat st;
  FilterProc* proc;
  UserWord handle;
  uint16_t fileType = 0;
  size_t i;
  int status = 0;

  if (argc < 2 || argc > 3) return Fail(2, "usage: minimal_host DOCUMENT [MODULE]", "");
  module = dlopen(argc == 3 ? argv[2] : "libnumfilter.so.1", RTLD_NOW | RTLD_LOCAL);
  if (module == NULL || (symbol = dlsym(module, "VwGetRtns")) == NULL) return Fail(2, "", dlerror());
  memcpy(&getRtns, &symbol, sizeof getRtns); /* ISO C has no cast from void* to a function */
  getRtns(&table, kInterfaceCurrent);
  if (ENTRY(kEntryGetInfo, uint32_t(*)(void*, uint16_t))(&fileType, kInfoFileType) != 1 ||
      fileType != kFileTypeNumbersXml)
    return Fail(2, "the module is no filter for Numbers documents", "");
  if (stat(argv[1], &st) != 0) return Fail(1, argv[1], ": no such file or folder");
  document.folder = S_ISDIR(st.st_mode);
  document.path = argv[1];

  /* The record; every routine the no-op one, then ours; the user words. */
  if ((proc = ENTRY(kEntryAllocProc, FilterProc * (*)(void))()) == NULL) return Fail(1, "out of memory", "");
  ENTRY(kEntryLocalUp, void (*)(UserWord, UserWord*, FilterProc*))(0, &handle, proc);
  for (i = 0; i < sizeof kRoutines / sizeof kRoutines[0]; ++i)
    ENTRY(kEntrySetSoRtn, void (*)(int16_t, SORoutine, FilterProc*))(kRoutines[i].id, kRoutines[i].routine, proc);
  ENTRY(kEntrySetUser, void (*)(UserWord, UserWord, FilterProc*))((UserWord)&out, 0, proc);

  if (ENTRY(kEntryStreamOpen, int16_t(*)(HostFile*, int32_t, int32_t, uint32_t*, FilterProc*))(
          &document.file, 0, 0, NULL, proc) != kStatusOk) {
    status = Fail(1, argv[1], ": cannot be opened (no index.apxl or index.xml)");
  } else {
    /* A section, then its cells, until the document ends. Each section call
     * starts a section, ends the document or aborts. */
    for (;;) {
      if (ENTRY(kEntryStreamSection, int16_t(*)(int32_t, FilterProc*))(0, proc) != kStatusOk || out.ended ||
          out.abortCode != 0)
        break;
      ENTRY(kEntryStreamRead, int16_t(*)(int32_t, FilterProc*))(0, proc);
      if (out.ended || out.abortCode != 0) break;
    }
    if (out.abortCode != 0)
      status = Fail(1, argv[1], out.abortCode == kAbortNoMemory ? ": out of memory" : ": the document is unreadable");
  }
  ENTRY(kEntryStreamClose, void (*)(int32_t, FilterProc*))(0, proc); /* also after a failed open */
  ENTRY(kEntryFreeProc, void (*)(FilterProc*))(proc);
  ForgetNames(&out);
  free(out.names);
  dlclose(module);
  return fflush(stdout) == 0 ? status : 1;
}
