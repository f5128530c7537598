#include "sheets/methodcodes.h"

#include "store/dataset.h"

namespace sheets {

MethodOutcome pressMethodButton(store::Session& s, const SheetType& type, MethodKind kind, const QString& code,
                                store::DataSet& section1, const MethodPanelState& state)
{
    const MethodList& list = type.methods(kind);
    if (!type.methodPanel || !list.present() || (code.isEmpty() ? !list.clearBar : !list.find(code)))
        return MethodOutcome::Ignored;
    if (!state.registrationMode || section1.current() < 0)
        return MethodOutcome::Ignored;
    if (!list.rows.contains(section1.value("Lp")))
        return MethodOutcome::OtherRow;
    if (type.panelNeedsColumnEntered && !state.columnEntered)
        return MethodOutcome::Ignored;
    // An approved sheet stays as it was approved: the panel writes only
    // where the grid could be typed into.
    if (!state.gridEditable) {
        s.dialogs.message(QString::fromUtf8(MethodRefusedOnReadOnlySheet));
        return MethodOutcome::Refused;
    }

    if (code == QLatin1String(OtherMethodCode)) {
        const std::optional<QString> typed =
            s.dialogs.askText(QStringLiteral("Inne"), QStringLiteral("Wprowadź opis metody:"), QString());
        const QString note = typed.value_or(QString());
        s.login.methodNote = note;
        // The note goes in before it is looked at: an empty description
        // leaves the bare prefix, as the remark shows what was attempted.
        const QString remarks = section1.value("Uwagi").toString();
        section1.setValue("Uwagi", remarks.isEmpty() ? list.notePrefix + note
                                                     : remarks + "  " + list.notePrefix + note);
        if (note.isEmpty()) {
            s.dialogs.message(QString::fromUtf8(MethodNotDescribed));
            return MethodOutcome::Cancelled;
        }
    }
    section1.setValue(list.field(), code);
    return MethodOutcome::Written;
}

}  // namespace sheets
