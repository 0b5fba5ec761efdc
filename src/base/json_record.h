// Reading a whole JSON text as one record: the shared first step of the
// decoders of node replies and API request bodies, which then read the
// record's members through the ObjectReader (base/json.h has the rules).
//
// Header-only; thread-safe as long as `fill` is.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vlt {

// Parses the first JSON value of `text`, opens it as the record `record`
// (an object, or null for one without members) and returns what
// `fill(const ObjectReader&) -> Status` returns. Fails with the parser's
// message ("EOF" for empty text) or the reader's.
template <class Fill>
[[nodiscard]] Status DecodeJsonRecord(std::string_view text, std::string_view record, Fill&& fill) {
  Result<Json> value = ParseJson(text);
  if (!value) return Fail(value.error());
  Result<ObjectReader> reader = ObjectReader::Open(*value, record);
  if (!reader) return Fail(reader.error());
  return fill(*reader);
}

}  // namespace vlt
