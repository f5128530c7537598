#pragma once

#include "store/session.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace results {

// Material prefixes of the "Statystyka" page's selector, in its order.
QStringList confirmationPrefixes();
// The round code of the selectors: prefix + " " + year + "." + number.
QString confirmationRound(const QString& prefix, const QString& year, const QString& number);

// One laboratory of the round's confirmation list: its approval row (the
// first row of section 1 of its sheet of the round) with the round's
// deadline and the laboratory's name.
struct Confirmation {
    int id = 0;  // Id of the approval row in TQ_Arkusze
    QString runda;
    QVariant terminBadan;
    QVariant dataZatw;
    QVariant zatwierdzil;  // Zatwierdzil2: "True" approved and sent, "False" withdrawn, NULL never
    QString kodLab;
    QString laboratorium;
    bool approved() const;
};

// "Potwierdzenia": one row per laboratory of the year's list with a sheet
// of the round, by laboratory code; statistics rows left out. Throws
// store::DbError.
QVector<Confirmation> confirmations(store::Session& s, const QString& round);

inline constexpr unsigned ApprovedRowColour = 0xB7F9B5;
inline constexpr unsigned NotApprovedRowColour = 0xDBC5BF;
unsigned confirmationColour(const Confirmation& c);

// An edit of the unlocked list: the approval flag and time written to the
// laboratory's approval row in one transaction. Throws store::DbError (also
// when the row is gone).
void saveConfirmation(store::Session& s, const Confirmation& c);

}  // namespace results
