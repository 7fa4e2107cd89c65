#ifndef PYTHON_SRC_PYTHON_VALUES_H
#define PYTHON_SRC_PYTHON_VALUES_H

// A stored document as plain Python objects, for the package's own
// classes to wrap: cells as float, str, bool, datetime.datetime,
// datetime.timedelta, None for an empty position. Needs the interpreter
// lock.

#include <pybind11/pybind11.h>

#include "document_store.h"

namespace numfilter_python {

// {"status", "message", "member", "tables": [(index, name, sheet, table,
// [(letter, width)], [[value, ...], ...], [[display text, ...], ...])],
// "properties": [(name, number, value)]}
pybind11::dict DocumentToPython(const StoredDocument& document);

}  // namespace numfilter_python

#endif
