#pragma once

#include <QStringList>

namespace moyin {

enum class TInterfaceLanguage { Chinese, English };

// The first of the user's languages (most wanted first, as QLocale::uiLanguages() gives them) that
// the program speaks; Chinese, the language every text is written in, when none is.
TInterfaceLanguage ChooseInterfaceLanguage(const QStringList& uiLanguages);

// What the Qt translations of the file, colour and font dialogs are for.
enum class TQtTexts { Include, Leave };

// Installs on the running application the program's texts in the chosen language and, unless left
// out, Qt's own texts in the same language. Returns the language chosen. Calling it again replaces
// what an earlier call installed.
TInterfaceLanguage InstallTranslations(const QStringList& uiLanguages, TQtTexts qtTexts = TQtTexts::Include);

// The same for the languages of the system's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
TInterfaceLanguage InstallSystemTranslations(TQtTexts qtTexts = TQtTexts::Include);

} // namespace moyin
