// Starts as the program does (fonts first, then the application) and prints what the log fonts resolve to.
#include "desktop/FontDialog.h"
#include "desktop/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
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
    out << "dialog\t" << FontDialog::FixedPitchFamilies().join(u',') << "\n";
    return 0;
}
