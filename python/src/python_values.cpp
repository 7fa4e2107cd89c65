#include "python_values.h"

#include <datetime.h>

#include <cmath>

#include "numconv/host/values.h"

namespace py = pybind11;

namespace numfilter_python {

namespace {

constexpr int64_t kMillisPerDay = 86400000;

// Python's datetime covers the years 1 to 9999; a date outside them stays
// the number of days, as numconv's JSON keeps it.
py::object DateValue(double days, uint32_t dateBase) {
  numconv::DateParts d;
  if (!numconv::SplitDate(days, dateBase, &d) || d.year < 1 || d.year > 9999) return py::float_(days);
  const int seconds = static_cast<int>(d.millisOfDay / 1000);
  PyObject* value = PyDateTime_FromDateAndTime(static_cast<int>(d.year), static_cast<int>(d.month),
                                               static_cast<int>(d.day), seconds / 3600, seconds / 60 % 60, seconds % 60,
                                               static_cast<int>(d.millisOfDay % 1000) * 1000);
  if (value == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(value);
}

// To the millisecond, as numconv writes durations; beyond what timedelta
// holds the seconds stay a float.
py::object DurationValue(double value) {
  const double seconds = numconv::DurationSeconds(value);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return py::float_(seconds);
  const int64_t millis = std::llround(seconds * 1000.0);
  int64_t days = millis / kMillisPerDay;
  int64_t rest = millis % kMillisPerDay;
  if (rest < 0) {
    rest += kMillisPerDay;
    --days;
  }
  PyObject* delta = PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(rest / 1000),
                                    static_cast<int>(rest % 1000) * 1000);
  if (delta == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(delta);
}

// Booleans reach the host as the texts TRUE and FALSE, which the
// application itself turns into booleans when typed. Checkboxes come as
// Yes and No, words a text cell holds as often: they stay texts.
py::object TextValue(std::string_view text) {
  if (text == "TRUE") return py::bool_(true);
  if (text == "FALSE") return py::bool_(false);
  return py::str(text.data(), text.size());
}

py::object CellValue(const numconv::Row& row, const numconv::Cell& cell, uint32_t dateBase) {
  switch (cell.kind) {
    case numconv::CellKind::kText: return TextValue(row.Text(cell));
    case numconv::CellKind::kNumber: return py::float_(cell.value);
    case numconv::CellKind::kDate: return DateValue(cell.value, dateBase);
    case numconv::CellKind::kDuration: return DurationValue(cell.value);
  }
  return py::none();
}

// One entry per position of the row, and at least one per column.
py::list RowValues(const numconv::Row& row, const numconv::SectionInfo& section) {
  const size_t width = std::max<size_t>(row.width, section.columns.size());
  py::list values(width);
  for (size_t col = 0; col < width; ++col) values[col] = py::none();
  for (const numconv::Cell& cell : row.cells)
    if (cell.column < width) values[cell.column] = CellValue(row, cell, section.dateBase);
  return values;
}

// The same positions as RowValues, each cell's display text, None where empty.
py::list RowDisplay(const numconv::Row& row, const std::vector<std::string>& display,
                    const numconv::SectionInfo& section) {
  const size_t width = std::max<size_t>(row.width, section.columns.size());
  py::list texts(width);
  for (size_t col = 0; col < width; ++col) texts[col] = py::none();
  for (size_t i = 0; i < row.cells.size(); ++i)
    if (row.cells[i].column < width) texts[row.cells[i].column] = py::str(display[i]);
  return texts;
}

py::tuple TableToPython(const StoredTable& table) {
  const numconv::SectionInfo& s = table.section;
  py::list columns;
  for (const numconv::Column& column : s.columns) columns.append(py::make_tuple(column.label, column.widthTwips));
  py::list rows, display;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    rows.append(RowValues(table.rows[r], s));
    display.append(RowDisplay(table.rows[r], table.display[r], s));
  }
  py::object name = s.named ? py::object(py::str(s.name)) : py::object(py::none());
  return py::make_tuple(s.index, name, s.sheet, s.table, columns, rows, display);
}

}  // namespace

py::dict DocumentToPython(const StoredDocument& document) {
  if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) throw py::error_already_set();
  py::dict out;
  out["status"] = numconv::ConversionStatusName(document.result.status);
  out["message"] = document.result.message;
  out["member"] = document.member.empty() ? py::object(py::none()) : py::object(py::str(document.member));
  py::list tables;
  for (const StoredTable& table : document.store.tables) tables.append(TableToPython(table));
  out["tables"] = tables;
  py::list properties;
  for (const numconv::Property& p : document.store.properties)
    properties.append(py::make_tuple(p.name, p.number, p.value));
  out["properties"] = properties;
  return out;
}

}  // namespace numfilter_python
