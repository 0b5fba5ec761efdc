/*
 * Turns the node's JSON reply bodies into plain records. The decodeReply overloads give
 * DecodeJsonRecord a lambda that reads the top-level fields, and lists go through ReadVector with
 * a decoder per element, such as DecodeTx, which uses DecodeIn and DecodeOut in turn. A block body
 * goes first to BlockReader, a state machine driven by parser events: its stack of open containers
 * and its pending field decide where the next value is stored. When it gives up, the record is
 * reset and the body is read again the general way. submissionError reports no failure and returns
 * empty text instead.
 */
#include "chain/replies.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "base/json.h"
#include "base/json_record.h"
#include "base/text.h"

namespace vlt::chain {
namespace {

Result<rpcIn> DecodeIn(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcIn in;
  // The braced list runs its reads from left to right before FirstError sees a status, so a failed
  // "hash" does not stop "index" from being read.
  if (Status s = FirstError({r->Read("hash", in.Hash), r->Read("index", in.Index)}); !s) {
    return Fail(s.error());
  }
  return in;
}

Result<rpcOut> DecodeOut(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcOut out;
  if (Status s = FirstError({r->Read("n", out.N), r->Read("value", out.Value),
                             r->Read("pkscript", out.PkScript)});
      !s) {
    return Fail(s.error());
  }
  return out;
}

// A list field read into a plain vector: missing or null leaves it empty.
template <class T, class Decode>
Status ReadVector(const ObjectReader& r, std::string_view key, std::vector<T>& out, Decode&& decode) {
  // Reading into a local first means that a bad element returns with out untouched.
  std::optional<std::vector<T>> list;
  if (Status s = r.ReadList(key, list, decode); !s) return s;
  if (list) out = std::move(*list);
  return Ok();
}

Result<rpcTx> DecodeTx(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcTx tx;
  if (Status s = FirstError({r->Read("hash", tx.Hash), r->Read("coinbase", tx.Coinbase),
                             ReadVector(*r, "vin", tx.Vin, DecodeIn),
                             ReadVector(*r, "vout", tx.Vout, DecodeOut)});
      !s) {
    return Fail(s.error());
  }
  return tx;
}

// A direct reader for the reply a chain walk asks for once per block: it
// fills the record from the parser's events instead of building a JSON
// document and looking every key up in it, which is most of the cost of a
// walked block. It takes only the shape the node writes: each known key in
// its exact spelling at most once per object, no nulls, values of the
// field's type and range. Anything else (a key in other letter case, a
// repeated key, a null, a wrong type, invalid JSON) makes it give up, and
// the general decoder, which defines the results and the errors, reads the
// body instead. Unknown keys are skipped, as the general decoder ignores
// them.
class BlockReader final : public nlohmann::json_sax<Json> {
 public:
  explicit BlockReader(rpcBlock& out) : out_(out) {}

  // True when the body was read completely by this reader.
  static bool Read(std::string_view body, rpcBlock& out) {
    // Values are stored as they arrive and transactions are appended, so out should come in empty,
    // and it may be partly filled when this returns false.
    BlockReader reader(out);
    try {
      // Non-strict parsing stops after the first JSON value, so text after the closing brace is
      // not looked at. done_ is set when the outermost object closes.
      return Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json,
                             /*strict=*/false) &&
             reader.done_;
    } catch (const Json::exception&) {
      return false;
    }
  }

