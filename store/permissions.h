#pragma once

namespace store {

// What a permission class (TQ_Personel.Klasa_up) lets an operator see and
// use. The one source of rights: every control shaped by the class reads it.
struct Permissions {
    bool menuOther = false;        // "Inne"
    bool menuOperations = false;   // "Operacje"
    bool allPages = false;         // false: only "Rejestracja wyników" is reachable
    bool labSelectorEnabled = false;
    bool importDeleteEnabled = false;     // "Usuń" of the import page
    bool operatorEditingEnabled = false;  // "Edycja", "Zapisz", "Dodaj operatora" of the operators list
    bool sheetTemplateSwitchEnabled = false;
    bool roundEditing = false;  // deadline and status of rounds
    bool tablePreview = false;  // table preview of the operations page
    bool ownLabReport = false;    // the ISO 13528 report of the own laboratory
    bool everyLabReport = false;  // the same of every laboratory
};

// Classes 0 (administrator) to 4; anything else (no class, a negative or
// unknown class) gets no rights at all.
Permissions permissionsForClass(int permissionClass);

}  // namespace store
