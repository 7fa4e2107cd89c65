/*
 * Starts a spreadsheet section in the host, ahead of its formats, properties and columns.
 */
#ifndef NUMFILTER_SECTIONS_SECTION_SCANNER_H
#define NUMFILTER_SECTIONS_SECTION_SCANNER_H

struct FilterProc;

// SOSectionKind(1, 0, 0), columnIndex = 0, SOSetAttr(84, 2451911, 0, 0).
void StartSection(FilterProc* proc);

#endif
