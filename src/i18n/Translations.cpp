#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace moyin {

namespace {

// "C" and "POSIX" say nothing about a language; they are passed over, not taken for English.
bool Speaks(const QString& tag, QLatin1StringView language) {
    return tag.compare(language, Qt::CaseInsensitive) == 0 ||
           tag.startsWith(language + QLatin1Char('-'), Qt::CaseInsensitive) ||
           tag.startsWith(language + QLatin1Char('_'), Qt::CaseInsensitive);
}

// The translators installed by the last call; the application keeps only pointers to them.
std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

void Install(std::unique_ptr<QTranslator> translator) {
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
}

// Qt's own texts for the first Chinese variant the user asked for (zh-TW gets the traditional
// dialogs), the simplified ones when the choice fell to Chinese for want of another.
std::unique_ptr<QTranslator> QtChinese(const QStringList& uiLanguages) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    for (const QString& tag : uiLanguages) {
        if (Speaks(tag, QLatin1StringView("zh")) &&
            translator->load(QLocale(tag), QStringLiteral("qt"), QStringLiteral("_"), folder))
            return translator;
    }
    if (translator->load(QStringLiteral("qt_zh_CN"), folder))
        return translator;
    return nullptr;
}

} // namespace

TInterfaceLanguage ChooseInterfaceLanguage(const QStringList& uiLanguages) {
    for (const QString& tag : uiLanguages) {
        if (Speaks(tag, QLatin1StringView("zh")))
            return TInterfaceLanguage::Chinese;
        if (Speaks(tag, QLatin1StringView("en")))
            return TInterfaceLanguage::English;
    }
    return TInterfaceLanguage::Chinese;
}

TInterfaceLanguage InstallTranslations(const QStringList& uiLanguages, TQtTexts qtTexts) {
    for (const auto& translator : Installed())
        QCoreApplication::removeTranslator(translator.get());
    Installed().clear();

    const TInterfaceLanguage language = ChooseInterfaceLanguage(uiLanguages);
    if (language == TInterfaceLanguage::English) {
        // Qt's texts are English already.
        auto own = std::make_unique<QTranslator>();
        if (own->load(QStringLiteral(":/i18n/moyin_en.qm")))
            Install(std::move(own));
    } else if (qtTexts == TQtTexts::Include) {
        if (auto qt = QtChinese(uiLanguages))
            Install(std::move(qt));
    }
    return language;
}

TInterfaceLanguage InstallSystemTranslations(TQtTexts qtTexts) {
    return InstallTranslations(QLocale::system().uiLanguages(), qtTexts);
}

} // namespace moyin
