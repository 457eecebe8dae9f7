// A private fontconfig file and QFont substitutions for the Japanese log font.
#include "desktop/Fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

namespace Fonts {
namespace {

constexpr char SystemConfig[] = "/etc/fonts/fonts.conf";
constexpr char ConfigName[] = "fonts.conf";

QString XmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Ours goes first, so its aliases come before the system's generic fall-backs.
QString OwnRules(const QString& cacheFolder)
{
    QString rules;
    rules += "  <cachedir>" + XmlEscaped(cacheFolder) + "</cachedir>\n";
    // Applied while fonts are scanned, hence the cache folder of our own.
    rules += "  <match target=\"scan\">\n"
             "    <test name=\"spacing\" compare=\"eq\"><const>dual</const></test>\n"
             "    <test name=\"lang\" compare=\"contains\"><string>ja</string></test>\n"
             "    <edit name=\"spacing\" mode=\"assign\"><const>mono</const></edit>\n"
             "  </match>\n";
    for (const QString& name : JapaneseFontNames() + JapaneseUiFontNames()) {
        rules += "  <match target=\"pattern\">\n"
                 "    <test name=\"family\"><string>" + XmlEscaped(name) + "</string></test>\n"
                 "    <edit name=\"family\" mode=\"append\" binding=\"strong\">";
        for (const QString& font : FontsFor(name))
            rules += "<string>" + XmlEscaped(font) + "</string>";
        rules += "</edit>\n  </match>\n";
    }
    return rules;
}

QString ReadSystemConfig(const QString& ownPath)
{
    QString path = qEnvironmentVariable("FONTCONFIG_FILE");
    if (path.isEmpty() || QFileInfo(path) == QFileInfo(ownPath))
        path = QString::fromLatin1(SystemConfig);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QStringList JapaneseFontNames()
{
    return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")};
}

QStringList JapaneseUiFontNames()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")};
}

QStringList FontsFor(const QString& name)
{
    if (!JapaneseUiFontNames().contains(name))
        return JapaneseFixedPitchFonts();
    return QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                       QStringLiteral("Noto Sans CJK JP")} + JapaneseFixedPitchFonts();
}

QStringList JapaneseFixedPitchFonts()
{
    return {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"), QStringLiteral("monospace")};
}

QString FontConfigText(const QString& systemConfig, const QString& cacheFolder)
{
    static const QRegularExpression opening(QStringLiteral("<fontconfig[^>]*>"));
    QString text = systemConfig;
    const QRegularExpressionMatch open = opening.match(text);
    if (!open.hasMatch() || !text.contains(QStringLiteral("</fontconfig>"))) {
        // No usable system file: Debian's font folders and rules.
        text = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig>\n"
                              "  <dir>/usr/share/fonts</dir>\n  <dir>/usr/local/share/fonts</dir>\n"
                              "  <dir prefix=\"xdg\">fonts</dir>\n  <dir>~/.fonts</dir>\n"
                              "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                              "</fontconfig>\n");
    }
    // Ours goes first: fontconfig writes what it scans into the first cache folder it can, and
    // the system's stay after it, so a new user's first start finds every font already scanned.
    // Of two caches for one font folder fontconfig takes the newer (see RescanDualSpacedFolders).
    const QRegularExpressionMatch at = opening.match(text);
    text.insert(at.capturedEnd(), QStringLiteral("\n") + OwnRules(cacheFolder));
    return text;
}

namespace {

// The system's caches were scanned without our spacing rule, so the Japanese fonts they hold
// still say "dual". Scanning just their folders again writes newer caches of our own, which
// fontconfig prefers; then the configuration is loaded again and made the one Qt finds.
void RescanDualSpacedFolders()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return;
    QStringList folders;
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddInteger(wanted, FC_SPACING, FC_DUAL);
    FcLangSet* japanese = FcLangSetCreate();
    FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(wanted, FC_LANG, japanese);
    FcLangSetDestroy(japanese);
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* found = FcFontList(config, wanted, fields)) {
        for (int i = 0; i < found->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                const QString folder = QFileInfo(QFile::decodeName(reinterpret_cast<const char*>(file))).absolutePath();
                if (!folders.contains(folder))
                    folders.append(folder);
            }
        }
        FcFontSetDestroy(found);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(wanted);
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder);
        if (FcCache* cache = FcDirCacheRead(reinterpret_cast<const FcChar8*>(path.constData()), FcTrue, config))
            FcDirCacheUnload(cache);
    }
    if (!folders.isEmpty()) {
        FcConfigDestroy(config);
        config = FcInitLoadConfigAndFonts();
        if (!config)
            return;
    }
    FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the current configuration keeps its own reference
}

} // namespace

bool PrepareFonts(const QString& folder)
{
    for (const QString& name : JapaneseFontNames() + JapaneseUiFontNames())
        QFont::insertSubstitutions(name, FontsFor(name));
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString path = QDir(folder).filePath(QString::fromLatin1(ConfigName));
    const QByteArray text = FontConfigText(ReadSystemConfig(path), QDir(folder).filePath(QStringLiteral("cache"))).toUtf8();
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != text) {
        current.close();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            return false;
    }
    qputenv("FONTCONFIG_FILE", QFile::encodeName(path));
    RescanDualSpacedFolders();
    return true;
}

bool PrepareFonts()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return PrepareFonts(cache.isEmpty() ? QString() : cache + QStringLiteral("/parlavo"));
}

} // namespace Fonts
