#pragma once

#include <string>
#include <vector>

// The command line of quillor-cli, split into the command's words and the options.
//
// An argument "--name" or "--name=value" is an option; a value option also takes the next
// argument as its value when it has no "=". After an argument that is exactly "--", nothing more is
// an option. Every other argument is a word: the command ("status", "settings push", ...) and its
// operands (a backup's identifier, a folder). Unlike the window's switches, a single "-" or "/"
// starts no option, so a folder such as /srv/world is a word.
//
// The token is never an option: "--token" is refused with a message that says where it comes from
// instead, and its value is not repeated.
struct CliArguments {
  std::vector<std::string> words;
  bool test_environment = false;
  bool json = false;
  bool yes = false;
  bool help = false;
  bool version = false;
  std::string proxy;
  // settings push: the source of the settings.
  std::string preset;
  std::string file;
  bool local = false;

  // False, with `error` naming the argument, when an option is unknown, lacks its value or has one
  // it does not take.
  static bool Parse(const std::vector<std::string>& argv, CliArguments* arguments,
                    std::string* error);
};
