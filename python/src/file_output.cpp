/*
 * Converts one document into a temporary file or folder beside its target, then renames that into
 * place. ConvertToFiles picks a writer by format, puts a CountingSink in front of it and lets
 * numconv::Convert push the document through both. The output is closed and checked before the
 * rename, and the temporary is removed when that check or the rename fails. BatchOutputNames works
 * apart from this and only computes names. The counter behind the temporary names is shared by all
 * threads of the process.
 */
#include "file_output.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "numconv/host/conversion.h"
#include "numconv/host/csv_writer.h"
#include "numconv/host/document_package.h"
#include "numconv/host/html_writer.h"
#include "numconv/host/json_writer.h"
#include "numconv/host/safe_name.h"
#include "numconv/host/text_output.h"
#include "numconv/host/worker_buffer.h"

namespace fs = std::filesystem;

namespace numfilter_python {

const char* const kTemporaryPrefix = ".numfilter-partial-";

namespace {

const char* Extension(FileFormat format) {
  switch (format) {
    case FileFormat::kJson: return ".json";
    case FileFormat::kHtml: return ".html";
    case FileFormat::kCsv: break;
  }
  return "";
}

// Passes every call on and counts the cells that hold something.
class CountingSink : public numconv::DocumentSink {
 public:
  // The sink passed in is borrowed and must outlive this one. DocumentSink lets a class leave
  // calls out, as CellRecords does, so each call needs an override here or the writer would not
  // receive it.
  explicit CountingSink(numconv::DocumentSink* inner) : inner_(inner) {}

  void BeginTable(const numconv::SectionInfo& s) override { inner_->BeginTable(s); }
  void RowDone(const numconv::SectionInfo& s, const numconv::Row& row) override {
    cells += row.cells.size();
    inner_->RowDone(s, row);
  }
  void EndTable(const numconv::SectionInfo& s) override { inner_->EndTable(s); }
  void FormatDefined(const numconv::FormatDefinition& f, bool inTable) override { inner_->FormatDefined(f, inTable); }
  void PropertyRead(const numconv::Property& p) override { inner_->PropertyRead(p); }
  void EndDocument(const numconv::Outcome& o) override { inner_->EndDocument(o); }

  uint64_t cells = 0;

 private:
  numconv::DocumentSink* inner_;
};

// A name beside `target` that no other process or thread uses, starting
// with the prefix and the caller's tag.
std::string TemporaryName(const fs::path& target, const std::string& tag) {
  static std::atomic<uint64_t> counter{0};
  // The parent folder is kept so that the later rename stays in one directory. With tag "b1",
  // process 42 and the counter at 0, "out/Budget.json" becomes
  // "out/.numfilter-partial-b1-42-0-Budget.json".
  return (target.parent_path() / (std::string(kTemporaryPrefix) + tag + "-" + std::to_string(getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1)) + "-" + target.filename().string()))
      .string();
}

// Puts `temporary` in place of `target`. A folder already there (an
// earlier run's) is moved aside first, since a folder cannot be renamed
// over one that is not empty.
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool folder, const std::string& tag,
                   std::string* error) {
  std::error_code ec;
  if (folder && fs::exists(fs::symlink_status(target, ec))) {
    std::string old = TemporaryName(target, tag);
    fs::rename(target, old, ec);
    if (!ec) fs::remove_all(old, ec);
  }
  // For JSON and HTML this rename replaces an existing file in one step. It also resets ec, so
  // only its own failure is reported, not one from clearing the old folder.
  fs::rename(temporary, target, ec);
  if (ec) *error = "cannot write " + target + ": " + ec.message();
  return !ec;
}

}  // namespace

bool ParseFileFormat(const std::string& name, FileFormat* format) {
  if (name == "json") *format = FileFormat::kJson;
  else if (name == "csv") *format = FileFormat::kCsv;
  else if (name == "html") *format = FileFormat::kHtml;
  else return false;
  return true;
}

