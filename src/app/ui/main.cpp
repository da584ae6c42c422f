#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/ui/MDIParent.h"
#include "base/ProgramPaths.h"

namespace {
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// --help and --version print without a display, so they are answered before
// the toolkit starts; it takes its own options (-platform ...) out of argv.
int Answer(const TCommandLine& line) {
  if (line.Action == TCommandLine::Help) std::fputs(CommandLineHelp().c_str(), stdout);
  if (line.Action == TCommandLine::Version) std::fputs(CommandLineVersion().c_str(), stdout);
  if (line.Action == TCommandLine::Error)
    std::fprintf(stderr, "tintwell: %s\nTry 'tintwell --help'.\n", line.ErrorText.c_str());
  return line.Action == TCommandLine::Error ? 2 : 0;
}

// The arguments as far as they can be judged before the toolkit has taken
// its own single-dash options (-platform NAME, -style NAME, ...).
std::vector<std::string> ArgumentsBeforeToolkit(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a.size() > 2 && a[0] == '-' && a[1] != '-') continue;
    args.push_back(a);
  }
  return args;
}
}  // namespace

int main(int argc, char* argv[]) {
  if (const TCommandLine early = ParseCommandLine(ArgumentsBeforeToolkit(argc, argv)); early.Action != TCommandLine::Run)
    return Answer(early);
  QApplication app(argc, argv);
  // Ties the windows to the installed .desktop file (icon, name) on the desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tintwell.Tintwell"));
  const TCommandLine line = ParseCommandLine(Arguments(argc, argv));
  if (line.Action != TCommandLine::Run) return Answer(line);
  TfrmMDIParent window(ProgramFolder());
  if (!line.Files.empty()) window.OpenFilesAfterStartup(line.Files);
  window.ShowAsConfigured();
  return app.exec();
}
