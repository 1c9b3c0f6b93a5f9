/*
 * Runs AppleScript source through the osascript program that make found on PATH. The source goes
 * in on the process's standard input and the answer is collected from standard output until the
 * process ends. make is the only way to build a script, so every object holds a non-empty program
 * path. Each call to execute starts a fresh process, bounded by timeout and maxAnswerBytes.
 */
#include "platform/desktop/AppleScript.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

std::unique_ptr<AppleScript> AppleScript::make(std::string source) {
    QString program = QStandardPaths::findExecutable(QStringLiteral("osascript"));
    if (program.isEmpty())
        return nullptr;
    return std::unique_ptr<AppleScript>(new AppleScript(program.toStdString(), std::move(source)));
}

bool AppleScript::compile() {
    // True for every script that make returns, since make refuses an empty path; nothing about the
    // source itself is checked.
    return !program.empty();
}

std::optional<std::string> AppleScript::execute() {
    QProcess process;
    // The script goes in on standard input, byte for byte; no shell is involved.
    process.setProgram(QString::fromStdString(program));
    process.setArguments({QStringLiteral("-")});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(text.data(), static_cast<qint64>(text.size()));
    process.closeWriteChannel();
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (process.state() != QProcess::NotRunning) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked before each wait, so a run is killed as soon as the deadline passes or the
        // collected output goes over the limit; the kill is waited for, so no process outlives the
        // call.
        if (left.count() <= 0 || output.size() > maxAnswerBytes) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        // Waits at most one second, so the loop rechecks the deadline and the process state even
        // when nothing arrives; standard error is read and dropped so it cannot pile up in the
        // pipe.
        process.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 1000)));
        QByteArray chunk = process.readAllStandardOutput();
        output.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        process.readAllStandardError();
    }
    QByteArray rest = process.readAllStandardOutput();
    output.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    // Output that arrives after the loop's last check can still push the total over the limit, so
    // the size is checked once more here.
    if (output.size() > maxAnswerBytes)
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}
