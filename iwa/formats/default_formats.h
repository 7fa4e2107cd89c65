#ifndef NUMFILTER_IWA_FORMATS_DEFAULT_FORMATS_H
#define NUMFILTER_IWA_FORMATS_DEFAULT_FORMATS_H

struct FilterProc;

// The four fixed blocks every document starts with: the default number
// format (scientific from 1e11 on, grouped digits below), its two
// sub-formats and the default date-time format.
void EmitDefaultFormats(FilterProc* proc);

#endif
