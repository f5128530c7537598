/*
 * Holds the Polish captions and messages of the ISO toolbox as UTF-8 constants, which callers turn
 * into QString with fromUtf8; those holding %1 and %2 are filled with arg in that order.
 */
#pragma once
// The toolbox's Polish captions and messages, in one place.

namespace iso::text {

// Verdict words: meets, fails, and meets with an allowance for the number of items.
inline constexpr const char* Meets = "spełnia";
inline constexpr const char* Fails = "nie spełnia";
inline constexpr const char* MeetsWithAllowance = "spełnia z poprawką na liczbę próbek";
inline constexpr const char* NoSigmaPt = "brak σpt (składnik nieobliczony)";
inline constexpr const char* TooFewItems = "za mało próbek (potrzeba co najmniej 2 z dwoma pomiarami)";
inline constexpr const char* NoStabilityData = "brak pomiarów w obu terminach";
inline constexpr const char* NotAWorkbook = "Plik nie zawiera pomiarów (wiersz na próbkę, kolumna na powtórzenie).";
// showAssigned compares the grid's verdict cell with this text to colour the row, so the colouring
// follows any change made here.
inline constexpr const char* UncertaintyTooLarge = "u(xpt) > 0,3σpt";
inline constexpr const char* UncertaintyOk = "u(xpt) ≤ 0,3σpt";
inline constexpr const char* SampleAndComponentNeeded = "Podaj próbkę i składnik.";
// %1 is the grid row counted from 1, %2 the text typed in the cell.
inline constexpr const char* NotANumber = "Wiersz %1: \"%2\" nie jest liczbą.";
inline constexpr const char* TableNotBuilt = "Tabela nie została jeszcze zbudowana.";
// Page title and the captions of the four tabs, in the order the page adds them.
inline constexpr const char* PageTitle = "ISO 13528";
inline constexpr const char* HomogeneityTab = "Jednorodność i stabilność";
inline constexpr const char* AssignedTab = "Wartość przypisana";
inline constexpr const char* EstimatorsTab = "Estymatory";
inline constexpr const char* PerformanceTab = "Wyniki w czasie";
inline constexpr const char* OwnLabReportOnly = "Możesz wykonać raport tylko własnego laboratorium.";
inline constexpr const char* NoLabReportRights = "Nie masz uprawnień do raportów laboratoriów.";
inline constexpr const char* RoundWithoutLabs = "Runda %1 nie ma wyników laboratoriów.";
inline constexpr const char* LabNotInRound = "Laboratorium %1 nie ma wyników w rundzie %2.";
// Shown when the sample text holds no dot before which a round could be read.
inline constexpr const char* NoRoundChosen = "Wybierz rundę.";
inline constexpr const char* FolderNotMade = "Nie można utworzyć folderu %1.";
inline constexpr const char* FileNotWritten = "Nie zapisano pliku %1: %2";
inline constexpr const char* LabReportButton = "Raport laboratorium";
inline constexpr const char* LabReportsButton = "Raporty laboratoriów";
inline constexpr const char* LabReportFolder = "Folder raportów laboratoriów";
// %1 is the number of reports written, %2 the folder.
inline constexpr const char* LabReportsDone = "Zapisano raporty laboratoriów: %1 (%2).";

}  // namespace iso::text
