#include "sheets/sheettypes.h"

namespace sheets {

const std::vector<SheetType>& sheetTypes()
{
    static const std::vector<SheetType> types = {
        {1, "GM", "Gleby min.", "Gleby mineralne", "F 01", "F_1.xls"},
        {2, "GO", "Gleby organ.", "Gleby organiczne", "F 02", "F_2.xls"},
        {3, "PO", "Podłoża i gleby ogrod.", "Podłoża i gleby ogrodnicze", "F 03", "F_3.xls"},
        {4, "RM", "Mat. roślinny suchy", "Materiał roślinny suchy", "F 04", "F_4.xls"},
        {5, "RA", "Mat. roślinny-azotany", "Materiał roślinny azotany", "F 05", "F_5.xls"},
        {6, "NW", "Nawozy min./wapna", "Nawozy mineralne, wapna nawozowe, środki wapnujące", "F 06", "F_6.xls"},
        {7, "NO", "Nawozy organ.", "Nawozy naturalne, organiczne (w tym komposty), \norganiczno - mineralne", "F 07",
         "F_7.xls"},
        {8, "OS", "Osady ściek. suche", "Osady ściekowe suche", "F 08", "F_8.xls"},
        {9, "SW", "Środki wspomag. uprawę roślin", "Środki wspomagające uprawę roślin", "F 09", "F_9.xls"},
        {10, "WO", "Wody", "Wody", "F 10", "F_10.xls"},
        {11, "UW", "Uniwersalny", "Uniwersalny", "F 11", "F11.xls"},
    };
    return types;
}

const SheetType* sheetTypeByNr(int nr)
{
    for (const auto& t : sheetTypes())
        if (t.nr == nr)
            return &t;
    return nullptr;
}

const SheetType* sheetTypeByPrefix(const QString& prefix)
{
    for (const auto& t : sheetTypes())
        if (t.prefix == prefix)
            return &t;
    return nullptr;
}

QStringList sheetPrefixes()
{
    QStringList p;
    for (const auto& t : sheetTypes())
        p << t.prefix;
    return p;
}

QString roundCode(const QString& prefix, const QString& year, const QString& roundNumber)
{
    return prefix + " " + year + "." + roundNumber;
}

QString sampleCode(const QString& round, int sample)
{
    return round + "." + QString::number(sample);
}

}  // namespace sheets
