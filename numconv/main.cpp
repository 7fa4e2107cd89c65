// numconv: converts Numbers '08 and '09 documents through the filter
// module to JSON, CSV, HTML or a trace of its output calls, and prints
// summaries of them (`numconv info`). See HelpText() for the command line.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "numconv/host/conversion.h"
#include "numconv/host/csv_writer.h"
#include "numconv/host/document_package.h"
#include "numconv/host/filter_module.h"
#include "numconv/host/html_writer.h"
#include "numconv/host/info_writer.h"
#include "numconv/host/json_writer.h"
#include "numconv/host/safe_name.h"
#include "numconv/host/shown_text.h"
#include "numconv/host/table_choice.h"
#include "numconv/host/text_output.h"
#include "numconv/host/trace_recorder.h"
#include "numconv/host/worker_buffer.h"
#include "numconv/host/xlsx_writer.h"
#include "options.h"

namespace fs = std::filesystem;

namespace numconv {

enum ExitStatus { kExitConverted = 0, kExitFailed = 1, kExitUsage = 2 };

namespace {

struct Document {
  std::string path;
  std::string problem;  // set when the operand could not even be looked at
  int fd = -1;          // "-": the package read from standard input
};

// The name a document goes by in messages, safe on one line.
std::string Shown(const Document& doc) { return doc.fd >= 0 ? "standard input" : PrintableText(doc.path); }

// A zip package from standard input, copied to an unnamed temporary file:
// zip needs to seek. -1 with the reason in `error` when it cannot.
int SpoolStandardInput(std::string* error) {
  FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return -1;
  }
  char buffer[64 * 1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (std::fwrite(buffer, 1, n, spool) != n) {
      *error = std::string("cannot copy standard input: ") + std::strerror(errno);
      std::fclose(spool);
      return -1;
    }
  }
  if (std::ferror(stdin) || std::fflush(spool) != 0) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    std::fclose(spool);
    return -1;
  }
  // The descriptor outlives the FILE: it is the document for the run.
  int fd = dup(fileno(spool));
  std::fclose(spool);
  if (fd < 0) *error = std::string("cannot keep standard input: ") + std::strerror(errno);
  return fd;
}

