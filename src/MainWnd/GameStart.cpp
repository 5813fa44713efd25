/*
 * Builds the command for a game path and starts it detached. A .exe goes through wine when wine is
 * found, and the launcher's own path gives an empty command, so nothing is started.
 */
#include "GameStart.h"

#include "WindowRules.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>


namespace {

bool is_windows_program(const QString &path) { return path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive); }

}  // namespace

GameCommand game_command(const std::string &path) {
    if (face::is_launcher(path)) return {};
    const QString game = QString::fromStdString(path);
    if (is_windows_program(game)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        // Without wine on PATH, the .exe falls through and is run by itself.
        if (!wine.isEmpty()) return {wine, {game}};
    }
    return {game, {}};
}

QString start_game(const std::string &path) {
    const GameCommand command = game_command(path);
    if (command.program.isEmpty()) return {};
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(QDir::currentPath());
    if (process.startDetached()) return {};
    return process.errorString().isEmpty() ? QStringLiteral("it could not be started") : process.errorString();
}
