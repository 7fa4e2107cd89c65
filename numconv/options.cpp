/*
 * Turns numconv's argument vector into an Options struct and supplies the help text and the output
 * file extensions. ParseOptions makes one pass over the arguments, handing values that need
 * checking to the small parsers in the unnamed namespace, then tests which options may be combined
 * once all are known. Failure is reported as a false return plus a message, with nothing printed
 * or thrown here. Fields whose option is absent are left untouched, so the caller should pass a
 * freshly constructed Options whose defaults still stand.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace numconv {

namespace {

// Matches the whole word, case included: "csv" is accepted, "CSV" is not. *format keeps its
// earlier value when the result is false.
bool ParseFormat(const std::string& text, OutputFormat* format) {
  if (text == "json") *format = OutputFormat::kJson;
  else if (text == "csv") *format = OutputFormat::kCsv;
  else if (text == "html") *format = OutputFormat::kHtml;
  else if (text == "trace") *format = OutputFormat::kTrace;
  else if (text == "xlsx") *format = OutputFormat::kXlsx;
  else return false;
  return true;
}

bool ParseJobs(const std::string& text, int* jobs) {
  // Four characters at most bounds the result to 9999, so atoi below cannot overflow an int.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *jobs = std::atoi(text.c_str());
  // "0" and "0000" pass the digit test and are turned down only here, after *jobs has been
  // overwritten with 0.
  return *jobs >= 1;
}

// "1G", "300M", "64K", "1000": bytes; false for anything else or zero.
bool ParseSize(const std::string& text, uint64_t* bytes) {
  // Twelve characters hold at most twelve digits, so n stays below 10^12 and the uint64_t sum in
  // the loop cannot wrap.
  if (text.empty() || text.size() > 12) return false;
  uint64_t n = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + static_cast<uint64_t>(text[i] - '0');
  // A unit with no digits before it, such as "M", is not a size.
  if (i == 0) return false;
  std::string unit = text.substr(i);
  // -1 marks an unknown unit. No suffix means plain bytes, and a suffix must match in full, so
  // "5MB" keeps -1 and is refused.
  int shift = unit.empty() ? 0 : -1;
  if (unit == "K" || unit == "k" || unit == "KiB") shift = 10;
  if (unit == "M" || unit == "m" || unit == "MiB") shift = 20;
  if (unit == "G" || unit == "g" || unit == "GiB") shift = 30;
  // The limit is shifted down instead of n up, so the test itself cannot overflow: for M it is
  // 0xFFFFFF00 >> 20 = 4095, so "4095M" passes and "4096M" fails; for G it is 3. shift < 0 has to
  // come first, because shifting by a negative count is undefined.
  if (shift < 0 || n == 0 || n > (kLargestMemberLimit >> shift)) return false;
  *bytes = n << shift;
  return true;
}

}  // namespace

// The raw string is returned exactly as laid out, line breaks included, and a closing parenthesis
// directly followed by a double quote would end it early. The defaults and limits quoted in it are
// plain text, so a change to Options or to the parsers has to be repeated here by hand.
const char* HelpText() {
  return R"(Usage: numconv [OPTIONS] DOCUMENT...
       numconv info DOCUMENT...

Converts spreadsheets saved by Numbers '08 and '09 (the XML format) to JSON,
CSV, HTML, Excel workbooks or a trace of the filter's output calls. A
DOCUMENT is a .numbers file (a zip package), a .numbers folder (a package
saved as a folder), any other folder, which is searched for .numbers
documents, or - for a zip package read from standard input.

Options:
  -t, --to FORMAT   what to write: json (the default), csv, html, trace or
                    xlsx (a workbook: needs -o)
  -o, --output DIR  write files into DIR (made if missing) instead of to
                    standard output: DOCUMENT.json, .html, .trace or .xlsx; for csv
                    one file per table, named after its sheet and table
                    (in a folder per document when there are several)
      --display     csv: every value as the document shows it, formatted
                    ("-$872.40", "90%", "10/1/09") instead of the raw value
                    ("-872.4", "0.9", "2009-10-01")
      --table TABLE only this table: its name, as "Sheet 1:Table 1" or just
                    "Table 1", or its position, as "2" (the second table of
                    the document; a message that lists the tables numbers
                    them so); needed for csv to standard output when the
                    document holds more than one
      --keep-empty  csv and html: write the whole grid, trailing empty rows
                    and columns included (by default they are left out)
      --max-member-size SIZE
                    refuse a document whose main member is larger than SIZE
                    (inflated), as 300M or 2G (default 1G, at most 4095M).
                    A conversion holds about one member in memory at a time:
                    a batch takes up to jobs x SIZE
  -j, --jobs N      convert N documents at a time (default: one per processor)
      --module PATH the filter module to load (default: libnumfilter.so.1
                    next to numconv, or in ../filter, ../lib or the library
                    folder of the installation from there)
  -q, --quiet       no progress bar and no summary line
  -h, --help        show this help
      --version     show numconv's version and the module's

numconv info prints what a document holds: its sheets and tables with their
sizes, cells by kind, format definitions and properties.

Examples:
  numconv info Budget.numbers
  numconv -t csv -o budget Budget.numbers      every table to budget/*.csv
  numconv -t csv --table Expenses Budget.numbers > expenses.csv
  numconv -t csv --display --table Expenses Budget.numbers
  numconv -t html Budget.numbers > budget.html
  numconv -t xlsx -o out Budget.numbers        out/Budget.xlsx
  numconv -o converted ~/Documents -j 4        every document found, as JSON

Exit status: 0 when every document converted, 1 when one or more did not
(the reason is printed; what could be read before a damaged part is still
written, but nothing is written for a document that could not be opened),
2 for a command line numconv cannot follow or a filter module it cannot
load. Files are written under a temporary name and take their own only
when complete.
)";
}

const char* FormatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kJson: return ".json";
    case OutputFormat::kCsv: return ".csv";
    case OutputFormat::kHtml: return ".html";
    case OutputFormat::kTrace: return ".trace";
    case OutputFormat::kXlsx: return ".xlsx";
  }
  // Reached only for a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new format lacks a case.
  return "";
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  int i = 1;
  // "info" is a command only as the first argument; anywhere later it is taken as a document name.
  if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
    options->info = true;
    i = 2;
  }
  // Needed because format already defaults to kJson: the value alone cannot tell an explicit "-t
  // json" from no -t at all.
  bool formatGiven = false;
  bool operandsOnly = false;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is an operand, standard input, and so is an empty argument.
    if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      options->inputs.push_back(arg);
      continue;
    }
    // Has to precede the option parsing below. After "--", even "-x.numbers" is a document.
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    // --name=value and -xVALUE forms as well as separate values.
    std::string name = arg, value;
    // Kept apart from value so that "--output=" counts as an empty value given, and doesn't
    // swallow the next argument.
    bool hasValue = false;
    size_t eq = arg.find('=');
    // "--to=csv" splits into "--to" and "csv", "-j4" into "-j" and "4". Only t, o and j take an
    // attached value, so "-qh" stays whole and ends as an unknown option.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    } else if (arg.size() > 2 && arg[1] != '-' && std::strchr("toj", arg[1]) != nullptr) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      hasValue = true;
    }
    // Yields the attached value or else consumes the next argument, advancing the loop's own i so
    // that it isn't parsed again. That argument is taken whatever it looks like: "-o -q" names a
    // folder "-q".
    auto takeValue = [&](std::string* out) {
      if (hasValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) {
        *error = name + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (name == "-h" || name == "--help") {
      options->help = true;
    } else if (name == "--version") {
      options->version = true;
    } else if (name == "-q" || name == "--quiet") {
      options->quiet = true;
    } else if (name == "-t" || name == "--to") {
      std::string text;
      if (!takeValue(&text)) return false;
      if (!ParseFormat(text, &options->format)) {
        *error = "unknown format '" + text + "': use json, csv, html, trace or xlsx";
        return false;
      }
      formatGiven = true;
    } else if (name == "-o" || name == "--output") {
      if (!takeValue(&options->outputDir)) return false;
      // An empty outputDir means standard output, so an explicit empty value would pass for no -o
      // at all.
      if (options->outputDir.empty()) {
        *error = name + " needs a folder";
        return false;
      }
    } else if (name == "--display") {
      options->display = true;
    } else if (name == "--table") {
      if (!takeValue(&options->table)) return false;
      if (options->table.empty()) {
        *error = "--table needs a table's name or position";
        return false;
      }
    } else if (name == "--keep-empty") {
      options->keepEmpty = true;
    } else if (name == "--max-member-size") {
      std::string text;
      if (!takeValue(&text)) return false;
      if (!ParseSize(text, &options->maxMemberSize)) {
        *error = "--max-member-size needs a size from 1 to 4095M, as 300M or 2G, not '" + text + "'";
        return false;
      }
    } else if (name == "-j" || name == "--jobs") {
      std::string text;
      if (!takeValue(&text)) return false;
      if (!ParseJobs(text, &options->jobs)) {
        *error = "-j needs a number of jobs from 1 to 9999, not '" + text + "'";
        return false;
      }
    } else if (name == "--module") {
      if (!takeValue(&options->module)) return false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  // Comes before the checks below so that "numconv --help" works without a document. Errors found
  // in the loop still win: "--help --bogus" fails.
  if (options->help || options->version) return true;
  if (options->inputs.empty()) {
    *error = "no document given";
    return false;
  }
  // The combination checks wait until the loop is done, so the order of options doesn't matter:
  // "--display -t csv" equals "-t csv --display".
  if (options->info && (formatGiven || !options->outputDir.empty() || !options->table.empty())) {
    *error = "info prints to standard output and takes no -t, -o or --table";
    return false;
  }
  if (options->format == OutputFormat::kXlsx && options->outputDir.empty()) {
    *error = "-t xlsx writes a workbook file: give its folder with -o DIR";
    return false;
  }
  if (!options->table.empty() && options->format == OutputFormat::kTrace) {
    *error = "--table does not go with -t trace: a trace records every call the filter makes";
    return false;
  }
  size_t fromStdin = 0;
  // Each comparison adds 0 or 1. A "-" given after "--" counts as well.
  for (const std::string& input : options->inputs) fromStdin += input == "-";
  if (fromStdin > 1) {
    *error = "standard input (-) can be read only once";
    return false;
  }
  if (options->display && options->format != OutputFormat::kCsv) {
    *error = "--display goes with -t csv (html shows display text always, json gives both)";
    return false;
  }
  return true;
}

}  // namespace numconv
