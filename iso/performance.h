#pragma once
// A laboratory's performance over rounds and years from the scheme's own
// z-scores: Z_score in the years of the older assessment, Z_score2 from 2017.

#include "store/database.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

namespace iso {

// One stored score of a laboratory.
struct ScorePoint {
    QString lab;
    int year = 0;
    QString sample;
    QString group;  // material prefix and component, or the method code
    double z = 0;
};

struct PerformanceSummary {
    QString lab;
    QString group;
    int n = 0;
    double meanZ = 0;
    double rsz = 0;          // sum z / sqrt(n)
    double ssz = 0;          // sum z^2
    double sszTail = 1;      // P(chi2 with n degrees of freedom > SSZ)
    int above2 = 0;          // |z| > 2
    int above3 = 0;          // |z| > 3
};

PerformanceSummary summarize(const QString& lab, const QString& group, const std::vector<double>& z);

enum class Grouping { Component, Method };

struct PerformanceQuery {
    QString lab;           // empty: every laboratory
    int fromYear = 0;      // 0: from the first
    int toYear = 0;        // 0: to the last
    Grouping grouping = Grouping::Component;
};

// Scores in the order of year and sample; a component's group is the
// material prefix and the component name ("GM Azot"), a method's the
// extraction and detection codes of the laboratory's sheet ("E1 + D2").
// Throws DbError.
QVector<ScorePoint> scorePoints(store::Database& db, const PerformanceQuery& q);
// Summaries by laboratory and group, ordered by both.
QVector<PerformanceSummary> performance(store::Database& db, const PerformanceQuery& q);

// The pieces of performance(), for a caller that reads the rows itself
// (the year's toolbox reads each calculation row once for everything).
// Method codes by laboratory, round and component, as "E1 + D2".
QHash<QString, QString> methodCodes(store::Database& db, const PerformanceQuery& q);
// The point of one calculation row (Kod_lab, Rok, Probka, Skladnik,
// Z_score, Z_score2); false when the row gives none.
bool scorePointOf(store::Dialect::Kind kind, Grouping grouping, const QHash<QString, QString>& methods,
                  const QString& code, int year, const QString& sample, const QString& skladnik,
                  const QVariant& zScore, const QVariant& zScore2, ScorePoint& point);
// Summaries of points in the order of year, sample and Id.
QVector<PerformanceSummary> summarizePoints(store::Dialect::Kind kind, const QVector<ScorePoint>& points);

QStringList performanceLines(const QVector<PerformanceSummary>& rows);

}  // namespace iso
