// Starts as the program does (fonts first, then the application) and prints what the log fonts resolve to.
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QTextStream>

int main(int argc, char** argv)
{
    const bool prepared = Fonts::PrepareFonts();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "prepared\t" << int(prepared) << "\n";
    for (const QString& name : Fonts::JapaneseFontNames()) {
        const QFont font(name, 9);
        const QFontInfo info(font);
        out << "font\t" << name << "\t" << info.family() << "\t" << int(info.fixedPitch()) << "\t"
            << int(QFontMetrics(font).inFont(QChar(0x3042))) << "\n";
    }
    QFontDialog dialog;
    dialog.setOption(QFontDialog::MonospacedFonts);
    // The dialog filters its list only once it is given a font.
    dialog.setCurrentFont(QFont(Fonts::JapaneseFontNames().first(), 9));
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    QStringList families;
    if (!lists.isEmpty() && lists.first()->model()) {
        const QAbstractItemModel* model = lists.first()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            families << model->index(row, 0).data().toString();
    }
    out << "dialog\t" << families.join(u',') << "\n";
    out << "chosen\t" << dialog.currentFont().family() << "\n";
    return 0;
}
