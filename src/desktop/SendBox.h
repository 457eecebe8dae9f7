// The message box: one line for the channel, with Up and Down through the sent lines, Tab
// completing a nickname, and a pasted block of lines kept whole until Enter.
#pragma once

#include "desktop/TypedLine.h"

#include <QLineEdit>
#include <functional>
#include <optional>

class SendBox final : public QLineEdit {
    Q_OBJECT

public:
    // A block of more lines than this asks before it is sent.
    static constexpr qsizetype AskAboveLines = 5;

    explicit SendBox(QWidget* parent = nullptr);

    // The names Tab completes, asked for at each first Tab.
    std::function<QStringList()> completionNames;
    // Whether to send a block of that many lines; default: a question to the user.
    std::function<bool(qsizetype lines)> confirmLines;

    // Asks through confirmLines when lines is above AskAboveLines; true otherwise.
    bool ConfirmLines(qsizetype lines);
    // The first sentLines of the lines Enter gave went out: they go into the history, and the box
    // keeps the rest (a block of them, one a line); all of them empty the box.
    void Accept(qsizetype sentLines = -1);
    // Says at the box why its text is still there.
    void ShowRefusal(const QString& why);
    const SentLines& history() const { return history_; }

signals:
    // Enter: the lines the box holds, one for each message (see TypedLines).
    void linesEntered(const QStringList& lines);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool complete(bool backward);
    void recall(std::optional<QString> line);
    void showLineCount();
    QString lineCountText() const;

    SentLines history_;
    std::optional<NickCompletion> completion_;
    qsizetype lineCount_ = 1;
};
