#pragma once

#include <QString>

namespace results {

// How a z-score or zeta-score is judged. The tables colour by these, and the
// report states them in words from here too, so that the two cannot part.
// Scores are stored with two decimals and judged as stored.
inline constexpr double QuestionableScore = 2;
inline constexpr double UnsatisfactoryScore = 3;

enum class ScoreClass { Satisfactory, Questionable, Unsatisfactory };
ScoreClass scoreClass(double score);

// The report's sentences on scoring, put in place of the template's
// placeholders: how z is computed, how zeta is computed, and the criteria
// with the colours the tables use.
inline constexpr const char* ZScorePlaceholder = "X3ZSCORE";
inline constexpr const char* ZetaPlaceholder = "X4ZETA";
inline constexpr const char* CriteriaPlaceholder = "X5KRYTERIA";
QString zScoreSentence();
QString zetaSentence();
QString criteriaSentence();

}  // namespace results
