#pragma once

// Texts and colours of the registration page "Rejestracja wyników" that
// are the same on every sheet page; what differs per sheet type is in the
// sheet-type table (sheettypes.h).
namespace sheets::page {

inline constexpr const char* Caption = "Rejestracja wyników";

// Top row of the page.
inline constexpr const char* SheetListLabel = "Lista arkuszy:";
inline constexpr const char* SheetListHint = "Wybór właściwego arkusza wpisowego.";
inline constexpr const char* RoundNumberLabel = "runda";
inline constexpr const char* RoundNumberHint = "Zmiana numeru rundy w danym roku.";
inline constexpr const char* RegistrationButton = "Rejestracja";
inline constexpr const char* RegistrationHint = "Wprowadzanie danych na arkuszach.";
inline constexpr const char* SaveButton = "Zapisz";
inline constexpr const char* RefreshButton = "Odśwież listę";
inline constexpr const char* ModeIndicatorHint =
    "Informacja o trybie pracy, kolor czerwony - rejestracja, zielony - odczyt.";
inline constexpr const char* RegistrationColour = "#FF0000";  // mode and validation indicators
inline constexpr const char* ReadingColour = "#008000";

// Each sheet page.
inline constexpr const char* YearLabel = "Rok:";
inline constexpr const char* RoundLabel = "Runda:";
inline constexpr const char* LaboratoryLabel = "Laboratorium:";
inline constexpr const char* CodeLabel = "Kod:";
inline constexpr const char* ReadOnlyFieldColour = "#FFFFAA";  // the four fields and the approval time
inline constexpr const char* ApprovalBox = "Zatwierdź i wyślij";
inline constexpr const char* MethodsButton = "Kody metod";
inline constexpr const char* PrintButton = "Wydruk";
inline constexpr const char* ClearButton = "Wyczyść";
inline constexpr const char* TestButton = "Test poprawności";
inline constexpr const char* TestHint =
    "Test poprawności wpisanych wyników i niepewności. Mozna go wywołać dowolnie podczas pracy z programem.";
inline constexpr const char* ValidationIdleColour = "#D7D7D7";  // the bar beside the test button
inline constexpr const char* BlockBox = "Blokada";               // the row block of "Unieważnij arkusz"

// The grids.
inline constexpr const char* TitleRowColour = "#C8F9F8";
inline constexpr int RowHeight = 17;
inline constexpr const char* NumberFormat = "0.000";  // results and uncertainties of section 1

// The method panel.
inline constexpr const char* PanelCaption = "Kody metod: ";
inline constexpr const char* PanelColour = "#F9FCCD";
inline constexpr const char* ExtractionHeading = "Ekstrakcja / mineralizacja";
inline constexpr const char* DetectionHeading = "Detekcja";
inline constexpr const char* PanelCloseButton = "X";

// Menu "Operacje", in order; empty entries are separators.
inline constexpr const char* UnlockRegistrationItem = "Odblokuj Rejestrację";
inline constexpr const char* UnlockStatisticsItem = "Odblokuj Statystykę";
inline constexpr const char* ClearSheetItem = "Wyczyść arkusz";
inline constexpr const char* UnlockApprovalItem = "Odblokuj zatwierdzanie ";  // with its trailing blank
inline constexpr const char* LockApprovalItem = "Zablokuj zatwierdzanie";   // carries no action
inline constexpr const char* InvalidateSheetItem = "Unieważnij arkusz";
inline constexpr const char* InvalidateResultsItem = "Unieważnij wynik";

}  // namespace sheets::page
