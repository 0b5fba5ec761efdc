// The API records as the JSON API writes them, byte for byte.
#include "service/records.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "service/upstream.h"

namespace vlt::service {
namespace {

// The second argument is in nanoseconds: 123456700 is written as .1234567, with the trailing zeros
// dropped. The time below has none and so gets no fraction at all.
const Timestamp kKeyTime = Timestamp::FromUnix(1780301700, 123456700);  // 2026-06-01T08:15:00.1234567Z
const Timestamp kBackupTime = Timestamp::FromUnix(1773479702);          // 2026-03-14T09:15:02Z

TEST(RecordsJson, WalletSummaryOfAWallet) {
  WalletSummary summary{
      .Exists = true,
      .Path = "/w/simnet/wallet.json",
      .BackupDir = "/w/simnet/wallet-backups",
      .Network = "simnet",
      .Encrypted = true,
      .CreatedAt = kKeyTime,
      .KeyCount = 1,
      .Keys = std::vector<KeySummary>{{"a<b>&", "Saddr", "02ab", kKeyTime}},
      .AddressHint = "S...",
      .Backups = std::vector<BackupInfo>{{"wallet-20260314T091502Z.json",
                                          "/w/simnet/wallet-backups/wallet-20260314T091502Z.json", 321, kBackupTime}},
  };
  // Member order is part of the format, and so is the final newline. The newline sits in an
  // ordinary literal because a raw string would keep the backslash and the n as two characters.
  EXPECT_EQ(EncodeJsonCompact(summary.ToJson()),
            R"({"exists":true,"path":"/w/simnet/wallet.json","backup_dir":"/w/simnet/wallet-backups",)"
            R"("network":"simnet","encrypted":true,"created_at":"2026-06-01T08:15:00.1234567Z","key_count":1,)"
            R"("keys":[{"label":"a\u003cb\u003e\u0026","address":"Saddr","pubkey_hex":"02ab",)"
            R"("created_at":"2026-06-01T08:15:00.1234567Z"}],"address_hint":"S...",)"
            R"("backups":[{"name":"wallet-20260314T091502Z.json",)"
            R"("path":"/w/simnet/wallet-backups/wallet-20260314T091502Z.json","size_bytes":321,)"
            R"("created_at":"2026-03-14T09:15:02Z"}]})"
            "\n");
}

TEST(RecordsJson, WalletSummaryWithoutAWalletHasNullListsAndTheZeroTime) {
  // Only these members are set; the rest keep their defaults. Unset lists become null, an unset
  // time becomes the first day of year 1, and false or zero members are still written out.
  WalletSummary summary{.Path = "/w/simnet/wallet.json",
                        .BackupDir = "/w/simnet/wallet-backups",
                        .Network = "simnet",
                        .AddressHint = "S..."};
  EXPECT_EQ(EncodeJsonCompact(summary.ToJson()),
            R"({"exists":false,"path":"/w/simnet/wallet.json","backup_dir":"/w/simnet/wallet-backups",)"
            R"("network":"simnet","encrypted":false,"created_at":"0001-01-01T00:00:00Z","key_count":0,)"
            R"("keys":null,"address_hint":"S...","backups":null})"
            "\n");
}

TEST(RecordsJson, SendResponseAndMultiSigPreview) {
  // The values are given by position, so reordering the record's fields breaks this test. The sums
  // agree: 800000000 in less the fee of 10000 is 799990000 out, of which 199990000 is change.
  SendResponse send{true, "ab12", 3, 800000000, 799990000, 10000, 199990000, "Schange", "2 payments"};
  EXPECT_EQ(EncodeJsonCompact(send.ToJson()),
            R"({"accepted":true,"txid":"ab12","mempool_size":3,"input_total":800000000,)"
            R"("output_total":799990000,"fee":10000,"change":199990000,"change_address":"Schange",)"
            R"("destination":"2 payments"})"
            "\n");

  // The keys are deliberately out of sorted order, "03bb" before "02cc", and must be written in
  // the order they are held.
  MultiSigPreviewResult preview{2, 3, {"02aa", "03bb", "02cc"}, "Sp2sh", "0011", "5221", "a91487"};
  EXPECT_EQ(EncodeJsonCompact(preview.ToJson()),
            R"({"required":2,"participants":3,"pubkeys":["02aa","03bb","02cc"],"address":"Sp2sh",)"
            R"("script_hash":"0011","redeem_script":"5221","p2sh_script":"a91487"})"
            "\n");
}

TEST(RecordsJson, UpstreamSettingsAndNodeStatus) {
  // The profile's last use is left at its default, which is written as the zero time and not
  // omitted.
  UpstreamSettings settings{"/w/simnet/upstreams.json", "local-node", "http://n:1",
                            std::vector<UpstreamProfile>{{"local-node", "Official RPC", "http://n:1", "official", {}}}};
  EXPECT_EQ(EncodeJsonCompact(settings.ToJson()),
            R"({"config_path":"/w/simnet/upstreams.json","active_id":"local-node","active_url":"http://n:1",)"
            R"("profiles":[{"id":"local-node","name":"Official RPC","url":"http://n:1","source":"official",)"
            R"("last_used_at":"0001-01-01T00:00:00Z"}]})"
            "\n");
  // Profiles that are not set at all are written as null, while the empty active id stays in the
  // output as an empty string.
  UpstreamSettings unreadable{"/w/simnet/upstreams.json", "", "http://n:1", std::nullopt};
  EXPECT_EQ(EncodeJsonCompact(unreadable.ToJson()),
            R"({"config_path":"/w/simnet/upstreams.json","active_id":"","active_url":"http://n:1","profiles":null})"
            "\n");

  // An empty error drops its member, but a peer count of zero is still written. The endpoint's
  // trailing slash shows that the encoder does not tidy the URL.
  NodeStatus online{true, "http://n:1/", "simnet", 7, "00ff", 2, 0, kBackupTime, ""};
  EXPECT_EQ(EncodeJsonCompact(online.ToJson()),
            R"({"online":true,"endpoint":"http://n:1/","network":"simnet","best_height":7,"best_hash":"00ff",)"
            R"("mempool_size":2,"peer_count":0,"scanned_at":"2026-03-14T09:15:02Z"})"
            "\n");
  // When offline, the height, hash and counts are still written with their empty values, and the
  // error is added as the last member.
  NodeStatus offline{false, "http://n:1", "simnet", 0, "", 0, 0, kBackupTime, "connection refused"};
  EXPECT_EQ(EncodeJsonCompact(offline.ToJson()),
            R"({"online":false,"endpoint":"http://n:1","network":"simnet","best_height":0,"best_hash":"",)"
            R"("mempool_size":0,"peer_count":0,"scanned_at":"2026-03-14T09:15:02Z","error":"connection refused"})"
            "\n");
}

}  // namespace
}  // namespace vlt::service
