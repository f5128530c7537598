#pragma once
// A document the program composes (office::DocumentBlock) as a PDF of A4
// pages, laid out by Qt's text engine: no word processor is needed on the
// workstation.

#include "office/docx.h"

#include <QString>
#include <QVector>

namespace office {

// `footer` and the page number at the foot of every page. False with a
// Polish reason; nothing is left at `path` then.
bool writeDocumentPdf(const QVector<office::DocumentBlock>& blocks, const QString& footer, const QString& path,
                      QString* error = nullptr);

}  // namespace office
