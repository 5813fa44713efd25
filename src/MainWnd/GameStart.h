#pragma once
// Starting the game from the Start button.
#include <QString>
#include <QStringList>

#include <string>

struct GameCommand {
    QString program;  // empty: nothing is to be started
    QStringList arguments;
};

// How the game at `path` is started: a Windows program (".exe") through wine
// when wine is on PATH, anything else by itself; nothing when `path` is the
// launcher itself.
GameCommand game_command(const std::string &path);

// Starts the game detached, in the current folder (the client folder). Empty
// when it started (or there was nothing to start); else why it did not.
QString start_game(const std::string &path);
