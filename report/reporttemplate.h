#pragma once

#include <QString>

namespace report {

inline constexpr const char* TemplateFileName = "Raport2.docx";
inline constexpr const char* SamplePlaceholder = "X1PROBA";
inline constexpr const char* MaterialPlaceholder = "X2ARKUSZ";
// The empty paragraph of our template where tables and charts go: the
// initial settings row (Ilosc 12) moves this many paragraphs down.
inline constexpr int TemplateInsertionParagraph = 12;

// Writes the report template: an A4 document with the title and material
// placeholders, the text of a round's report (introduction, how results are
// assessed) and an empty paragraph where the material is inserted. An
// organiser may rewrite it in a word processor; the report only needs the
// two placeholders and the settings row pointing at the right paragraph.
bool writeReportTemplate(const QString& path, QString* error = nullptr);

}  // namespace report
