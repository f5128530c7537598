#pragma once

#include "sheets/sections.h"
#include "ui/page.h"

#include <QHash>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace store {
class DataSet;
}

namespace sheets {

class SheetView;

// Page "Rejestracja wyników": the sheets of one laboratory and round number
// of the year, all eleven sheet types at once, or the templates. Reading
// mode shows; registration mode ("Rejestracja") lets the operator type.
// Nothing typed is lost: every save that the database refuses is told,
// the typed values stay on screen and the page stays in registration mode,
// and whatever would re-read the sheets (page change, refresh, another
// round number, year or laboratory) does not go on.
class RegistrationPage : public ui::Page {
    Q_OBJECT
public:
    explicit RegistrationPage(store::Session& session, QWidget* parent = nullptr);
    ~RegistrationPage() override;

    void applyPermissions() override;
    void reloadLists() override;
    void yearChanged(bool assessmentChanged) override;
    bool leave() override;

    // The laboratory selector of the main window changed. Returns false
    // (and keeps the old laboratory) when the pending entries could not be saved.
    bool setLaboratory(const QString& code);
    QString laboratory() const { return m_labCode; }

    // The buttons' actions.
    bool refresh();            // "Odśwież listę"
    void startRegistration();  // "Rejestracja"
    bool save();               // "Zapisz"
    bool deadlineCheck();
    bool registering() const { return m_registering; }
    // Where "today" comes from for the deadline check (tests fix it).
    void setToday(ServerToday today) { m_today = std::move(today); }

    // "Wydruk" of a sheet page: the sheet written into its template in the
    // print folder and opened with the desktop's spreadsheet program.
    void printSheetPage(SheetView* v);
    QString printFolder() const { return m_printFolder; }
    // Tests print into a folder of their own and open nothing.
    void setPrintFolder(const QString& folder) { m_printFolder = folder; }
    void setOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }
    void setTemplateFolder(const QString& folder) { m_templateFolder = folder; }

    // "Raport laboratorium": the ISO 13528 report of the laboratory shown
    // for the round of the sheet page shown, into a folder the user
    // chooses, the PDF then opened; the files written.
    QStringList makeLabReport();

    // Menu "Operacje".
    void unlockRegistration();
    void clearSheetFromMenu();
    void unlockApproval();
    void invalidateSheet();
    void invalidateResults();

    QTabWidget* sheetTabs() const { return m_tabs; }
    SheetView* view(int nr) const;
    SheetView* activeView() const;
    store::DataSet* section(int nr, int sek) const;
    SheetSelection selection() const;

signals:
    // The deadline of the active page's round, for the side panel ("" when none).
    void deadlineShown(const QString& text);

private:
    void build();
    void setMode(bool registering);
    void configureGrids();
    // Approval boxes, "Wyczyść" buttons and approval time fields from the
    // mode, the approval and whether the login may change each sheet now.
    void updateSheetControls();
    void readSheetOpen(SheetView* v);
    bool sheetOpen(SheetView* v) const;
    // Posts the pending edits of one sheet type's sections (all for 0),
    // staying in the mode; false when one was refused (and told).
    bool postPending(int nr);
    void guardWrite(store::DataSet& data, int nr, const std::function<void()>& write);
    void approve(SheetView* v);
    void clearPage(SheetView* v);
    void runTest(SheetView* v);
    void pressMethod(SheetView* v, MethodKind kind, const QString& code);
    void reloadType(int nr);
    void pageChanged(int index);
    bool templateMode() const;

    struct OpenSection {
        Section section;
        store::DataSet* data;
    };
    std::vector<OpenSection> m_sections;
    std::vector<SheetView*> m_views;
    QComboBox* m_source = nullptr;
    QComboBox* m_sheetList = nullptr;
    QComboBox* m_round = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_labReport = nullptr;
    QStackedWidget* m_navigators = nullptr;
    QLabel* m_indicator = nullptr;
    QTabWidget* m_tabs = nullptr;
    QString m_labCode;
    ServerToday m_today = serverToday;
    QString m_shownRound = QStringLiteral("1");
    QString m_shownSource;
    int m_shownPage = 0;
    bool m_registering = false;
    bool m_showBlocks = false;
    // "Odblokuj zatwierdzanie ": lasts until the organiser leaves the laboratory or the page.
    bool m_approvalUnlocked = false;
    // By sheet type: the login may change the sheet now (mayChangeSheet).
    QHash<int, bool> m_sheetOpen;
    bool m_activeOpen = false;  // the active page's deadline check
    bool m_changingPage = false;
    QString m_printFolder;
    QString m_templateFolder;
    std::function<void(const QString&)> m_open;
};

}  // namespace sheets
