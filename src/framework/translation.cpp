/*
 * Loads the translator for the user's locale and looks texts up through it, with UTF-8 as the
 * encoding on the way in.
 */
#include "framework/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace framework {

void InstallTranslation() {
    // The application owns the translator, which must live as long as it is installed.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The .qm files are built into the program (":/i18n/probix4420_de.qm").
    if (translator->load(QLocale(), "probix4420", "_", ":/i18n"))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QString Tr(const QString& text) {
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate(kTranslationContext, source.constData());
}

QString Tr(const std::string& text) {
    return Tr(QString::fromStdString(text));
}

} // namespace framework
