// The font dialog over QFontDatabase: Qt's own dialog takes whole sizes only and offers effects the log ignores.
#include "desktop/FontDialog.h"

#include "desktop/RichTextView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t PreviewText[] = u"AaBbYyZz あぁアァ亜宇";
constexpr int PreviewHeight = 64;

// Generic names such as "Monospace" are listed too, but stand for another family.
bool IsItself(const QString& family)
{
    // QFontInfo reports the family Qt really picks for the name, so an alias gives a different one
    // and fails. The foundry is stripped from both sides because either name may carry it.
    return FontDialog::PlainFamily(QFontInfo(QFont(family)).family())
               .compare(FontDialog::PlainFamily(family), Qt::CaseInsensitive) == 0;
}

// Qt counts a font fixed-pitch only when fontconfig says "mono"; the Japanese fonts say "dual"
// (fixed-width Latin, wider kana and kanji), so their Latin letters are measured instead.
bool LatinOfOneWidth(const QString& family)
{
    QFont font(family);
    font.setPointSize(12);
    const QFontMetricsF metrics(font);
    // The width of M is the reference for the letters below, and a font that gives it no width
    // counts as not fixed. Kana are not measured, so a font with wider kana can still pass.
    const qreal width = metrics.horizontalAdvance(u'M');
    if (width <= 0)
        return false;
    // Narrow and wide characters are mixed here because a proportional font differs in at least
    // some of them; the tolerance absorbs rounding in the measured widths.
    for (const QChar c : QStringLiteral("ilW0.,"))
        if (std::abs(metrics.horizontalAdvance(c) - width) > 0.01)
            return false;
    return true;
}

bool SymbolsOnly(const QString& family)
{
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    // For an empty list all_of is true, so a family that reports no writing system is left out as
    // well.
    return std::all_of(systems.begin(), systems.end(),
                       [](QFontDatabase::WritingSystem s) { return s == QFontDatabase::Symbol; });
}

int FindRow(const QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text().compare(text, Qt::CaseInsensitive) == 0)
            return row;
    // A list widget also takes -1 as no current row, so the result can go straight to
    // setCurrentRow.
    return -1;
}

} // namespace

QString FontDialog::PlainFamily(const QString& family)
{
    // Only a bracketed part at the very end goes: "Courier [Adobe]" becomes "Courier", while "A
    // [x] B" stays as it is.
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$"));
    QString plain = family;
    plain.remove(foundry);
    return plain.trimmed();
}

QStringList FontDialog::FixedPitchFamilies()
{
    QStringList result;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || SymbolsOnly(family))
            continue;
        const QString plain = PlainFamily(family);
        // The same family from two foundries is listed once. Only accepted names are compared, so
        // a rejected variant does not keep out a later one.
        if (plain.isEmpty() || result.contains(plain, Qt::CaseInsensitive))
            continue;
        if ((QFontDatabase::isFixedPitch(family) || LatinOfOneWidth(family)) && IsItself(family))
            result.append(plain);
    }
    return result;
}

