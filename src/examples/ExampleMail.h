#pragma once
// Sending an example by mail: the mail program's composer is opened through
// `xdg-email` with the example and the pictures it opens attached. Only the
// argument list is built here; the window runs the command (examples/ui/).
#include <string>
#include <vector>

#include "examples/ShowCom.h"

// The command that hands the message to the user's mail program.
inline constexpr const char* MailCommand = "xdg-email";
inline constexpr const char* MailSubject = "Tintwell Example";

// The files to attach, as absolute paths: the example file, then the picture
// of every open-file command in order.
std::vector<std::string> MailAttachments(const TShowList& example);

// The arguments for MailCommand: --subject "Tintwell Example", then
// --attach and one path for every attachment. Each path is one argument of
// its own (never put through a shell), and absolute, so that no name can
// read as an option.
std::vector<std::string> MailArguments(const TShowList& example);
