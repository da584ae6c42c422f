/*
 * Collects the files an example depends on and turns them into the mail command's arguments.
 * MailArguments puts a separate "--attach" before each path from MailAttachments.
 */
#include "examples/ExampleMail.h"

#include <filesystem>
#include <system_error>

namespace {
// Relative paths are taken from the current directory, and "." and ".." are folded as text: in
// /home/u, "pics/../a.bmp" becomes "/home/u/a.bmp". The error_code overload reports failure
// without throwing.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return path;
  return p.lexically_normal().string();
}
}  // namespace

std::vector<std::string> MailAttachments(const TShowList& example) {
  std::vector<std::string> files;
  if (!example.FileName.empty()) files.push_back(Absolute(example.FileName));
  for (int i = 0; i < example.Count(); ++i)
    if (auto* o = std::get_if<TShowCmdOpenFile>(example.Items(i)); o && !o->Path.empty())
      files.push_back(Absolute(o->Path));
  return files;
}

std::vector<std::string> MailArguments(const TShowList& example) {
  std::vector<std::string> args = {"--subject", MailSubject};
  for (const std::string& file : MailAttachments(example)) {
    args.push_back("--attach");
    args.push_back(file);
  }
  return args;
}
