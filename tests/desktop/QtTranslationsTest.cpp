// Qt's own texts in Japanese: the log's standard context menu, and a standard dialog's buttons.
#include "desktop/QtTranslations.h"
#include "desktop/RichTextView.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <memory>

// Builds the log's context menu and a dialog button while Qt's translator is installed and
// compares their texts with the Japanese ones, then removes the translator and builds the menu
// again. The texts are looked up when a menu or button is made, so the translator has to be loaded
// before them, while the view itself may be older.
TEST(QtTranslations, TheLogsMenuAndQtsDialogsSpeakJapanese)
{
    RichTextView view;
    view.SetText(QStringLiteral("本日は晴天なり"));
    view.Render();
    view.selectAll();
    QTranslator* translator = LoadQtTranslations(*QCoreApplication::instance());
    ASSERT_TRUE(translator) << "Qt's translations (qt6-translations-l10n) are not installed";

    // createStandardContextMenu hands the menu over to the caller, so the pointer deletes it.
    const std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0); // the shortcut follows a tab
    EXPECT_TRUE(texts.contains(QStringLiteral("コピー(&C)"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("すべてを選択"))) << texts.join(u'|').toStdString();
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));

    // The translator applies to the whole application, so it is taken out before the second menu
    // is made and before other tests run.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    const std::unique_ptr<QMenu> english(view.createStandardContextMenu());
    EXPECT_TRUE(english->actions().size() > 0 && english->actions().constFirst()->text().contains(u'&'));
}
