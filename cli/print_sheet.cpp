/*
 * Runs the print-sheet command. It reads four required flag pairs and looks up the sheet type by
 * the number given. It then makes sure the output folder exists, loads the laboratory's sheet for
 * the session year and round number, and has the printing module write it from the template
 * folder. Usage errors return 2, failures at run time return 1, and success returns 0.
 */
#include "cli/commands.h"

#include "sheets/printing.h"
#include "sheets/sheettypes.h"

#include <QDir>

namespace cli {

// print-sheet --lab L --round-number N --type T --out DIR (the year from --year).
int runPrintSheet(Context& c, const QStringList& args)
{
    QString lab, number, typeText, outDir;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A flag whose value would lie past the end falls into the unknown-argument branch, so a
        // trailing --lab is refused instead of being read out of range.
        const bool hasValue = i + 1 < args.size();
        if (a == "--lab" && hasValue)
            lab = args[++i];
        else if (a == "--round-number" && hasValue)
            number = args[++i];
        else if (a == "--type" && hasValue)
            typeText = args[++i];
        else if (a == "--out" && hasValue)
            outDir = args[++i];
        else {
            c.err << "print-sheet: nieznany argument " << a << "\n";
            return 2;
        }
    }
    if (lab.isEmpty() || number.isEmpty() || typeText.isEmpty() || outDir.isEmpty()) {
        c.err << "print-sheet: podaj --lab, --round-number, --type i --out\n";
        return 2;
    }
    // toInt gives 0 for text that is not a number, so a value such as "x" reaches sheetTypeByNr as
    // 0 and is refused unless that number names a printable type.
    const sheets::SheetType* type = sheets::sheetTypeByNr(typeText.toInt());
    if (!type || !type->printEnabled) {
        c.err << "print-sheet: arkusz typu " << typeText << " nie jest drukowany (typy 1 do 10)\n";
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        c.err << "print-sheet: nie można utworzyć folderu " << outDir << "\n";
        return 1;
    }
    const sheets::PrintSheet sheet = sheets::loadPrintSheet(c.session.db, *type, c.session.year, lab, number);
    // An empty row list means the laboratory has no sheet of this type in that round; sheet.round
    // supplies the round for the message.
    if (sheet.rows.isEmpty()) {
        c.err << "Laboratorium " << lab << " nie ma arkusza „" << type->caption << "” rundy " << sheet.round << ".\n";
        return 1;
    }
    QString path, error;
    if (!sheets::printSheet(*type, sheet, sheets::templateFolder(), outDir, &path, &error)) {
        c.err << error << "\n";
        return 1;
    }
    // On success only the written file's path goes to standard output, where a caller can pick it
    // up.
    c.out << path << "\n";
    return 0;
}

}  // namespace cli
