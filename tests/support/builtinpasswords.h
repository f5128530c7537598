#pragma once

// The built-in passwords as a user types them. The program keeps only their
// digests (store/passwords.h); the tests type the words under the names the
// operations' tests have always used.
namespace app {
inline constexpr const char* AdministratorPassword = "Ver#2138w";
}
namespace admin {
inline constexpr const char* NewYearPassword = "Nrk2013";
}
namespace calc {
inline constexpr const char* CorrectionPassword = "pkt";
// "Kasowanie rundy" and "Usuń arkusze" ask for the same word.
inline constexpr const char* SampleDeletionPassword = "kr";
}  // namespace calc
namespace sheets {
inline constexpr const char* SheetDeletionPassword = "kr";
}
