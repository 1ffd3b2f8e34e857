// The window's texts in the user's language: the English texts are the keys, looked up in the
// translation that InstallTranslation loaded (none for English, or for a language without one,
// and then every text stays exactly as it is).
#pragma once

#include <QString>

#include <string>

namespace framework {

// The context the program's texts are kept under in its .ts files.
constexpr const char* kTranslationContext = "Probix4420";

// Loads the translation of the first of the user's languages (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) that the program has, from its resources. Call once the application exists.
void InstallTranslation();
QString Tr(const QString& text);
QString Tr(const std::string& text);

} // namespace framework