// Copies a spooled output to standard output; false when a write fails.
bool CopyToStandardOutput(FILE* spool, std::string* error) {
  if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  char buffer[64 * 1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, spool)) > 0) {
    if (std::fwrite(buffer, 1, n, stdout) != n) {
      *error = std::strerror(errno);
      return false;
    }
  }
  if (std::fflush(stdout) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool EndsWithNumbers(const std::string& name) {
  static const std::string kExt = ".numbers";
  if (name.size() <= kExt.size()) return false;
  for (size_t i = 0; i < kExt.size(); ++i) {
    char c = name[name.size() - kExt.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

// A folder that is a document of its own rather than one to search.
bool IsPackageFolder(const fs::path& folder) {
  if (EndsWithNumbers(folder.filename().string())) return true;
  std::error_code ec;
  for (const char* member : {"index.apxl", "index.xml", "index.apxl.gz", "index.xml.gz", "Index.zip",
                             "Index/Document.iwa"})
    if (fs::is_regular_file(folder / member, ec)) return true;
  return false;
}

// Every .numbers document below `folder`, in name order; package folders
// are taken whole, symbolic links to folders are not followed.
void SearchFolder(const fs::path& folder, std::vector<std::string>* found) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  std::vector<std::string> paths;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
      if (EndsWithNumbers(name)) {
        paths.push_back(entry.path().string());
        it.disable_recursion_pending();
      }
    } else if (entry.is_regular_file(typeError) && EndsWithNumbers(name)) {
      paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  found->insert(found->end(), paths.begin(), paths.end());
}

std::string StemOf(const std::string& path) {
  fs::path p(path);
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();  // "dir/X.numbers/"
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return SafeFileStem(name, "document");
}

std::string BaseName(const std::string& path) {
  fs::path p(path);
  std::string name = p.filename().string();
  return name.empty() ? p.parent_path().filename().string() : name;
}

// The progress bar, on standard error when it is a terminal, and every
// line numconv writes there (so that a message never lands inside the bar).
class Console {
 public:
  Console(size_t total, bool bar) : total_(total), bar_(bar) {}

  void Message(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "%s\n", line.c_str());
    DrawBar();
  }
  void Done(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    last_ = PrintableText(name);
    DrawBar();
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    bar_ = false;
  }

 private:
  void ClearBar() {
    if (bar_ && drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }
  void DrawBar() {
    if (!bar_ || total_ == 0) return;
    const int kWidth = 30;
    int filled = static_cast<int>(done_ * kWidth / total_);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::string name = last_.size() > 40 ? "..." + last_.substr(last_.size() - 37) : last_;
    std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done_, total_, name.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  std::mutex mutex_;
  size_t total_;
  size_t done_ = 0;
  bool bar_;
  bool drawn_ = false;
  std::string last_;
};

// Where one document's output goes.
struct Plan {
  bool toStdout = false;   // json, html, trace, csv --table; info
  std::string path;        // -o: the output file (json, html, trace)
  std::string csvFolder;   // -o with csv: the folder of its tables
  bool ownFolder = false;  // csvFolder is made for this document alone
};

struct JobResult {
  bool converted = false;
  std::string infoText;  // info of several documents, printed in order
};

std::string ContainerWords(const DocumentPackage& package) {
  switch (package.container()) {
    case DocumentPackage::Container::kZip: return "zip package";
    case DocumentPackage::Container::kFolder: return "package folder";
    case DocumentPackage::Container::kNone: break;
  }
  return "package";
}

class Runner {
 public:
  Runner(const Options& options, const FilterModule& module, const FilterModule* iwaModule, Console& console)
      : options_(options), module_(module), iwaModule_(iwaModule), console_(console) {}

  // `buffer` is the calling worker's, lent to the filter for the member.
  JobResult Run(const Document& doc, const Plan& plan, bool bufferInfo, WorkerBuffer* buffer) {
    JobResult result;
    if (!doc.problem.empty()) {
      console_.Message("numconv: " + Shown(doc) + ": " + doc.problem);
      return result;
    }
    try {
      result.converted = Convert(doc, plan, bufferInfo, buffer, &result.infoText);
    } catch (const std::bad_alloc&) {
      result.converted = false;
      console_.Message("numconv: " + Shown(doc) + ": out of memory");
    } catch (const std::exception& e) {
      result.converted = false;
      console_.Message("numconv: " + Shown(doc) + ": " + e.what());
    }
    return result;
  }

 private:
  // The output is held back where it could not be taken back: a choice of
  // table is known to be sound only at the end, so then standard output
  // gets a spooled copy.
  bool SpoolsStandardOutput() const {
    return !options_.table.empty() || options_.format == OutputFormat::kCsv;
  }

  bool Convert(const Document& doc, const Plan& plan, bool bufferInfo, WorkerBuffer* buffer, std::string* infoText) {
    const std::string shown = Shown(doc);
    // The package's members decide the module: archives of the 2013+
    // format go to its module when there is one.
    const DocumentFormat format = DocumentPackage::FormatOf(doc.path, doc.fd);
    const FilterModule& module = format == DocumentFormat::kIwa && iwaModule_ != nullptr ? *iwaModule_ : module_;
    DocumentPackage package(doc.path, options_.maxMemberSize, doc.fd);
    package.LendBuffersFrom(buffer);
    std::unique_ptr<TextOutput> out;
    std::string where;  // the output, for the messages
    bool spooled = false;
    if (!options_.info && options_.format == OutputFormat::kXlsx) {
      // The writer makes the file itself, under a temporary name; what is
      // in the way is looked at first all the same.
      std::string why;
      if (!TextOutput::MayReplace(plan.path, &why)) {
        console_.Message("numconv: cannot write " + PrintableText(plan.path) + ": " + why);
        return false;
      }
      where = plan.path;
    } else if (options_.info) {
      out = bufferInfo ? std::make_unique<TextOutput>() : std::make_unique<TextOutput>(stdout, false);
    } else if (plan.toStdout) {
      where = "standard output";
      if (SpoolsStandardOutput()) {
        FILE* spool = std::tmpfile();
        if (spool == nullptr) {
          console_.Message(std::string("numconv: cannot make a temporary file: ") + std::strerror(errno));
          return false;
        }
        out = std::make_unique<TextOutput>(spool, false);
        spooled = true;
      } else {
        out = std::make_unique<TextOutput>(stdout, false);
      }
    } else if (!plan.path.empty()) {
      std::string why;
      out.reset(TextOutput::Create(plan.path, &why));
      if (!out) {
        console_.Message("numconv: cannot write " + PrintableText(plan.path) + ": " + why);
        return false;
      }
      where = plan.path;
    } else {
      std::error_code ec;
      fs::create_directories(plan.csvFolder, ec);
      if (ec) {
        console_.Message("numconv: cannot make the folder " + PrintableText(plan.csvFolder) + ": " + ec.message());
        return false;
      }
      where = plan.csvFolder;
    }
    // A spooled output's FILE is closed here, after its copy is made.
    std::unique_ptr<FILE, int (*)(FILE*)> spoolFile(spooled ? out->file() : nullptr, &std::fclose);

    std::string source = doc.fd >= 0 ? std::string("-") : BaseName(doc.path);
    std::unique_ptr<DocumentSink> writer;
    std::unique_ptr<TraceRecorder> recorder;
    CsvFolderWriter* csvFolder = nullptr;
    CsvStreamWriter* csvStream = nullptr;
    HtmlWriter* html = nullptr;
    XlsxWriter* xlsx = nullptr;
    if (options_.info) {
      writer = std::make_unique<InfoWriter>(out.get(), [&package, source, format] {
        std::string heading = source + ": " + ContainerWords(package);
        if (format == DocumentFormat::kIwa) heading += std::string(", ") + DocumentFormatName(format);
        if (!package.member().empty() && format != DocumentFormat::kIwa) heading += ", member " + package.member();
        return heading;
      });
    } else {
      switch (options_.format) {
        case OutputFormat::kJson:
          writer = std::make_unique<JsonWriter>(out.get(), source, &package.member());
          break;
        case OutputFormat::kHtml: {
          auto page = std::make_unique<HtmlWriter>(out.get(), source, options_.keepEmpty);
          html = page.get();
          writer = std::move(page);
          break;
        }
        case OutputFormat::kTrace:
          writer = std::make_unique<DocumentSink>();
          recorder = std::make_unique<TraceRecorder>();
          // The recorder writes its lines to the file itself; nothing goes
          // through the output's buffer.
          recorder->streamTo(out->file());
          break;
        case OutputFormat::kXlsx: {
          auto book = std::make_unique<XlsxWriter>(plan.path);
          xlsx = book.get();
          writer = std::move(book);
          break;
        }
        case OutputFormat::kCsv:
          if (plan.csvFolder.empty()) {
            auto csv = std::make_unique<CsvStreamWriter>(out.get(), CsvOptions{options_.display, options_.keepEmpty});
            csvStream = csv.get();
            writer = std::move(csv);
          } else {
            auto csv = std::make_unique<CsvFolderWriter>(plan.csvFolder, CsvOptions{options_.display, options_.keepEmpty});
            csvFolder = csv.get();
            writer = std::move(csv);
          }
          break;
      }
    }
    // CSV to standard output takes one table: the one asked for or the
    // only one.
    std::unique_ptr<TableChoice> choice;
    if (!options_.table.empty() || csvStream != nullptr)
      choice = std::make_unique<TableChoice>(writer.get(), options_.table);
    DocumentSink& sink = choice ? static_cast<DocumentSink&>(*choice) : *writer;

    ConversionResult result = numconv::Convert(module, package, sink, recorder.get());
    bool ok = result.status == ConversionStatus::kConverted;
    const bool nothingRead = NothingRead(result.status) || !result.opened;

    // Why the output is not what was asked for, first cause only.
    std::string failure;
    if (!ok && !result.message.empty()) {
      failure = "numconv: " + shown + ": " + PrintableText(result.message);
      bool partial = !nothingRead && (result.status == ConversionStatus::kUnreadable ||
                                      result.status == ConversionStatus::kOutOfMemory);
      if (partial && !options_.info) failure += "; what was read before that is written to " + PrintableText(where);
    } else if (choice && !choice->error().empty()) {
      failure = "numconv: " + shown + ": " + choice->error();
    } else if (csvStream != nullptr && !csvStream->error().empty()) {
      failure = "numconv: " + csvStream->error();
    } else if (html != nullptr && !html->error().empty()) {
      failure = "numconv: " + html->error();
    } else if (csvFolder != nullptr && !csvFolder->error().empty()) {
      failure = "numconv: " + PrintableText(csvFolder->error());
    } else if (csvFolder != nullptr && csvFolder->files().empty()) {
      failure = "numconv: " + shown + ": the document holds no table";
    }
    // Nothing is kept of a document that could not be opened, of a table
    // choice that failed or of rows that could not be held back; what a
    // damaged document gave before its damage is.
    const bool spoolFailed = (csvStream != nullptr && !csvStream->error().empty()) || (html != nullptr && !html->error().empty());
    const bool keep = !nothingRead && !spoolFailed && !(choice && !choice->error().empty());
    if (!failure.empty()) ok = false;

    if (out && !keep) {
      out->Discard();
    } else if (out && !out->Close()) {
      if (failure.empty()) failure = "numconv: cannot write " + PrintableText(where) + ": " + out->error();
      ok = false;
    } else if (spooled) {
      std::string why;
      if (!CopyToStandardOutput(spoolFile.get(), &why)) {
        if (failure.empty()) failure = "numconv: cannot write standard output: " + why;
        ok = false;
      }
    }
    if (csvFolder != nullptr && !keep) csvFolder->RemoveFiles();
    if (!keep && plan.ownFolder) {
      std::error_code ec;
      fs::remove(plan.csvFolder, ec);  // only when empty
    }
    if (out && options_.info && bufferInfo) *infoText = out->text();
    if (xlsx != nullptr && keep) {
      for (const std::string& note : xlsx->notes()) console_.Message("numconv: " + shown + ": " + PrintableText(note));
      if (!xlsx->error().empty() && failure.empty()) failure = "numconv: " + shown + ": " + PrintableText(xlsx->error());
      if (!xlsx->error().empty()) ok = false;
    }
    if (!failure.empty()) console_.Message(failure);
    return ok;
  }

  const Options& options_;
  const FilterModule& module_;
  const FilterModule* iwaModule_;
  Console& console_;
};

bool LoadModule(const Options& options, FilterModule* module, std::string* error) {
  if (!options.module.empty()) {
    if (module->Load(options.module)) return true;
    *error = module->error();
    return false;
  }
  std::string tried;
  for (const std::string& path : DefaultModulePaths(ProgramDir())) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      tried += "\n  " + path;
      continue;
    }
    if (module->Load(path)) return true;
    *error = module->error();
    return false;
  }
  *error = std::string("cannot find the filter module ") + kModuleFileName + "; looked for:" + tried + "\ngive its place with --module PATH";
  return false;
}

int Main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "numconv: %s\nTry 'numconv --help' for more.\n", PrintableText(error).c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText(), stdout);
    return kExitConverted;
  }
  if (options.version) {
    std::printf("numconv %s\n", NUMFILTER_VERSION);
    FilterModule module;
    if (!LoadModule(options, &module, &error)) {
      std::fprintf(stderr, "numconv: %s\n", error.c_str());
      return kExitUsage;
    }
    std::printf("module %s\n", DescribeModule(module).c_str());
    return kExitConverted;
  }

  // The documents, operands first to last, folders searched.
  std::vector<Document> docs;
  bool searched = false;
  bool anyFolderEmpty = false;
  for (const std::string& input : options.inputs) {
    if (input == "-") {
      Document doc{input, "", -1};
      doc.fd = SpoolStandardInput(&doc.problem);
      docs.push_back(doc);
      continue;
    }
    std::error_code ec;
    fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status) && !IsPackageFolder(input)) {
      searched = true;
      std::vector<std::string> found;
      SearchFolder(input, &found);
      if (found.empty()) {
        std::fprintf(stderr, "numconv: %s: no .numbers documents in this folder\n", PrintableText(input).c_str());
        anyFolderEmpty = true;
      }
      for (const std::string& path : found) docs.push_back(Document{path, "", -1});
    } else {
      docs.push_back(Document{input, "", -1});
    }
  }
  const bool batch = docs.size() > 1 || searched;
  if (batch && !options.info && options.outputDir.empty()) {
    std::fprintf(stderr,
                 "numconv: %zu documents to convert: give a folder for them with -o DIR\n"
                 "Try 'numconv --help' for more.\n",
                 docs.size());
    return kExitUsage;
  }

  FilterModule module;
  if (!LoadModule(options, &module, &error)) {
    std::fprintf(stderr, "numconv: %s\n", error.c_str());
    return kExitUsage;
  }

  // Output places, fixed before anything runs so that they do not depend
  // on the order in which parallel jobs finish.
  std::vector<Plan> plans(docs.size());
  if (!options.outputDir.empty()) {
    std::error_code ec;
    fs::create_directories(options.outputDir, ec);
    if (ec || !fs::is_directory(options.outputDir)) {
      std::fprintf(stderr, "numconv: cannot make the folder %s%s%s\n", PrintableText(options.outputDir).c_str(),
                   ec ? ": " : "", ec ? ec.message().c_str() : "");
      return kExitFailed;
    }
    FileNamer namer;
    for (size_t i = 0; i < docs.size(); ++i) {
      if (options.format == OutputFormat::kCsv) {
        plans[i].csvFolder = batch ? options.outputDir + "/" + namer.Take(StemOf(docs[i].path), "")
                                   : options.outputDir;
        plans[i].ownFolder = batch;
      } else {
        plans[i].path = options.outputDir + "/" + namer.Take(StemOf(docs[i].path), FormatExtension(options.format));
      }
    }
  } else {
    for (Plan& plan : plans) plan.toStdout = true;
  }

  // The module of the 2013+ format is looked for beside the other; without
  // it those documents are refused as before.
  FilterModule iwaModule;
  bool haveIwa = false;
  for (const std::string& path : DefaultModulePaths(ProgramDir(), kIwaModuleFileName, "iwa"))
    if (!haveIwa && std::filesystem::exists(path)) haveIwa = iwaModule.Load(path);

  Console console(docs.size(), batch && !options.quiet && isatty(STDERR_FILENO));
  Runner runner(options, module, haveIwa ? &iwaModule : nullptr, console);
  std::vector<JobResult> results(docs.size());
  const auto started = std::chrono::steady_clock::now();

  size_t jobs = options.jobs > 0 ? static_cast<size_t>(options.jobs) : std::max(1u, std::thread::hardware_concurrency());
  // Documents written to standard output go one at a time, in order.
  if (!options.info && options.outputDir.empty()) jobs = 1;
  jobs = std::min(jobs, std::max<size_t>(docs.size(), 1));
  const bool bufferInfo = options.info && docs.size() > 1;
  std::atomic<size_t> next{0};
  auto work = [&] {
    // One member buffer per worker, reused document after document.
    WorkerBuffer buffer;
    for (size_t i; (i = next.fetch_add(1)) < docs.size();) {
      results[i] = runner.Run(docs[i], plans[i], bufferInfo, &buffer);
      console.Done(BaseName(docs[i].path));
    }
  };
  if (jobs <= 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < jobs; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  }
  console.Finish();

  size_t converted = 0;
  bool anyInfo = false;
  for (size_t i = 0; i < docs.size(); ++i) {
    if (results[i].converted) ++converted;
    if (bufferInfo && !results[i].infoText.empty()) {
      if (anyInfo) std::fputc('\n', stdout);
      std::fputs(results[i].infoText.c_str(), stdout);
      anyInfo = true;
    }
  }
  std::fflush(stdout);
  if (batch && !options.quiet) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    size_t failed = docs.size() - converted;
    std::fprintf(stderr, "numconv: %zu document%s, %zu %s, %zu failed, %.2f s\n", docs.size(),
                 docs.size() == 1 ? "" : "s", converted, options.info ? "read" : "converted", failed, seconds);
  }
  return converted == docs.size() && !anyFolderEmpty ? kExitConverted : kExitFailed;
}

}  // namespace
}  // namespace numconv

// Memory can run out anywhere, the command line and the module included:
// that ends the run as a failure, never as a crash.
int main(int argc, char** argv) {
  try {
    return numconv::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("numconv: out of memory\n", stderr);
    return numconv::kExitFailed;
  }
}
