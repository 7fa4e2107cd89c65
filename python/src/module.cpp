// numfilter._core: the package's way into the filter. The conversions run
// with the interpreter lock released, so threads convert in parallel; the
// Python side (numfilter/__init__.py) wraps what they return in its own
// classes and exceptions.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "numconv/host/conversion.h"
#include "cell_records.h"
#include "document_store.h"
#include "file_output.h"
#include "filter_loader.h"
#include "python_values.h"

namespace py = pybind11;
using namespace numfilter_python;

namespace {

// The module that reads the document at `path`.
const numconv::FilterModule& Module(const std::string& path) {
  std::string error;
  const numconv::FilterModule* module = ModuleForDocument(path, &error);
  // pybind11 turns this into a Python RuntimeError carrying the loader's reason.
  if (module == nullptr) throw std::runtime_error(error);
  return *module;
}

FileFormat FormatNamed(const std::string& name) {
  FileFormat format;
  // The variable holds no value until the parse succeeds, so the throw, a ValueError in Python,
  // must come before it is returned.
  if (!ParseFileFormat(name, &format)) throw py::value_error("unknown format '" + name + "': json, csv or html");
  return format;
}

py::dict ReadDocumentToPython(const std::string& path) {
  const numconv::FilterModule& module = Module(path);
  StoredDocument document;
  {
    // The lock is taken back when this scope ends, also on an exception, so DocumentToPython below
    // runs with it held.
    py::gil_scoped_release unlocked;
    ReadDocument(module, path, &document);
  }
  return DocumentToPython(document);
}

py::dict ConvertToFilesToPython(const std::string& path, const std::string& target, const std::string& formatName,
                                const std::string& tag) {
  const numconv::FilterModule& module = Module(path);
  // Both lookups can throw, so they come before the lock is released and before anything is
  // written.
  const FileFormat format = FormatNamed(formatName);
  FileConversion conversion;
  {
    py::gil_scoped_release unlocked;
    conversion = ConvertToFiles(module, path, target, format, tag);
  }
  py::dict out;
  out["status"] = conversion.status;
  out["message"] = conversion.message;
  out["tables"] = conversion.tables;
  out["cells"] = conversion.cells;
  // Both branches are cast to py::object because the conditional needs one common type; Python
  // gets None when nothing was written.
  out["output"] = conversion.output.empty() ? py::object(py::none()) : py::object(py::str(conversion.output));
  return out;
}

// Columns of equal length: sheet, table, row, column, kind, value,
// number, display; with status and message of the conversion.
py::dict ReadCellsToPython(const std::string& path) {
  const numconv::FilterModule& module = Module(path);
  CellRecords records;
  numconv::ConversionResult result;
  {
    py::gil_scoped_release unlocked;
    result = ReadCellRecords(module, path, &records);
  }
  const size_t n = records.cells.size();
  // Lists made with a length start with unset slots, so the loop has to fill every index of all
  // eight before they are handed out.
  py::list sheet(n), table(n), row(n), column(n), kind(n), value(n), number(n), display(n);
  // One Python string per table, shared by all of its cells, instead of a new copy for each cell.
  std::vector<py::str> sheets(records.sheets.begin(), records.sheets.end());
  std::vector<py::str> tables(records.tables.begin(), records.tables.end());
  for (size_t i = 0; i < n; ++i) {
    const CellRecord& c = records.cells[i];
    sheet[i] = sheets[c.table];
    table[i] = tables[c.table];
    row[i] = py::int_(c.row);
    // Rows stay numbers from 0 while columns become letters: row 0, column 26 is given as 0 and
    // "AA".
    column[i] = py::str(numconv::ColumnLetters(c.column));
    kind[i] = py::str(c.kind);
    value[i] = py::str(c.value);
    // Cells without a number carry NaN, so this column holds floats throughout and never None.
    number[i] = py::float_(c.number);
    display[i] = py::str(c.display);
  }
  py::dict out;
  out["status"] = numconv::ConversionStatusName(result.status);
  out["message"] = result.message;
  out["sheet"] = sheet;
  out["table"] = table;
  out["row"] = row;
  out["column"] = column;
  out["kind"] = kind;
  out["value"] = value;
  out["number"] = number;
  out["display"] = display;
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The numfilter filter module, driven as numconv drives it.";
  std::string error;
  // Without the XML module the import itself fails with ImportError, since ModuleForDocument falls
  // back to that module whenever the other one is not used.
  if (SharedFilterModule(&error) == nullptr) throw py::import_error(error);

  m.def("read_document", &ReadDocumentToPython, py::arg("path"),
        "Reads a whole document: a dict of status, message, member, tables and properties.");
  m.def("convert_to_files", &ConvertToFilesToPython, py::arg("path"), py::arg("target"), py::arg("to"), py::arg("tag"),
        "Converts a document to a file (json, html) or a folder (csv) with numconv's writers, atomically.");
  m.def(
      "batch_output_names",
      [](const std::vector<std::string>& paths, const std::string& to) { return BatchOutputNames(paths, FormatNamed(to)); },
      py::arg("paths"), py::arg("to"), "The output names numconv -o DIR gives these documents, in order.");
  m.def("read_cells", &ReadCellsToPython, py::arg("path"),
        "Every cell that holds something, as columns: sheet, table, row, column, kind, value, number, display.");
  m.def("column_letters", &numconv::ColumnLetters, py::arg("column"), "The letters of a column counted from 0: A, ..., Z, AA, ...");
  m.attr("TEMPORARY_PREFIX") = kTemporaryPrefix;
  // Not null here: the check at the top has passed and later calls return the same module. The
  // path is that of the XML module, whichever module a document later uses.
  m.attr("MODULE_PATH") = SharedFilterModule(nullptr)->path();
}
