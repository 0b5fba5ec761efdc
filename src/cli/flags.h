// The option parser of the console program: one option set per command.
//
// Options are written "-name value", "-name=value", or with two dashes;
// a boolean option is switched on by its name alone or set with "=true" or
// "=false". Parsing stops at the first argument that is not an option, or
// after "--" alone; what follows is left in Args(). On an undeclared option,
// a missing value or a bad boolean the set writes the message and its usage
// text to its output and returns the error; -h and -help (unless declared)
// write the usage text and return "flag: help requested".
//
// One set per command run; not thread-safe.
#pragma once

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt::cli {

class FlagSet {
 public:
  // `name` heads the usage text: "Usage of <name>:".
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Declare an option and return the place its value is kept; the reference
  // stays valid for the life of the set. Names are declared once each.
  std::string& String(const std::string& name, std::string defaultValue, std::string help);
  bool& Bool(const std::string& name, bool defaultValue, std::string help);

  // Where messages and the usage text go; standard error by default.
  void SetOutput(std::FILE* output) { output_ = output; }

  [[nodiscard]] Status Parse(std::span<const std::string> args);

  // The arguments left after parsing stopped.
  std::span<const std::string> Args() const { return rest_; }

  // "Usage of NAME:" and one two-line entry per option, by name.
  std::string Usage() const;

 private:
  struct Flag {
    bool isBool = false;
    std::string text;  // value of a text option
    bool flag = false;  // value of a boolean option
    std::string defaultText;
    bool defaultFlag = false;
    std::string help;
  };

  // Parses one option at args[i]; advances i past what it used. Returns
  // false when parsing stops there.
  [[nodiscard]] Result<bool> parseOne(std::span<const std::string> args, std::size_t& i);
  Error fail(std::string message) const;

  std::string name_;
  std::FILE* output_;
  std::map<std::string, Flag, std::less<>> flags_;  // sorted: usage order
  std::vector<std::string> rest_;
};

// Identity of the error -h and -help return ("flag: help requested").
extern const ErrorKind ErrHelp;

}  // namespace vlt::cli
