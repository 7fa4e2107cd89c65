#ifndef PYTHON_SRC_FILTER_LOADER_H
#define PYTHON_SRC_FILTER_LOADER_H

// The filter modules the Python package drives: each loaded once per
// process, by its entry table, as numconv loads them, and picked for a
// document by what its package holds, as numconv picks them.

#include <string>

#include "numconv/host/filter_module.h"

namespace numfilter_python {

// The XML module beside this extension, else in numconv's default places
// seen from the extension's folder. Null, with the reason in `error`,
// when none can be loaded. Later calls return the same module.
const numconv::FilterModule* SharedFilterModule(std::string* error);

// The module for the document at `path`: the module of the 2013+ format
// when the package holds that format and the module is there, else the
// XML module (which refuses what it cannot read).
const numconv::FilterModule* ModuleForDocument(const std::string& path, std::string* error);

}  // namespace numfilter_python

#endif
