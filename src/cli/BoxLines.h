#pragma once
// launcher-cli shows a message box as one "caption: text" line on stderr. Box
// texts carry paths and server answers, so they are made printable first; the
// engine's own line breaks stay. A live line on the terminal is cleared first.
class CliTerminal;
void show_boxes_as_lines(CliTerminal &terminal);
