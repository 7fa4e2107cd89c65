// numconv: converts Numbers '08 and '09 documents through the filter
// module to JSON, CSV, HTML or a trace of its output calls, and prints
// summaries of them (`numconv info`). See HelpText() for the command line.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
#include "numconv/host/text_output.h"
#include "numconv/host/trace_recorder.h"
#include "numconv/host/xlsx_writer.h"
#include "options.h"

namespace fs = std::filesystem;

namespace numconv {
namespace {

enum ExitStatus { kExitConverted = 0, kExitFailed = 1, kExitUsage = 2 };

struct Document {
  std::string path;
  std::string problem;  // set when the operand could not even be looked at
};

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
    last_ = name;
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

  JobResult Run(const Document& doc, const Plan& plan, bool bufferInfo) {
    JobResult result;
    if (!doc.problem.empty()) {
      console_.Message("numconv: " + doc.path + ": " + doc.problem);
      return result;
    }
    try {
      result.converted = Convert(doc, plan, bufferInfo, &result.infoText);
    } catch (const std::bad_alloc&) {
      console_.Message("numconv: " + doc.path + ": out of memory");
    } catch (const std::exception& e) {
      console_.Message("numconv: " + doc.path + ": " + e.what());
    }
    return result;
  }

 private:
  bool Convert(const Document& doc, const Plan& plan, bool bufferInfo, std::string* infoText) {
    // The package's members decide the module: archives of the 2013+
    // format go to its module when there is one.
    const DocumentFormat format = DocumentPackage::FormatOf(doc.path);
    const FilterModule& module = format == DocumentFormat::kIwa && iwaModule_ != nullptr ? *iwaModule_ : module_;
    DocumentPackage package(doc.path);
    std::unique_ptr<TextOutput> out;
    std::string where;  // the output, for the messages
    if (!options_.info && options_.format == OutputFormat::kXlsx) {
      where = plan.path;  // the writer makes the file itself
    } else if (options_.info) {
      out = bufferInfo ? std::make_unique<TextOutput>() : std::make_unique<TextOutput>(stdout, false);
    } else if (plan.toStdout) {
      out = std::make_unique<TextOutput>(stdout, false);
      where = "standard output";
    } else if (!plan.path.empty()) {
      std::string why;
      out.reset(TextOutput::Create(plan.path, &why));
      if (!out) {
        console_.Message("numconv: cannot write " + plan.path + ": " + why);
        return false;
      }
      where = plan.path;
    } else {
      std::error_code ec;
      fs::create_directories(plan.csvFolder, ec);
      if (ec) {
        console_.Message("numconv: cannot make the folder " + plan.csvFolder + ": " + ec.message());
        return false;
      }
      where = plan.csvFolder;
    }

    std::string source = BaseName(doc.path);
    std::unique_ptr<DocumentSink> sink;
    std::unique_ptr<TraceRecorder> recorder;
    CsvFolderWriter* csvFolder = nullptr;
    CsvTableWriter* csvTable = nullptr;
    XlsxWriter* xlsx = nullptr;
    if (options_.info) {
      sink = std::make_unique<InfoWriter>(out.get(), [&package, source, format] {
        std::string heading = source + ": " + ContainerWords(package);
        if (format == DocumentFormat::kIwa) heading += std::string(", ") + DocumentFormatName(format);
        if (!package.member().empty() && format != DocumentFormat::kIwa) heading += ", member " + package.member();
        return heading;
      });
    } else {
      switch (options_.format) {
        case OutputFormat::kJson:
          sink = std::make_unique<JsonWriter>(out.get(), source, &package.member());
          break;
        case OutputFormat::kHtml:
          sink = std::make_unique<HtmlWriter>(out.get(), source);
          break;
        case OutputFormat::kTrace:
          sink = std::make_unique<DocumentSink>();
          recorder = std::make_unique<TraceRecorder>();
          // The recorder writes its lines to the file itself; nothing goes
          // through the output's buffer.
          recorder->streamTo(out->file());
          break;
        case OutputFormat::kXlsx: {
          auto writer = std::make_unique<XlsxWriter>(plan.path);
          xlsx = writer.get();
          sink = std::move(writer);
          break;
        }
        case OutputFormat::kCsv:
          if (plan.csvFolder.empty()) {
            auto writer = std::make_unique<CsvTableWriter>(out.get(), options_.table, options_.display);
            csvTable = writer.get();
            sink = std::move(writer);
          } else {
            auto writer = std::make_unique<CsvFolderWriter>(plan.csvFolder, options_.display);
            csvFolder = writer.get();
            sink = std::move(writer);
          }
          break;
      }
    }

    ConversionResult result = numconv::Convert(module, package, *sink, recorder.get());
    bool ok = result.status == ConversionStatus::kConverted;
    if (out && !out->Close()) {
      console_.Message("numconv: cannot write " + (where.empty() ? std::string("standard output") : where));
      ok = false;
    }
    // A document that could not be opened leaves no file behind.
    if (result.status == ConversionStatus::kOpenFailed) {
      std::error_code ec;
      if (!plan.path.empty()) fs::remove(plan.path, ec);
      if (plan.ownFolder) fs::remove(plan.csvFolder, ec);  // only when empty
    }
    if (out && options_.info && bufferInfo) *infoText = out->text();

    if (!ok && !result.message.empty()) {
      std::string line = "numconv: " + doc.path + ": " + result.message;
      bool partial = result.status == ConversionStatus::kUnreadable || result.status == ConversionStatus::kOutOfMemory;
      if (partial && !options_.info) line += "; what was read before that is written to " + where;
      console_.Message(line);
    }
    if (csvTable != nullptr && !csvTable->error().empty() && result.status == ConversionStatus::kConverted) {
      console_.Message("numconv: " + doc.path + ": " + csvTable->error());
      ok = false;
    }
    if (xlsx != nullptr) {
      for (const std::string& note : xlsx->notes()) console_.Message("numconv: " + doc.path + ": " + note);
      if (!xlsx->error().empty()) {
        console_.Message("numconv: " + doc.path + ": " + xlsx->error());
        ok = false;
      }
    }
    if (csvFolder != nullptr) {
      if (!csvFolder->error().empty()) {
        console_.Message("numconv: " + csvFolder->error());
        ok = false;
      }
      if (csvFolder->files().empty() && result.status == ConversionStatus::kConverted) {
        console_.Message("numconv: " + doc.path + ": the document holds no table");
        ok = false;
      }
    }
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
    std::fprintf(stderr, "numconv: %s\nTry 'numconv --help' for more.\n", error.c_str());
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
    std::error_code ec;
    fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status) && !IsPackageFolder(input)) {
      searched = true;
      std::vector<std::string> found;
      SearchFolder(input, &found);
      if (found.empty()) {
        std::fprintf(stderr, "numconv: %s: no .numbers documents in this folder\n", input.c_str());
        anyFolderEmpty = true;
      }
      for (const std::string& path : found) docs.push_back(Document{path, ""});
    } else {
      docs.push_back(Document{input, ""});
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
      std::fprintf(stderr, "numconv: cannot make the folder %s%s%s\n", options.outputDir.c_str(),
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
    for (size_t i; (i = next.fetch_add(1)) < docs.size();) {
      results[i] = runner.Run(docs[i], plans[i], bufferInfo);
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

int main(int argc, char** argv) { return numconv::Main(argc, argv); }
