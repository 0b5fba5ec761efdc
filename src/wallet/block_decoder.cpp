#include "wallet/block_decoder.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace vlt::wallet {
namespace {

// Deeper unknown values are left to the general reader.
constexpr int kMaxSkipDepth = 64;

// A cursor over the body. Every method returns false when the input is not
// in the canonical form, and the whole decode then declines.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool Consume(char c) {
    SkipSpace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipSpace();
    return p_ < end_ && *p_ == c;
  }

  // A string of printable ASCII without escapes.
  bool String(std::string_view& out) {
    if (!Consume('"')) return false;
    const char* start = p_;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) return false;
      ++p_;
    }
    return false;
  }

  // A JSON integer (no fraction or exponent) that fits Int.
  template <class Int>
  bool Integer(Int& out) {
    SkipSpace();
    const char* start = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    const char* digits = q;
    while (q < end_ && *q >= '0' && *q <= '9') ++q;
    if (q == digits) return false;
    if (*digits == '0' && q - digits > 1) return false;  // leading zero
    if (q < end_ && (*q == '.' || *q == 'e' || *q == 'E')) return false;
    if constexpr (!std::numeric_limits<Int>::is_signed) {
      if (*start == '-') return false;
    }
    auto [ptr, ec] = std::from_chars(start, q, out);
    if (ec != std::errc() || ptr != q) return false;
    p_ = q;
    return true;
  }

  bool Bool(bool& out) {
    SkipSpace();
    if (Literal("true")) {
      out = true;
      return true;
    }
    if (Literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Any value, read and dropped.
  bool Skip(int depth = 0) {
    if (depth > kMaxSkipDepth) return false;
    SkipSpace();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"': {
        std::string_view s;
        return String(s);
      }
      case '{': {
        ++p_;
        if (Consume('}')) return true;
        do {
          std::string_view key;
          if (!String(key) || !Consume(':') || !Skip(depth + 1)) return false;
        } while (Consume(','));
        return Consume('}');
      }
      case '[': {
        ++p_;
        if (Consume(']')) return true;
        do {
          if (!Skip(depth + 1)) return false;
        } while (Consume(','));
        return Consume(']');
      }
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: {
        std::int64_t i;
        std::uint64_t u;
        Scanner probe = *this;
        if (probe.Integer(i)) {
          *this = probe;
          return true;
        }
        return Integer(u);
      }
    }
  }

 private:
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  const char* p_;
  const char* end_;
};

bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Reads an object whose known keys are `keys` (lower case, at most 8):
// field(i) reads the value of keys[i]. Unknown keys are skipped; a key that
// differs from a known one only in letter case, a repeated known key or a
// null value declines, since the general reader's rules would decide.
template <std::size_t N, class Field>
bool Object(Scanner& s, const std::string_view (&keys)[N], Field&& field) {
  if (!s.Consume('{')) return false;
  if (s.Consume('}')) return true;
  unsigned seen = 0;
  do {
    std::string_view key;
    if (!s.String(key) || !s.Consume(':')) return false;
    std::size_t i = 0;
    while (i < N && keys[i] != key) ++i;
    if (i == N) {
      for (std::string_view known : keys) {
        if (AsciiEqualFold(known, key)) return false;
      }
      if (!s.Skip()) return false;
      continue;
    }
    if ((seen & (1u << i)) != 0 || s.Peek('n')) return false;
    seen |= 1u << i;
    if (!field(i)) return false;
  } while (s.Consume(','));
  return s.Consume('}');
}

template <class T, class Item>
bool Array(Scanner& s, std::vector<T>& out, Item&& item) {
  if (!s.Consume('[')) return false;
  if (s.Consume(']')) return true;
  do {
    T value;
    if (!item(value)) return false;
    out.push_back(std::move(value));
  } while (s.Consume(','));
  return s.Consume(']');
}

bool Str(Scanner& s, std::string& out) {
  std::string_view v;
  if (!s.String(v)) return false;
  out.assign(v);
  return true;
}

constexpr std::string_view kInKeys[] = {"hash", "index"};
constexpr std::string_view kOutKeys[] = {"n", "value", "pkscript"};
constexpr std::string_view kTxKeys[] = {"hash", "coinbase", "vin", "vout"};
constexpr std::string_view kBlockKeys[] = {"height", "hash", "tx"};

bool In(Scanner& s, rpcIn& in) {
  return Object(s, kInKeys, [&](std::size_t i) { return i == 0 ? Str(s, in.Hash) : s.Integer(in.Index); });
}

bool Out(Scanner& s, rpcOut& out) {
  return Object(s, kOutKeys, [&](std::size_t i) {
    switch (i) {
      case 0: return s.Integer(out.N);
      case 1: return s.Integer(out.Value);
      default: return Str(s, out.PkScript);
    }
  });
}

bool Tx(Scanner& s, rpcTx& tx) {
  return Object(s, kTxKeys, [&](std::size_t i) {
    switch (i) {
      case 0: return Str(s, tx.Hash);
      case 1: return s.Bool(tx.Coinbase);
      case 2: return Array(s, tx.Vin, [&](rpcIn& in) { return In(s, in); });
      default: return Array(s, tx.Vout, [&](rpcOut& out) { return Out(s, out); });
    }
  });
}

}  // namespace

std::optional<rpcBlock> decodeBlockFast(std::string_view body) {
  Scanner s(body);
  rpcBlock block;
  bool ok = Object(s, kBlockKeys, [&](std::size_t i) {
    switch (i) {
      case 0: return s.Integer(block.Height);
      case 1: return Str(s, block.Hash);
      default: return Array(s, block.Tx, [&](rpcTx& tx) { return Tx(s, tx); });
    }
  });
  // What follows the first value is ignored, as the general reader does.
  if (!ok) return std::nullopt;
  return block;
}

}  // namespace vlt::wallet
