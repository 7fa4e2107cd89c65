// numfilter._core: the package's way into the filter. The conversions run
// with the interpreter lock released, so threads convert in parallel; the
// Python side (numfilter/__init__.py) wraps what they return in its own
// classes and exceptions.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "numconv/host/conversion.h"
#include "document_store.h"
#include "file_output.h"
#include "filter_loader.h"
#include "python_values.h"

namespace py = pybind11;
using namespace numfilter_python;

namespace {

const numconv::FilterModule& Module() {
  std::string error;
  const numconv::FilterModule* module = SharedFilterModule(&error);
  if (module == nullptr) throw std::runtime_error(error);
  return *module;
}

FileFormat FormatNamed(const std::string& name) {
  FileFormat format;
  if (!ParseFileFormat(name, &format)) throw py::value_error("unknown format '" + name + "': json, csv or html");
  return format;
}

py::dict ReadDocumentToPython(const std::string& path) {
  const numconv::FilterModule& module = Module();
  StoredDocument document;
  {
    py::gil_scoped_release unlocked;
    ReadDocument(module, path, &document);
  }
  return DocumentToPython(document);
}

py::dict ConvertToFilesToPython(const std::string& path, const std::string& target, const std::string& formatName) {
  const numconv::FilterModule& module = Module();
  const FileFormat format = FormatNamed(formatName);
  FileConversion conversion;
  {
    py::gil_scoped_release unlocked;
    conversion = ConvertToFiles(module, path, target, format);
  }
  py::dict out;
  out["status"] = conversion.status;
  out["message"] = conversion.message;
  out["tables"] = conversion.tables;
  out["cells"] = conversion.cells;
  out["output"] = conversion.output.empty() ? py::object(py::none()) : py::object(py::str(conversion.output));
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The numfilter filter module, driven as numconv drives it.";
  std::string error;
  if (SharedFilterModule(&error) == nullptr) throw py::import_error(error);

  m.def("read_document", &ReadDocumentToPython, py::arg("path"),
        "Reads a whole document: a dict of status, message, member, tables and properties.");
  m.def("convert_to_files", &ConvertToFilesToPython, py::arg("path"), py::arg("target"), py::arg("to"),
        "Converts a document to a file (json, html) or a folder (csv) with numconv's writers, atomically.");
  m.def(
      "batch_output_names",
      [](const std::vector<std::string>& paths, const std::string& to) { return BatchOutputNames(paths, FormatNamed(to)); },
      py::arg("paths"), py::arg("to"), "The output names numconv -o DIR gives these documents, in order.");
  m.def("column_letters", &numconv::ColumnLetters, py::arg("column"), "The letters of a column counted from 0: A, ..., Z, AA, ...");
  m.attr("TEMPORARY_PREFIX") = kTemporaryPrefix;
  m.attr("MODULE_PATH") = Module().path();
}
