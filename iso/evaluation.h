#pragma once
// The record of a full calculation: when, who, the program's version, the
// settings, the rows that took part with the template's RSD, and what the
// calculation made of them, with a hash of each; "re-run and compare"
// recalculates from the stored rows and lists what differs. A complaint
// months later is answered from the record, whatever the tables hold now.

#include "calc/calculation.h"
#include "store/session.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace iso {

struct EvaluationRecord {
    int id = 0;
    QDateTime when;
    QString who;
    QString version;
    int year = 0;
    QString scope;  // the sample of a series; empty for the whole year
    bool rsd2Zero = false;
    bool testMode = false;
    QString inputHash;
    QString outputHash;
    int rows = 0;   // stored rows: results taking part and statistics
};

// The full calculation of the year (an empty `sample`) or the series of one
// sample, and its record, written in the calculation's own transaction
// right after it; a record that cannot be written is told. Returns the
// calculation's result.
calc::SeriesResult calculateWithRecord(store::Session& s, const calc::CalculationSettings& settings,
                                       const QString& sample = {});

// Records of a year, newest first.
QVector<EvaluationRecord> evaluationRecords(store::Database& db, int year);

struct EvaluationDifference {
    QString sample;
    QString component;
    QString code;        // a laboratory or a reserved code
    QString what;        // "Z_score", "zeta", ..., or the statistic
    QString recorded;
    QString recalculated;
};

struct Rerun {
    bool found = false;
    bool inputsIntact = false;   // the stored rows still give the recorded input hash
    bool outputsIntact = false;  // the stored results and statistics still give the recorded output hash
    bool outputsMatch = false;   // the recalculation gives the recorded output hash
    QVector<EvaluationDifference> differences;
};

// Recalculates the record's components from its stored rows and settings
// with this program's engine and compares every value. Throws DbError.
Rerun rerunAndCompare(store::Database& db, int recordId);

QString programVersion();

}  // namespace iso
