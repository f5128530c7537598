#pragma once
// The whole toolbox for a scheme year from one read of the year's
// calculation rows (and one of its measurements and method codes): what
// readSample, sampleStudies and performance give sample by sample, at a
// fraction of the reads.

#include "iso/homogeneity.h"
#include "iso/performance.h"
#include "iso/scores.h"

#include <QString>
#include <QVector>

namespace iso {

struct SampleToolbox {
    QString sample;
    QVector<ComponentData> data;      // as readSample gives it
    QVector<ComponentStudy> studies;  // as sampleStudies gives it
};

struct YearToolbox {
    QVector<SampleToolbox> samples;                // in the sample list's order
    QVector<PerformanceSummary> byComponent;       // performance() of the year, every laboratory
    QVector<PerformanceSummary> byMethod;
};

// Throws DbError.
YearToolbox yearToolbox(store::Session& s);

}  // namespace iso
