/*
 * Parses command-line options into values that callers hold by reference. String and Bool register
 * an option and return a reference to its stored value; Parse then calls parseOne until the
 * options end, and keeps the remaining arguments in rest_. Options must therefore be registered
 * before Parse and read after it. Syntax errors print the message and usage text as well as being
 * returned.
 */
#include "cli/flags.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vlt::cli {

// A separate kind lets a caller tell a help request, whose usage text is already printed, from a
// real mistake.
const ErrorKind ErrHelp("flag: help requested");

namespace {

// The spellings a boolean option accepts after "=".
std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

}  // namespace

FlagSet::FlagSet(std::string name) : name_(std::move(name)), output_(stderr) {}

// Registering a name again reuses its entry and overwrites the earlier default and help.
std::string& FlagSet::String(const std::string& name, std::string defaultValue, std::string help) {
  Flag& f = flags_[name];
  f.isBool = false;
  f.text = defaultValue;
  f.defaultText = std::move(defaultValue);
  f.help = std::move(help);
  return f.text;
}

bool& FlagSet::Bool(const std::string& name, bool defaultValue, std::string help) {
  Flag& f = flags_[name];
  f.isBool = true;
  f.flag = defaultValue;
  f.defaultFlag = defaultValue;
  f.help = std::move(help);
  return f.flag;
}

std::string FlagSet::Usage() const {
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const auto& [name, f] : flags_) {
    out += fmt::format("  -{}{}\n    \t{}", name, f.isBool ? "" : " string", f.help);
    if (f.isBool && f.defaultFlag) out += " (default true)";
    if (!f.isBool && !f.defaultText.empty()) out += fmt::format(" (default {})", Quote(f.defaultText));
    out += '\n';
  }
  return out;
}

Error FlagSet::fail(std::string message) const {
  fmt::print(output_, "{}\n{}", message, Usage());
  return Error(std::move(message));
}

// Handles the argument at i and moves i past what it used. True means an option was stored and
// parsing may go on; false means the options have ended.
Result<bool> FlagSet::parseOne(std::span<const std::string> args, std::size_t& i) {
  const std::string& arg = args[i];
  // A lone "-" or a word without a dash ends the options and is not consumed, so it becomes the
  // first remaining argument.
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::size_t dashes = 1;
  if (arg[1] == '-') {
    if (arg.size() == 2) {  // "--" ends the options and is consumed
      ++i;
      return false;
    }
    dashes = 2;
  }
  std::string_view name = std::string_view(arg).substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Fail(fail(fmt::format("bad flag syntax: {}", arg)));
  }
  ++i;
  std::optional<std::string_view> value;
  // Splits at the first "=", so -to=a=b gives the name "to" and the value "a=b".
  if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Reached only when the command has not declared an option named help or h itself.
    if (name == "help" || name == "h") {
      fmt::print(output_, "{}", Usage());
      return Fail(ErrHelp());
    }
    return Fail(fail(fmt::format("flag provided but not defined: -{}", name)));
  }
  Flag& f = it->second;
  // A boolean never takes the next argument: "-sign false" sets it to true, and "false" then ends
  // the options.
  if (f.isBool) {
    if (!value) {
      f.flag = true;
    } else if (std::optional<bool> b = ParseBool(*value)) {
      f.flag = *b;
    } else {
      return Fail(fail(fmt::format("invalid boolean value {} for -{}: parse error",
                                   Quote(*value), name)));
    }
    return true;
  }
  // A string takes the next argument even if it starts with a dash, while "-change=" gives an
  // empty value and takes nothing more.
  if (!value) {
    if (i >= args.size()) return Fail(fail(fmt::format("flag needs an argument: -{}", name)));
    value = args[i++];
  }
  f.text = std::string(*value);
  return true;
}

// A repeated option keeps its last value. On failure, options parsed before the bad one keep their
// new values and rest_ is left as it was.
Status FlagSet::Parse(std::span<const std::string> args) {
  std::size_t i = 0;
  while (i < args.size()) {
    Result<bool> more = parseOne(args, i);
    if (!more) return Fail(more.error());
    if (!*more) break;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Ok();
}

}  // namespace vlt::cli
