#pragma once
// Where the program keeps its files: beside the executable, or, when that
// folder is not writable (a system install), in the XDG config folder.
#include <string>

// Folder of the running executable, with a trailing '/'.
std::string ProgramFolder();
// Folder for Tintwell.cfg, Tintwell.prn and Collection/, with a trailing '/':
// programFolder when it is writable, else $XDG_CONFIG_HOME/tintwell/
// (~/.config/tintwell/), created on demand.
std::string WritableFolder(const std::string& programFolder);
