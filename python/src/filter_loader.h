#ifndef PYTHON_SRC_FILTER_LOADER_H
#define PYTHON_SRC_FILTER_LOADER_H

// The filter module the Python package drives: loaded once per process,
// by its entry table, as numconv loads it.

#include <string>

#include "numconv/host/filter_module.h"

namespace numfilter_python {

// The module beside this extension, else in numconv's default places
// seen from the extension's folder. Null, with the reason in `error`,
// when none can be loaded. Later calls return the same module.
const numconv::FilterModule* SharedFilterModule(std::string* error);

}  // namespace numfilter_python

#endif
