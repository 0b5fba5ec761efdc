/*
 * Turns JSON values into text and text into JSON values, then copies typed members out of a parsed
 * object. Writing goes through one dump step whose finished text is escaped afterwards. Reading
 * starts with the parser. A reader is then opened on the resulting value, and its typed reads
 * share one key lookup and one error format. The reader only points into the parsed value, so that
 * value must stay alive and unchanged while the reader is in use.
 */
#include "base/json.h"

#include <fmt/format.h>

#include <limits>

#include "base/text.h"

namespace vlt {
namespace {

// Escapes the characters that must not appear raw in output that may be
// embedded in HTML or JavaScript. They can only occur inside strings.
std::string EscapeForHtml(std::string text) {
  // Most output has none of them; it is then returned as it is.
  if (text.find_first_of("<>&\xE2") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips two of the three bytes; the loop's own step passes the third.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// An indent of -1 gives the single-line form. Non-ASCII characters are left as raw UTF-8, which is
// why U+2028 and U+2029 can still reach the escaping step.
std::string Dump(const Json& value, int indent) {
  return EscapeForHtml(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

std::string EncodeJsonIndented(const Json& value) { return Dump(value, 2).append(1, '\n'); }
std::string EncodeJsonCompact(const Json& value) { return Dump(value, -1).append(1, '\n'); }
std::string EncodeJsonCompactNoNewline(const Json& value) { return Dump(value, -1); }

Result<Json> ParseJson(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  // Blank text gives "EOF", whereas text that breaks off inside a value gives "unexpected EOF"
  // below.
  if (start == std::string_view::npos) return Fail("EOF");
  const std::string_view rest = text.substr(start);
  Json value;
  try {
    // A non-strict parse stops after the first complete value and leaves
    // whatever follows it alone.
    nlohmann::detail::json_sax_dom_parser<Json> builder(value, true);
    // The builder was told to throw on errors, so the returned flag need not be checked.
    Json::sax_parse(rest.begin(), rest.end(), &builder, nlohmann::detail::input_format_t::json,
                    /*strict=*/false);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    if (what.find("unexpected end of input") != std::string::npos) return Fail("unexpected EOF");
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    return Fail("invalid JSON: " + what);
  } catch (const Json::exception& e) {
    return Fail(std::string("invalid JSON: ") + e.what());
  }
  return value;
}

std::string JsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    default: return "value";
  }
}

Result<ObjectReader> ObjectReader::Open(const Json& value, std::string_view record) {
  if (value.is_null()) return ObjectReader(nullptr, std::string(record));
  if (!value.is_object()) {
    return Fail(fmt::format("json: cannot unmarshal {} into value of type {}",
                            JsonTypeName(value), record));
  }
  return ObjectReader(&value, std::string(record));
}

// A member that is present but null yields a pointer to a null value, not nullptr, so callers test
// for both.
const Json* ObjectReader::Find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  // Nearly every key is spelled exactly; letter case is compared only
  // when none is. Of several case-insensitive matches the last one counts.
  for (auto it = object_->begin(); it != object_->end(); ++it) {
    if (it.key() == key) return &it.value();
  }
  const Json* folded = nullptr;
  for (auto it = object_->begin(); it != object_->end(); ++it) {
    if (EqualFold(it.key(), key)) folded = &it.value();
  }
  return folded;
}

std::string ObjectReader::FieldName(std::string_view key) const {
  return fmt::format("{}.{}", record_, key);
}

Error ObjectReader::TypeError(std::string_view key, const Json& value,
                              std::string_view want) const {
  std::string shown = JsonTypeName(value);
  // Showing the number itself explains range failures, as in "number -1 into field Wallet.n of
  // type uint32".
  if (value.is_number()) shown = "number " + value.dump();
  return Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", shown,
                           FieldName(key), want));
}

Status ObjectReader::Read(std::string_view key, std::string& out) const {
  const Json* v = Find(key);
  if (v == nullptr || v->is_null()) return Ok();
  if (!v->is_string()) return Fail(TypeError(key, *v, "string"));
  out = v->get<std::string>();
  return Ok();
}

Status ObjectReader::Read(std::string_view key, bool& out) const {
  const Json* v = Find(key);
  if (v == nullptr || v->is_null()) return Ok();
  if (!v->is_boolean()) return Fail(TypeError(key, *v, "bool"));
  out = v->get<bool>();
  return Ok();
}

template <class Int>
Status ObjectReader::ReadInteger(std::string_view key, Int& out,
                                 std::string_view type_name) const {
  const Json* v = Find(key);
  if (v == nullptr || v->is_null()) return Ok();
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // too, so this test has to come first. For int32, 2147483648 exceeds 2147483647 and fails.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return Fail(TypeError(key, *v, type_name));
    }
    out = static_cast<Int>(u);
    return Ok();
  }
  if (v->is_number_integer()) {
    auto s = v->get<std::int64_t>();
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (s < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
          s > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
        return Fail(TypeError(key, *v, type_name));
      }
    } else {
      // The sign is tested before the cast, because -1 would turn into 18446744073709551615 and
      // pass as a uint64.
      if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<Int>::max()) {
        return Fail(TypeError(key, *v, type_name));
      }
    }
    out = static_cast<Int>(s);
    return Ok();
  }
  // Fractions and exponent forms end here, even 1.0, as do integers beyond 64 bits, which the
  // parser keeps as floating point.
  return Fail(TypeError(key, *v, type_name));
}

Status ObjectReader::Read(std::string_view key, std::int64_t& out) const {
  return ReadInteger(key, out, "int64");
}
Status ObjectReader::Read(std::string_view key, std::int32_t& out) const {
  return ReadInteger(key, out, "int32");
}
Status ObjectReader::Read(std::string_view key, std::uint32_t& out) const {
  return ReadInteger(key, out, "uint32");
}
Status ObjectReader::Read(std::string_view key, std::uint64_t& out) const {
  return ReadInteger(key, out, "uint64");
}

Status ObjectReader::Read(std::string_view key, double& out) const {
  const Json* v = Find(key);
  if (v == nullptr || v->is_null()) return Ok();
  if (!v->is_number()) return Fail(TypeError(key, *v, "float64"));
  // Integers are accepted as well, but above 2^53 they may be rounded: 9007199254740993 reads as
  // 9007199254740992.
  out = v->get<double>();
  return Ok();
}

}  // namespace vlt