  bool null() override { return skipScalar(); }
  bool boolean(bool v) override {
    if (skipping()) return skipScalar();
    if (field_ != Field::TxCoinbase) return false;
    tx().Coinbase = v;
    return taken();
  }
  // The parser reports numbers with a minus sign here and other integers through number_unsigned,
  // so OutValue is handled in both.
  bool number_integer(number_integer_t v) override {
    if (skipping()) return skipScalar();
    if (field_ != Field::OutValue) return false;  // a negative number anywhere else is out of range
    out().Value = v;
    return taken();
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (skipping()) return skipScalar();
    constexpr auto kU32 = std::numeric_limits<std::uint32_t>::max();
    // The range is checked before the narrowing cast: 4294967295 fits Height, while 4294967296
    // would wrap to 0 and so is left to the general decoder.
    switch (field_) {
      case Field::BlockHeight:
        if (v > kU32) return false;
        out_.Height = static_cast<std::uint32_t>(v);
        break;
      case Field::InIndex:
        if (v > kU32) return false;
        in().Index = static_cast<std::uint32_t>(v);
        break;
      case Field::OutN:
        if (v > kU32) return false;
        out().N = static_cast<std::uint32_t>(v);
        break;
      case Field::OutValue:
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out().Value = static_cast<std::int64_t>(v);
        break;
      default:
        return false;
    }
    return taken();
  }
  bool number_float(number_float_t, const string_t&) override { return skipScalar(); }
  bool string(string_t& v) override {
    if (skipping()) return skipScalar();
    switch (field_) {
      case Field::BlockHash: out_.Hash = std::move(v); break;
      case Field::TxHash: tx().Hash = std::move(v); break;
      case Field::InHash: in().Hash = std::move(v); break;
      case Field::OutPkScript: out().PkScript = std::move(v); break;
      default: return false;
    }
    return taken();
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (skipping()) return skipOpen();
    // An object is accepted as the body itself or as a direct element of one of the three lists.
    // Elements have no key, hence the test for Field::None: {"tx":{}} arrives with BlockTx pending
    // and is refused. The record is appended now so that tx(), in() and out() have a target when
    // its keys arrive.
    Level next;
    if (levels_.empty()) {
      next = Level::Block;
    } else if (field_ == Field::None && levels_.back() == Level::TxList) {
      next = Level::Tx;
      out_.Tx.emplace_back();
    } else if (field_ == Field::None && levels_.back() == Level::VinList) {
      next = Level::In;
      tx().Vin.emplace_back();
    } else if (field_ == Field::None && levels_.back() == Level::VoutList) {
      next = Level::Out;
      tx().Vout.emplace_back();
    } else {
      return false;
    }
    levels_.push_back(next);
    seen_.push_back(0);
    return true;
  }
  bool end_object() override {
    if (skipDepth_ > 0) return skipClose();
    levels_.pop_back();
    seen_.pop_back();
    if (levels_.empty()) done_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skipping()) return skipOpen();
    Level next;
    switch (field_) {
      case Field::BlockTx: next = Level::TxList; break;
      case Field::TxVin: next = Level::VinList; break;
      case Field::TxVout: next = Level::VoutList; break;
      default: return false;
    }
    // Clearing the pending field lets start_object take the elements. A scalar or a nested array
    // in the list then finds no field and is refused.
    field_ = Field::None;
    levels_.push_back(next);
    return true;
  }
  bool end_array() override {
    if (skipDepth_ > 0) return skipClose();
    levels_.pop_back();
    return true;
  }

  bool key(string_t& k) override {
    // Keys inside a skipped value leave field_ alone, so a nested "hash" is not taken for the
    // block's own.
    if (skipDepth_ > 0) return true;
    struct Known {
      Level level;
      std::string_view name;
      Field field;
    };
    static constexpr Known kKnown[] = {
        {Level::Block, "height", Field::BlockHeight}, {Level::Block, "hash", Field::BlockHash},
        {Level::Block, "tx", Field::BlockTx},         {Level::Tx, "hash", Field::TxHash},
        {Level::Tx, "coinbase", Field::TxCoinbase},   {Level::Tx, "vin", Field::TxVin},
        {Level::Tx, "vout", Field::TxVout},           {Level::In, "hash", Field::InHash},
        {Level::In, "index", Field::InIndex},         {Level::Out, "n", Field::OutN},
        {Level::Out, "value", Field::OutValue},       {Level::Out, "pkscript", Field::OutPkScript},
    };
    const Level level = levels_.back();
    // The bit counts only the table entries of the current level. For Tx, "hash" gets 2,
    // "coinbase" 4, "vin" 8 and "vout" 16, so a second "vin" finds 8 already set and ends the fast
    // read.
    unsigned bit = 1;
    for (const Known& known : kKnown) {
      if (known.level != level) continue;
      bit <<= 1;
      if (k != known.name) continue;
      if ((seen_.back() & bit) != 0) return false;
      seen_.back() |= bit;
      field_ = known.field;
      return true;
    }
    // No exact spelling matched. The general decoder would still take "Height" as "height", so
    // skipping it as unknown would lose its value.
    for (const Known& known : kKnown) {
      if (known.level == level && EqualFold(k, known.name)) return false;
    }
    field_ = Field::Skip;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Level : std::uint8_t { Block, TxList, Tx, VinList, In, VoutList, Out };
  enum class Field : std::uint8_t {
    None, Skip, BlockHeight, BlockHash, BlockTx, TxHash, TxCoinbase, TxVin, TxVout,
    InHash, InIndex, OutN, OutValue, OutPkScript,
  };

  // These look up the last element on every call because a growing vector can move its elements,
  // which would leave a stored reference dangling. They need a non-empty list, which start_object
  // ensures before a field of that level can be pending.
  rpcTx& tx() { return out_.Tx.back(); }
  rpcIn& in() { return tx().Vin.back(); }
  rpcOut& out() { return tx().Vout.back(); }

  bool taken() {
    field_ = Field::None;
    return true;
  }
  // Inside the value of an unknown key.
  bool skipping() const { return skipDepth_ > 0 || field_ == Field::Skip; }
  // At depth 0 the scalar is the unknown key's whole value, so the skip ends here. Deeper down,
  // the closing bracket ends it.
  bool skipScalar() {
    if (skipDepth_ > 0) return true;
    if (field_ != Field::Skip) return false;  // a null or a float where a field's value belongs
    field_ = Field::None;
    return true;
  }
  // From here the depth carries the skip instead of field_. For "extra":{"a":[1]} it goes 1, 2, 1,
  // 0, and the next key starts with no field pending.
  bool skipOpen() {
    ++skipDepth_;
    field_ = Field::None;
    return true;
  }
  bool skipClose() {
    --skipDepth_;
    return true;
  }

  rpcBlock& out_;
  // Holds open arrays as well as objects, while seen_ grows for objects alone. Inside an input
  // this is Block, TxList, Tx, VinList, In, and seen_ has three entries.
  std::vector<Level> levels_;
  std::vector<unsigned> seen_;  // known keys met, per open object
  // The key whose value is awaited; None once that value is taken and between list elements.
  Field field_ = Field::None;
  int skipDepth_ = 0;
  bool done_ = false;
};

}  // namespace