QList<double> FontDialog::StandardSizes()
{
    return {8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
}

std::optional<double> FontDialog::ParseSize(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // Full-width digits and point, as a Japanese input method types them.
    const QString plain = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (!decimal.match(plain).hasMatch())
        return std::nullopt;
    // The pattern needs digits on both sides of a point, so "10.", ".5", "-3" and "1e3" never get
    // here. "0" does, and is refused by the range check below; the upper limit itself is allowed.
    const double points = plain.toDouble();
    if (!(points > 0) || points > RichTextView::MaxFontPoints)
        return std::nullopt;
    return points;
}

QString FontDialog::SizeText(double points)
{
    // Seven digits hide what the float adds: 10.1 is held as about 10.1000004 and still prints as
    // "10.1", and 12 prints as "12".
    return QString::number(double(float(points)), 'g', 7);
}

// FontName and FontSize are read to fill the dialog and written only after OK, so cancelling
// leaves them as they were. True means accepted, even if nothing was changed.
bool FontDialog::ShowFont(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("フォント"));

    auto* families = new QListWidget(&dialog);
    families->setObjectName(QStringLiteral("families"));
    families->addItems(FixedPitchFamilies());
    families->setMinimumWidth(220);
    auto* size = new QLineEdit(&dialog);
    size->setObjectName(QStringLiteral("size"));
    auto* sizes = new QListWidget(&dialog);
    sizes->setObjectName(QStringLiteral("sizes"));
    for (const double points : StandardSizes())
        sizes->addItem(SizeText(points));
    sizes->setFixedWidth(80);

    auto* familyLabel = new QLabel(QStringLiteral("フォント名(&F):"), &dialog);
    familyLabel->setBuddy(families);
    auto* sizeLabel = new QLabel(QStringLiteral("サイズ(&S):"), &dialog);
    sizeLabel->setBuddy(size);

    auto* sample = new QGroupBox(QStringLiteral("サンプル"), &dialog);
    auto* preview = new QLabel(QString::fromUtf16(PreviewText), sample);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setAlignment(Qt::AlignCenter);
    // A large size is clipped rather than growing the dialog off the screen.
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    sample->setFixedHeight(PreviewHeight + 24);
    (new QVBoxLayout(sample))->addWidget(preview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(familyLabel, 0, 0);
    grid->addWidget(sizeLabel, 0, 1);
    grid->addWidget(families, 1, 0, 2, 1);
    grid->addWidget(size, 1, 1);
    grid->addWidget(sizes, 2, 1);
    grid->addWidget(sample, 3, 0, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 2);

    // The given name, or else the family it resolves to (an alias, a name with a foundry).
    int initialRow = FindRow(*families, PlainFamily(FontName));
    if (initialRow < 0)
        initialRow = FindRow(*families, PlainFamily(QFontInfo(QFont(FontName)).family()));
    // The rows and the size are set before any signal is connected; the refresh() call further
    // down brings the button and the preview up to date once.
    families->setCurrentRow(initialRow);
    if (initialRow >= 0)
        families->scrollToItem(families->item(initialRow), QAbstractItemView::PositionAtCenter);
    // A size of zero or less leaves the field empty, which ParseSize refuses, so OK stays disabled
    // until a size is entered.
    size->setText(FontSize > 0 ? SizeText(FontSize) : QString());
    sizes->setCurrentRow(FindRow(*sizes, size->text()));

    auto refresh = [&] {
        const std::optional<double> points = ParseSize(size->text());
        const bool chosen = families->currentRow() >= 0;
        ok->setEnabled(chosen && points);
        // While the size is half typed, as in "10.", the preview keeps the last valid font.
        if (chosen && points) {
            QFont font(families->currentItem()->text());
            font.setPointSizeF(*points);
            preview->setFont(font);
        }
    };
    QObject::connect(families, &QListWidget::currentRowChanged, &dialog, refresh);
    // The field holds the size and the list follows it: typing "10.5" selects 10 at "10", nothing
    // at "10." and 10.5 at the end.
    QObject::connect(size, &QLineEdit::textChanged, &dialog, [&] {
        const int row = FindRow(*sizes, size->text());
        if (row >= 0)
            sizes->setCurrentRow(row);
        else
            sizes->clearSelection();
        refresh();
    });
    // clearSelection keeps the current row, so after typing 13 over 12 a click on 12 changes no
    // current text; only this signal brings 12 back.
    QObject::connect(sizes, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) { size->setText(item->text()); });
    QObject::connect(sizes, &QListWidget::currentTextChanged, &dialog, [&](const QString& text) {
        // This serves the arrow keys in the list. Without the focus check, a row selected by
        // typing would set the field again and throw the cursor to its end.
        if (!text.isEmpty() && sizes->hasFocus())
            size->setText(text);
    });
    refresh();
    size->setFocus();
    size->selectAll();

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const std::optional<double> points = ParseSize(size->text());
    // Both are checked again because the lines below dereference the size and the current item.
    if (!points || families->currentRow() < 0)
        return false;
    // With the row untouched the given name stays, so changing only the size does not replace an
    // alias with the family it resolved to.
    if (families->currentRow() != initialRow)
        FontName = families->currentItem()->text();
    FontSize = float(*points);
    return true;
}
