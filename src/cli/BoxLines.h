#pragma once
// launcher-cli shows a message box as one "caption: text" line on stderr. Box
// texts carry paths and server answers, so they are made printable first; the
// engine's own line breaks stay.
void show_boxes_as_lines();