Status decodeReply(std::string_view body, chainTip& out) {
  return DecodeJsonRecord(body, "chainTip", [&](const ObjectReader& r) {
    return FirstError({r.Read("height", out.Height), r.Read("hash", out.Hash)});
  });
}

Status decodeReply(std::string_view body, rpcBlock& out) {
  if (BlockReader::Read(body, out)) return Ok();
  // The abandoned read may have stored a height or appended transactions, which would survive
  // wherever the general decoder leaves a field unset.
  out = rpcBlock{};
  return DecodeJsonRecord(body, "rpcBlock", [&](const ObjectReader& r) {
    return FirstError({r.Read("height", out.Height), r.Read("hash", out.Hash),
                       ReadVector(r, "tx", out.Tx, DecodeTx)});
  });
}

Status decodeReply(std::string_view body, rpcMempool& out) {
  return DecodeJsonRecord(body, "rpcMempool", [&](const ObjectReader& r) {
    return FirstError({r.Read("size", out.Size), ReadVector(r, "tx", out.Tx, DecodeTx)});
  });
}

// The values are not checked against the network's limits here; fetchAddressIndex does that and
// fills in empty addresses.
Status decodeReply(std::string_view body, rpcAddressUTXOs& out) {
  return DecodeJsonRecord(body, "rpcAddressUTXOs", [&](const ObjectReader& r) {
    return FirstError({r.Read("address", out.Address), ReadVector(r, "utxos", out.UTXOs, UTXOFromJson)});
  });
}

Status decodeReply(std::string_view body, upstreamNetworkInfo& out) {
  return DecodeJsonRecord(body, "upstreamNetworkInfo", [&](const ObjectReader& r) {
    return FirstError({r.Read("network", out.Network), r.Read("bestheight", out.BestHeight),
                       r.Read("bestblockhash", out.BestHash), r.Read("mempoolsize", out.MempoolSize),
                       r.Read("peercount", out.PeerCount)});
  });
}

// A body without "accepted" still decodes successfully and leaves the flag as it was, so a caller
// must test Accepted as well as the Status.
Status decodeReply(std::string_view body, SubmitResult& out) {
  return DecodeJsonRecord(body, "SubmitResult", [&](const ObjectReader& r) {
    return FirstError({r.Read("accepted", out.Accepted), r.Read("txid", out.TxID),
                       r.Read("mempoolsize", out.MempoolSize)});
  });
}

std::string submissionError(std::string_view body) {
  std::string nodeError;
  Result<Json> json = ParseJson(body);
  if (json) {
    if (auto r = ObjectReader::Open(*json, "rpcError"); r) {
      // Clearing makes a field of the wrong type give the same empty result as invalid JSON or a
      // body that is not an object.
      if (!r->Read("error", nodeError)) nodeError.clear();
    }
  }
  return nodeError;
}

}  // namespace vlt::chain
