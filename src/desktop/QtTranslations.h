// Qt's own texts (the log's context menu, the standard dialogs) in the window's language.
#pragma once

class QCoreApplication;
class QTranslator;

// The window speaks Japanese whatever the locale, so Qt's texts do too. The translator, owned by
// the application; null (and Qt's English) when Qt's Japanese translations are not installed.
QTranslator* LoadQtTranslations(QCoreApplication& app);
