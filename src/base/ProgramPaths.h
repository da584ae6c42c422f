#pragma once
// Where the program keeps its files: beside the executable in a build, or
// under the installation prefix and in the user's XDG folders once installed.
//
// Installed layout (cmake --install):
//   <prefix>/bin/tintwell, <prefix>/bin/tintwell-cli
//   <prefix>/lib/tintwell/TIFF.so
//   <prefix>/share/tintwell/Images/       built-in examples and their pictures
#include <string>

// Folder of the running executable, with a trailing '/'.
std::string ProgramFolder();
// True when programFolder is <prefix>/bin/ of an installation, that is when
// <prefix>/share/tintwell/ lies beside it.
bool IsInstalledLayout(const std::string& programFolder);
// Folder for Tintwell.cfg, Tintwell.prn and Collection/, with a trailing '/':
// programFolder when it is writable and not an installation, else
// $XDG_CONFIG_HOME/tintwell/ (~/.config/tintwell/), created on demand.
std::string WritableFolder(const std::string& programFolder);
// Folder of the TIFF library, with a trailing '/': the program folder in a
// build, <prefix>/lib/tintwell/ when installed.
std::string LibraryFolder(const std::string& programFolder);
// Where the built-in examples and their pictures are, with a trailing '/':
// programFolder + "Images/" in a build, <prefix>/share/tintwell/Images/ when
// installed.
std::string ExamplesFolder(const std::string& programFolder = ProgramFolder());
// The user's pictures folder: $XDG_PICTURES_DIR, else the one named in
// $XDG_CONFIG_HOME/user-dirs.dirs, else the home folder. No trailing '/'.
std::string PicturesFolder();
// The first folder of the picture dialogs: programFolder + "Images" when the
// program folder is writable and not an installation, else PicturesFolder().
std::string DefaultImagesFolder(const std::string& programFolder);