FileConversion ConvertToFiles(const numconv::FilterModule& module, const std::string& path, const std::string& target,
                              FileFormat format, const std::string& tag) {
  FileConversion out;
  const std::string temporary = TemporaryName(target, tag);
  const bool folder = format == FileFormat::kCsv;
  std::error_code ec;
  // Declared before the writer so that it is destroyed after it: the writer holds only a plain
  // pointer to this output.
  std::unique_ptr<numconv::TextOutput> text;
  std::unique_ptr<numconv::DocumentSink> writer;
  numconv::CsvFolderWriter* csv = nullptr;
  numconv::DocumentPackage package(path);
  // Dask's worker threads convert document after document.
  package.LendBuffersFrom(&numconv::ThreadWorkerBuffer());
  // A package folder given as "dir/X.numbers/" has an empty last component, so the name comes from
  // its parent path: "X.numbers".
  const std::string source = fs::path(path).filename().empty() ? fs::path(path).parent_path().filename().string()
                                                                 : fs::path(path).filename().string();
  if (folder) {
    if (!fs::create_directory(temporary, ec)) {
      out.status = "not written";
      out.message = "cannot make the folder " + temporary + ": " + ec.message();
      return out;
    }
    auto csvWriter = std::make_unique<numconv::CsvFolderWriter>(temporary, numconv::CsvOptions{});
    csv = csvWriter.get();
    writer = std::move(csvWriter);
  } else {
    std::string why;
    text.reset(numconv::TextOutput::Create(temporary, &why));
    if (!text) {
      out.status = "not written";
      out.message = "cannot write " + temporary + ": " + why;
      return out;
    }
    if (format == FileFormat::kJson) {
      writer = std::make_unique<numconv::JsonWriter>(text.get(), source, &package.member());
    } else {
      writer = std::make_unique<numconv::HtmlWriter>(text.get(), source);
    }
  }

  CountingSink counting(writer.get());
  numconv::ConversionResult result = numconv::Convert(module, package, counting, nullptr);
  out.status = numconv::ConversionStatusName(result.status);
  out.message = result.message;
  out.tables = result.tables;
  out.cells = counting.cells;

  // Closing belongs after Convert and before the rename, and its result counts as part of the
  // writing. CSV has no text output; its writer reports through error().
  bool written = text == nullptr || text->Close();
  std::string writeError = written ? std::string() : "cannot write " + target;
  if (csv != nullptr && !csv->error().empty()) {
    written = false;
    writeError = csv->error();
  }
  // A failed write replaces only the status of a converted document; a failure of the conversion
  // itself keeps its own status and message.
  if (!written && result.status == numconv::ConversionStatus::kConverted) {
    out.status = "not written";
    out.message = writeError;
  }
  // A document that could not be opened leaves nothing behind, and
  // neither does a write that failed.
  if (numconv::NothingRead(result.status) || !written) {
    fs::remove_all(temporary, ec);
    return out;
  }
  if (!MoveIntoPlace(temporary, target, folder, tag, &writeError)) {
    fs::remove_all(temporary, ec);
    out.status = "not written";
    out.message = writeError;
    return out;
  }
  out.output = target;
  if (csv != nullptr && csv->files().empty() && result.status == numconv::ConversionStatus::kConverted) {
    out.status = "no table";
    out.message = "the document holds no table";
  }
  return out;
}

std::vector<std::string> BatchOutputNames(const std::vector<std::string>& paths, FileFormat format) {
  numconv::FileNamer namer;
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    fs::path p(path);
    std::string name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();  // "dir/X.numbers/"
    // Only the last extension goes, and a leading dot is kept: "Budget.v2.numbers" gives
    // "Budget.v2", ".numbers" stays whole.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // Names are made safe before the shared namer sees them, since two different names can become
    // equal in that step.
    names.push_back(namer.Take(numconv::SafeFileStem(name, "document"), Extension(format)));
  }
  return names;
}

}  // namespace numfilter_python
