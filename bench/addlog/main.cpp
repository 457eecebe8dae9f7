// Prints the cost of one AddLog with 200 stored lines: view hidden, view shown with events (and paints) between calls.
#include "platform/Clock.h"
#include "desktop/Fonts.h"
#include "desktop/RichTextView.h"
#include "view/ChatLog.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Calls = 20000;
constexpr int EagerCalls = 300; // each costs milliseconds

using Clock_ = std::chrono::steady_clock;

double Micros(Clock_::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QString Line(int i)
{
    // A typical channel line: Japanese and Latin, ending in the U+0000 of received texts.
    return QStringLiteral("今日は%1番目のメッセージです。hello, world {%1} C:\\temp").arg(i) + QChar(0);
}

// A line that the view dresses: formatting codes, a link, and the user's nickname.
QString DressedLine(int i)
{
    return QStringLiteral("\x02taro\x02: 今日の\x03" "04,08資料\x03は https://example.jp/doc/%1 です。").arg(i) + QChar(0);
}

enum class Mode { Hidden, Shown, ShownRenderEachLine };

void Run(Mode mode, const char* title, QString (*line)(int) = Line, Markup::Switches markup = {})
{
    SystemClock clock;
    RichTextView view;
    view.resize(533, 249); // the design size of the view at 96 dpi
    ChatLog log(view, clock);
    const QString ownNick = QStringLiteral("taro");
    log.SetOwnNick(&ownNick);
    log.SetMarkup(markup);
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        log.AddLog(QStringLiteral("nick%1").arg(i % 7), line(i), LogKindMessage);

    PaintCounter counter;
    int renders = 0;
    QObject::connect(&view, &RichTextView::Rendered, [&] { ++renders; });
    if (mode != Mode::Hidden) {
        view.viewport()->installEventFilter(&counter);
        view.show();
        QApplication::processEvents();
    }
    counter.paints = 0;
    renders = 0;

    const int calls = mode == Mode::ShownRenderEachLine ? EagerCalls : Calls;
    std::vector<double> addLog;
    addLog.reserve(size_t(calls));
    const auto start = Clock_::now();
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock_::now();
        log.AddLog(QStringLiteral("nick%1").arg(i % 7), line(i), LogKindMessage);
        addLog.push_back(Micros(Clock_::now() - t0));
        if (mode == Mode::ShownRenderEachLine) {
            view.Render();
            view.viewport()->repaint();
        }
        if (mode != Mode::Hidden)
            QApplication::processEvents(); // one turn of the event loop, as between two received lines
    }
    if (mode != Mode::Hidden)
        view.Render();
    const double perLine = Micros(Clock_::now() - start) / calls;

    std::printf("%-44s median AddLog %8.1f us   all work per line %8.1f us   (%d renders, %d paints over %d lines)\n",
                title, Median(addLog), perLine, renders, counter.paints, calls);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Fonts::PrepareFonts(); // the Japanese log font resolves as in the program
    QApplication app(argc, argv);
    // One argument (hidden, shown, eager, dressed) runs that case alone, for a profiler.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::printf("AddLog with %d stored lines (offscreen platform; times in microseconds)\n", ChatLog::LogEntriesCount);
    if (only.isEmpty() || only == u"hidden")
        Run(Mode::Hidden, "window hidden");
    if (only.isEmpty() || only == u"shown")
        Run(Mode::Shown, "window shown, events between lines");
    if (only.isEmpty() || only == u"eager")
        Run(Mode::ShownRenderEachLine, "for comparison: laid out and painted per line");
    // Links, formatting and mentions cost what these two differ by.
    if (only.isEmpty() || only == u"dressed") {
        Run(Mode::Shown, "shown, dressed lines, dressings off", DressedLine, {false, false, false});
        Run(Mode::Shown, "shown, dressed lines, dressings on", DressedLine);
        Run(Mode::ShownRenderEachLine, "dressed, laid out and painted per line, off", DressedLine, {false, false, false});
        Run(Mode::ShownRenderEachLine, "dressed, laid out and painted per line, on", DressedLine);
    }
    return 0;
}
