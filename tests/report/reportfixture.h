#pragma once

#include "docxfixture.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "report/report.h"

#include <QMap>

namespace reportfixture {

inline const QString kYear = "2021";
inline const QString kFirst = "GM 2021.1.1";
inline const QString kSecond = "GM 2021.1.2";

// A scheme year 2021 with nine laboratories and two samples of one round,
// each with the components pH (Nr 1) and K (Nr 2) and their assigned values.
// The database is seeded, so the settings row is the initial one.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    int nextId = 1;
    // Laboratories each chart draws, by "sample|component"; none: 0.
    QMap<QString, int> chartLabs;
    QStringList drawn;  // charts asked for as pictures

    explicit Fixture(const QString& backend) : t(makeTestDb(backend)), s(*t.db, d, kYear)
    {
        QStringList labs;
        for (int i = 1; i <= 9; ++i)
            labs << QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
        labs << "[X*]" << "[Ur]" << "[SD]" << "[RSD]" << "[RSD2]" << "[Qpt]";
        for (int i = 0; i < labs.size(); ++i)
            db().execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, ?)", {i + 1, labs[i], 2021});
        for (const QString& sample : {kFirst, kSecond}) {
            for (int i = 1; i <= 9; ++i) {
                const QString lab = labs[i - 1];
                addRow(lab, sample, "pH", 1, 6.0 + i / 10.0, 0.2, (i - 5) * 0.8, (i - 5) * 0.5);
                addRow(lab, sample, "K", 2, 10.0 + i, 1.0, i == 9 ? 3.5 : 0.1, 0.2);
            }
            addRow("[X*]", sample, "pH", 1, 6.5, QVariant(), QVariant(), QVariant());
            addRow("[X*]", sample, "K", 2, 15.0, QVariant(), QVariant(), QVariant());
        }
    }
    store::Database& db() { return *t.db; }

    void addRow(const QString& lab, const QString& sample, const QString& component, int nr, const QVariant& wynik,
                const QVariant& u, const QVariant& z2, const QVariant& zeta)
    {
        db().execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Wynik, "
                     "Niepewnosc, Z_score2, zeta, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {nextId++, lab, sample, component, nr, wynik, wynik, u, z2, zeta, false, 2021});
    }

    // Charts from the table above: a picture of 1600 x 1000 pixels.
    report::ReportCharts charts()
    {
        report::ReportCharts c;
        c.laboratories = [this](const QString& sample, const calc::Component& comp) {
            return chartLabs.value(sample + "|" + comp.skladnik.toString());
        };
        c.png = [this](const QString& sample, const calc::Component& comp) {
            drawn << sample + "|" + comp.skladnik.toString();
            return docxfixture::fakePng(1600, 1000, char(drawn.size()));
        };
        return c;
    }
};

}  // namespace reportfixture
