// What the font dialog offers: fixed-pitch families by their plain names, the usual sizes.
#include "desktop/FontDialog.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

TEST(FontDialog, OffersFixedPitchFamiliesOnceByPlainName)
{
    const QStringList families = FontDialog::FixedPitchFamilies();
    // Installed by the project's dependencies: a Latin mono font, the Japanese "dual" one,
    // and a mono font that two foundries supply.
    for (const char* wanted : {"DejaVu Sans Mono", "IPAGothic", "Nimbus Mono PS"})
        EXPECT_EQ(families.count(QString::fromLatin1(wanted)), 1) << wanted << " in " << families.join(", ").toStdString();
    // Proportional ones are left out, Latin and Japanese alike, and so are generic names.
    for (const char* unwanted : {"DejaVu Sans", "IPAPGothic", "Nimbus Sans", "Standard Symbols PS", "Monospace"})
        EXPECT_FALSE(families.contains(QString::fromLatin1(unwanted), Qt::CaseInsensitive)) << unwanted;
    for (const QString& family : families)
        EXPECT_FALSE(family.contains(u'[')) << family.toStdString();
}

TEST(FontDialog, PlainFamilyDropsTheFoundry)
{
    const struct {
        const char* family;
        const char* plain;
    } cases[] = {{"Nimbus Mono PS [UKWN]", "Nimbus Mono PS"}, {"Nimbus Mono PS [urw]", "Nimbus Mono PS"},
                 {"DejaVu Sans Mono", "DejaVu Sans Mono"}, {"Odd [name] here", "Odd [name] here"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FontDialog::PlainFamily(QString::fromLatin1(c.family)), QString::fromLatin1(c.plain)) << c.family;
}

TEST(FontDialog, SizesIncludeTheHalvesJapaneseUsersChoose)
{
    const QList<double> sizes = FontDialog::StandardSizes();
    for (const double wanted : {9.0, 10.5, 12.0})
        EXPECT_TRUE(sizes.contains(wanted)) << wanted;
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    const struct {
        double points;
        const char* text;
    } texts[] = {{9, "9"}, {10.5, "10.5"}, {10.25, "10.25"}, {72, "72"}, {1638, "1638"}};
    for (const auto& t : texts)
        EXPECT_EQ(FontDialog::SizeText(t.points), QString::fromLatin1(t.text));
}

} // namespace
