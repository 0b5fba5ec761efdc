// JSON conventions shared by files, node replies and the API, on nlohmann.
//
// Writing: keys in the order a record declares them (`Json` keeps insertion
// order); files are indented by two blanks and end in one line feed; API
// bodies are compact and end in one line feed. Inside strings <, > and & are
// written as \u003c, \u003e, \u0026 and U+2028/U+2029 as escapes, and bytes
// that are not UTF-8 become U+FFFD rather than failing.
//
// Reading: only the first JSON value of the input counts (anything after it
// is ignored); empty input fails with "EOF". `ObjectReader` looks keys up
// without regard to letter case (an exact match wins), leaves missing keys
// and nulls alone, ignores unknown keys, and fails with a message naming the
// field when a value has the wrong type or does not fit.
//
// Include this header only where JSON is built or read; other headers should
// use base/json_fwd.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vlt {

using Json = nlohmann::ordered_json;

// Indented form for files: two blanks per level, one final line feed.
std::string EncodeJsonIndented(const Json& value);
// Compact form for API bodies and requests, one final line feed.
std::string EncodeJsonCompact(const Json& value);
// Compact form without the final line feed (request bodies, embedding).
std::string EncodeJsonCompactNoNewline(const Json& value);

// Parses the first JSON value of `text`.
[[nodiscard]] Result<Json> ParseJson(std::string_view text);

class ObjectReader {
 public:
  // `value` must be an object or null (which reads as an object without
  // keys). `record` names the record in error messages ("Wallet").
  [[nodiscard]] static Result<ObjectReader> Open(const Json& value, std::string_view record);

  // The member for `key`: an exact match, else a case-insensitive one.
  const Json* Find(std::string_view key) const;

  // Each Read leaves `out` unchanged when the key is missing or null.
  [[nodiscard]] Status Read(std::string_view key, std::string& out) const;
  [[nodiscard]] Status Read(std::string_view key, bool& out) const;
  [[nodiscard]] Status Read(std::string_view key, std::int64_t& out) const;
  [[nodiscard]] Status Read(std::string_view key, std::int32_t& out) const;
  [[nodiscard]] Status Read(std::string_view key, std::uint32_t& out) const;
  [[nodiscard]] Status Read(std::string_view key, std::uint64_t& out) const;
  [[nodiscard]] Status Read(std::string_view key, double& out) const;

  // A list whose items are decoded by `decode(const Json&, std::string_view
  // field) -> Result<T>`; a missing key or null leaves `out` as it was
  // (normally nullopt, which writes back as null).
  template <class T, class Decode>
  [[nodiscard]] Status ReadList(std::string_view key, std::optional<std::vector<T>>& out,
                  Decode&& decode) const {
    const Json* v = Find(key);
    if (v == nullptr || v->is_null()) return Ok();
    if (!v->is_array()) return Fail(TypeError(key, *v, "array"));
    std::vector<T> items;
    items.reserve(v->size());
    for (const Json& item : *v) {
      Result<T> decoded = decode(item, FieldName(key));
      if (!decoded) return Fail(decoded.error());
      items.push_back(std::move(*decoded));
    }
    out = std::move(items);
    return Ok();
  }

  // "Record.key", for nested error messages.
  std::string FieldName(std::string_view key) const;
  Error TypeError(std::string_view key, const Json& value, std::string_view want) const;

 private:
  ObjectReader(const Json* object, std::string record) : object_(object), record_(std::move(record)) {}
  template <class Int>
  [[nodiscard]] Status ReadInteger(std::string_view key, Int& out, std::string_view type_name) const;

  const Json* object_;  // nullptr when the value was null
  std::string record_;
};

// The JSON type name used in decode errors ("string", "number", ...).
std::string JsonTypeName(const Json& value);

// Writes an optional list as null when it was never filled.
template <class T, class Encode>
Json ListOrNull(const std::optional<std::vector<T>>& list, Encode&& encode) {
  if (!list) return nullptr;
  Json out = Json::array();
  for (const T& item : *list) out.push_back(encode(item));
  return out;
}

}  // namespace vlt
