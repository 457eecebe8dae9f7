// Writes the program's 16x16 picture as desktop icons: PNGs enlarged pixel by pixel (so each keeps
// the tray's drawing exactly), and an SVG of one square per pixel run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <cstdio>

namespace {

// Takes the sizes in order and stops at the first failure, so PNGs already written stay on disk:
// with a 16x16 picture, sizes 16 32 40 leave two files and return false. The picture must not be
// null, because its width and height are divisors here.
bool WritePngs(const QImage& picture, const QDir& out, const QList<int>& sizes)
{
    for (int size : sizes) {
        // With a side of 16, size 48 turns each pixel into a 3x3 block; 40 would need 2.5 and give
        // uneven blocks.
        if (size % picture.width() != 0 || size % picture.height() != 0) {
            std::fprintf(stderr, "parlavo-icons: %d is not a whole multiple of the picture\n", size);
            return false;
        }
        const QImage scaled = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QString path = out.filePath(QStringLiteral("parlavo-%1.png").arg(size));
        if (!scaled.save(path, "PNG")) {
            std::fprintf(stderr, "parlavo-icons: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

bool WriteSvg(const QImage& picture, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "parlavo-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    QTextStream svg(&file);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.width() << "\" height=\"" << picture.height()
        << "\" viewBox=\"0 0 " << picture.width() << ' ' << picture.height() << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < picture.height(); ++y) {
        // The header has no step: x moves on by the run just measured, which is at least 1, so the
        // loop ends. A row A A A B gives a run of 3 at x 0, then a run of 1 at x 3.
        for (int x = 0; x < picture.width();) {
            const QRgb colour = picture.pixel(x, y);
            int run = 1;
            while (x + run < picture.width() && picture.pixel(x + run, y) == colour)
                ++run;
            if (qAlpha(colour) != 0) {
                svg << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << run << "\" height=\"1\" fill=\""
                    << QColor(colour).name() << "\"/>\n";
            }
            x += run;
        }
    }
    svg << "</svg>\n";
    return file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: parlavo-icons PICTURE.xpm OUTDIR SIZE...\n");
        return 2;
    }
    // Converting a null image gives a null image, so the one test below still catches a failed
    // load.
    const QImage picture = QImage(args[1]).convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "parlavo-icons: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QList<int> sizes;
    for (const QString& arg : args.mid(3)) {
        bool ok = false;
        sizes.append(arg.toInt(&ok));
        // Zero must be turned away here, since it passes the multiple test in WritePngs. Parsing
        // ends before the directory is made, so a mistyped size writes nothing.
        if (!ok || sizes.last() <= 0) {
            std::fprintf(stderr, "parlavo-icons: not a size: %s\n", qPrintable(arg));
            return 2;
        }
    }
    const QDir out(args[2]);
    if (!QDir().mkpath(out.path()))
        return 1;
    return WritePngs(picture, out, sizes) && WriteSvg(picture, out.filePath(QStringLiteral("parlavo.svg"))) ? 0 : 1;
}
