// The font dialog of the settings panel: fixed-pitch screen fonts by family name, a size that takes halves, a preview.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class FontDialog {
public:
    // In: what the dialog opens with. Out, after ShowFont returned true: the choice.
    QString FontName;
    float FontSize = 0;

    // Shows the modal dialog; false when the user cancels, and then nothing above changed.
    // A name the user did not change stays as given, even when it is another name for the
    // family shown (an alias such as "ＭＳ ゴシック").
    bool ShowFont(QWidget* parent);

    // What the dialog offers: installed fixed-pitch families and those whose Latin letters are
    // all of one width (the Japanese "dual" fonts), each once by its plain name, no symbol fonts.
    static QStringList FixedPitchFamilies();
    static QList<double> StandardSizes();
    // A size as typed: digits with an optional decimal part (full-width forms too), more than 0
    // and no larger than the log view takes.
    static std::optional<double> ParseSize(const QString& text);
    static QString SizeText(double points);
    // A family name without the foundry that Qt appends when two foundries have it: "Nimbus Mono PS [UKWN]".
    static QString PlainFamily(const QString& family);
};
