#pragma once
// The settings and data.dat as a front end reads them at start-up, with the
// player told when the executable carries no settings.
namespace face {

// load_settings(); where the settings are missing, "No settings. Please use
// Packsmith.exe" is shown before the error goes on.
void read_settings();

}  // namespace face
