#pragma once
// What the laboratory reports need painted: the position charts and the PDF.

#include "iso/labreport.h"

#include <QByteArray>

namespace iso {

// A strip per sample: every laboratory's z as a grey point, the
// laboratory's own one red, the bands |z| <= 2, <= 3 and beyond; no codes.
// z beyond ±6 sits at the edge as a triangle. PNG data.
QByteArray positionChartPng(const iso::PositionChart& chart);

// The chart painter and the PDF writer of office/drawing/documentpdf.h.
iso::LabReportWriters labReportWriters();

}  // namespace iso
