/*
 * Checks how the service picks the node it talks to and keeps that choice in the profile file. The
 * URL and id helpers are called directly; the remaining tests drive a Service through
 * ServiceFixture. These typically put text at UpstreamsPath(), call Restart so that it is read
 * again, and then compare RPCURL(), the state in memory, with the file on disk. Changes made
 * through AddUpstream and SelectUpstream are checked on both sides as well, because a refused or
 * failed change must leave the two in agreement.
 */
#include "service/upstream.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "base/files.h"
#include "build_settings.h"
#include "service/service.h"
#include "service_fixture.h"

namespace vlt::service {
namespace {

using testing::ServiceFixture;

TEST(NormalizeRPCURL, TrimsSlashesThenBlanksAndAddsAMissingScheme) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{" \t\n", ""},
           Case{"///", ""},
           Case{"localhost:29509/rpc/", "http://localhost:29509/rpc"},
           Case{"https://node.example/rpc//", "https://node.example/rpc"},
           Case{"  http://node.example  ", "http://node.example"},
           // The slash goes first, so one before a trailing blank stays.
           Case{"node.example/ ", "http://node.example/"},
       }) {
    EXPECT_EQ(normalizeRPCURL(c.in), c.want) << "input " << c.in;
  }
}

TEST(ProfileIDFromName, KeepsLowerCaseLettersAndDigitsAndJoinsTheRestIntoDashes) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A whole run of other characters becomes one dash, and dashes at either end are dropped. In "My
  // Node #2" the blank and the '#' form one run, giving "my-node-2"; in "Café Node" the accented
  // letter and the blank do the same. A name without any ASCII letter or digit therefore gives an
  // empty id.
  for (const Case& c : {
           Case{"My Node #2", "my-node-2"},
           Case{"  --Local   node--  ", "local-node"},
           Case{"Café Node", "caf-node"},
           Case{"节点", ""},
           Case{"", ""},
           Case{"http://localhost:29509/rpc", "http-localhost-29509-rpc"},
       }) {
    EXPECT_EQ(profileIDFromName(c.in), c.want) << "input " << c.in;
  }
}

TEST(EnsureUniqueProfileID, NumbersTheIdFromTwoUntilFree) {
  std::vector<UpstreamProfile> existing{{.ID = "local-node"}, {.ID = "local-node-2"}, {.ID = "upstream"}};
  // Both "local-node" and "local-node-2" are taken, so counting goes on to 3.
  EXPECT_EQ(ensureUniqueProfileID(existing, "local-node"), "local-node-3");
  EXPECT_EQ(ensureUniqueProfileID(existing, "other"), "other");
  // An empty id is first replaced by "upstream" and then numbered like any other, so it gives
  // "upstream-2" here and plain "upstream" against an empty list below.
  EXPECT_EQ(ensureUniqueProfileID(existing, ""), "upstream-2");
  EXPECT_EQ(ensureUniqueProfileID({}, ""), "upstream");
}

// A failed read is recorded without stopping the test, since a fatal assertion cannot be used in a
// function that returns a value. The caller then goes on with an empty string.
std::string ReadText(const std::string& path) {
  Result<std::string> text = ReadFile(path);
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

// While set, every file write fails as on a full disk.
class FullDisk {
 public:
  FullDisk() { SetWriteFaultForTesting(0); }
  // The fault is set through a free function and would outlast this object, so the destructor has
  // to clear it, also when a fatal assertion leaves the scope early.
  ~FullDisk() { SetWriteFaultForTesting(std::nullopt); }
  // A copy would clear the fault on its own destruction while the first object still expects it to
  // be set.
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

TEST(UpstreamBootstrap, FirstStartWritesOneDefaultProfileWithTheGivenURL) {
  ServiceFixture f("localhost:29509/rpc/");
  EXPECT_EQ(f.service().RPCURL(), "http://localhost:29509/rpc");
  // The text is compared byte for byte, which pins member order, indentation and the final
  // newline. The profile has not been selected yet, so its last use is written as the zero time.
  EXPECT_EQ(ReadText(f.service().UpstreamsPath()),
            "{\n"
            "  \"active_id\": \"local-node\",\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"id\": \"local-node\",\n"
            "      \"name\": \"Official RPC\",\n"
            "      \"url\": \"http://localhost:29509/rpc\",\n"
            "      \"source\": \"official\",\n"
            "      \"last_used_at\": \"0001-01-01T00:00:00Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(UpstreamBootstrap, EmptyOrLegacyURLGivesTheOfficialEndpoint) {
  std::vector<std::string> inputs{"", "   "};
  // The added slash makes sure a legacy URL is recognised after normalisation and not just in its
  // exact listed spelling.
  for (std::string_view legacy : build::kLegacyRPCURLs) inputs.push_back(std::string(legacy) + "/");
  for (const std::string& input : inputs) {
    // Every input needs a fixture of its own: once a profile file with a usable active entry
    // exists, the URL given at start is no longer used.
    ServiceFixture f(input);
    EXPECT_EQ(f.service().RPCURL(), build::kOfficialRPCURL) << "input " << input;
    Result<upstreamFile> file = decodeUpstreamFile(ReadText(f.service().UpstreamsPath()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Profiles->size(), 1u);
    EXPECT_EQ((*file->Profiles)[0].URL, build::kOfficialRPCURL);
  }
}

TEST(UpstreamBootstrap, LegacyURLInTheFileIsUpgradedAndTheFileRewritten) {
  ServiceFixture f;
  const std::string legacy(build::kLegacyRPCURLs[1]);
  // Overwrites the default file that the fixture's first start produced; the service sees the new
  // text only at the next restart.
  ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(),
                              R"({"active_id":"old","profiles":[{"id":"old","name":"Old","url":")" + legacy +
                                  R"(","source":"custom","last_used_at":"2025-01-02T03:04:05Z"}]})"));
  // The URL passed here differs from both the legacy and the official one, so it would show up
  // below if it won over the file.
  f.Restart("http://127.0.0.1:1");
  EXPECT_EQ(f.service().RPCURL(), build::kOfficialRPCURL);
  Result<upstreamFile> file = decodeUpstreamFile(ReadText(f.service().UpstreamsPath()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ActiveID, "old");
  ASSERT_EQ(file->Profiles->size(), 1u);
  EXPECT_EQ((*file->Profiles)[0].URL, build::kOfficialRPCURL);
  // Only the URL is upgraded; the id and the time of last use have to survive the rewrite.
  EXPECT_EQ(FormatRFC3339Nano((*file->Profiles)[0].LastUsedAt), "2025-01-02T03:04:05Z");
}

TEST(UpstreamBootstrap, ActiveProfileOfTheFileWinsOverTheCommandLineAndTheFileStaysAsItWas) {
  ServiceFixture f;
  const std::string text =
      R"({"active_id":"b","profiles":[{"id":"a","name":"A","url":"http://a:1"},{"id":"b","name":"B","url":"b:2/"}]})";
  ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(), text));
  f.Restart("http://127.0.0.1:1");
  // The stored "b:2/" is normalised for use only. The file keeps its own spelling, as the next
  // check shows.
  EXPECT_EQ(f.service().RPCURL(), "http://b:2");
  // The text was written without indentation, so even a rewrite with equal content would show up
  // as a difference.
  EXPECT_EQ(ReadText(f.service().UpstreamsPath()), text);
}

// The active id "gone" matches no profile, so the URL given at start goes into a new default
// profile. It is put in front and made active, while "mine" moves to second place with its id
// intact.
TEST(UpstreamBootstrap, FileWithoutUsableActiveProfileGetsTheDefaultAndKeepsTheOthers) {
  ServiceFixture f;
  ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(),
                              R"({"active_id":"gone","profiles":[{"id":"mine","name":"Mine","url":"http://m:1"}]})"));
  f.Restart("http://127.0.0.1:7");
  EXPECT_EQ(f.service().RPCURL(), "http://127.0.0.1:7");
  Result<upstreamFile> file = decodeUpstreamFile(ReadText(f.service().UpstreamsPath()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ActiveID, "local-node");
  ASSERT_EQ(file->Profiles->size(), 2u);
  EXPECT_EQ((*file->Profiles)[0].ID, "local-node");
  EXPECT_EQ((*file->Profiles)[1].ID, "mine");
}

// Text that does not parse must not keep the service from starting: it falls back to the URL given
// at start and leaves a file that decodes again.
TEST(UpstreamBootstrap, UnreadableFileIsReplacedByTheDefaultProfile) {
  ServiceFixture f;
  ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(), "{not json"));
  f.Restart("http://127.0.0.1:7");
  EXPECT_EQ(f.service().RPCURL(), "http://127.0.0.1:7");
  Result<upstreamFile> file = decodeUpstreamFile(ReadText(f.service().UpstreamsPath()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ActiveID, "local-node");
}

// What lies beside the profile file under the names of kept copies, name
// to content.
std::map<std::string, std::string> BrokenCopies(const Service& service) {
  std::map<std::string, std::string> copies;
  Result<std::vector<DirEntry>> entries = ListDir(DirName(service.UpstreamsPath()));
  EXPECT_TRUE(entries) << entries.error().message();
  // If the folder cannot be listed, the failure is recorded and the result is an empty map.
  for (const DirEntry& e : entries.value_or(std::vector<DirEntry>{})) {
    if (e.name.starts_with("upstreams.json.broken-")) {
      copies[e.name] = ReadText(DirName(service.UpstreamsPath()) + "/" + e.name);
    }
  }
  return copies;
}

TEST(UpstreamBootstrap, UnparsableFileIsKeptBesideItBeforeTheDefaultProfileIsWritten) {
  ServiceFixture f;
  // A syntax error, and valid JSON of the wrong shape; both are restarts in
  // quick succession, so the second copy may fall into the same second.
  const std::vector<std::string> broken = {
      "{not json",
      R"({"active_id":"mine","profiles":{"id":"mine","url":"http://m:1"}})",
  };
  // After the first pass the file holds a valid default profile, so the second pass has to break
  // it again before its restart.
  for (const std::string& text : broken) {
    ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(), text));
    f.Restart("http://127.0.0.1:7");
    EXPECT_EQ(f.service().RPCURL(), "http://127.0.0.1:7");
    Result<upstreamFile> file = decodeUpstreamFile(ReadText(f.service().UpstreamsPath()));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->ActiveID, "local-node");
  }
  const std::map<std::string, std::string> copies = BrokenCopies(f.service());
  std::vector<std::string> contents;
  for (const auto& [name, text] : copies) {
    // The optional number at the end covers two copies made within one second, where the time
    // stamp alone would give the same name twice.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(upstreams\.json\.broken-\d{8}T\d{6}Z(-\d+)?)"))) << name;
    contents.push_back(text);
  }
  // The map is ordered by file name, which need not be the order of writing, so both lists are
  // sorted before they are compared. Equality then means that each broken text was kept exactly
  // once.
  std::ranges::sort(contents);
  std::vector<std::string> want = broken;
  std::ranges::sort(want);
  EXPECT_EQ(contents, want);

  // A file that parses is never copied.
  f.Restart("http://127.0.0.1:7");
  EXPECT_EQ(BrokenCopies(f.service()).size(), broken.size());
}

// When no copy can be made, the default profile must not be written either, or the only copy of
// the user's text would be lost. The service still runs, on the URL given at start.
TEST(UpstreamBootstrap, UnparsableFileThatCannotBeCopiedIsLeftAlone) {
  ServiceFixture f;
  ASSERT_TRUE(WriteFileAtomic(f.service().UpstreamsPath(), "{not json"));
  {
    // The inner block limits the fault to the writes made during the restart.
    FullDisk full;
    f.Restart("http://127.0.0.1:7");
  }
  EXPECT_EQ(f.service().RPCURL(), "http://127.0.0.1:7");
  EXPECT_EQ(ReadText(f.service().UpstreamsPath()), "{not json");
  EXPECT_TRUE(BrokenCopies(f.service()).empty());
}

TEST(AddUpstream, SameNameTwiceGetsNumberedIdsAndANormalisedURL) {
  ServiceFixture f("http://127.0.0.1:1");
  // The default profile already holds "local-node", the id that "  Local node " leads to, so the
  // first call gets number 2 and the second number 3.
  for (const char* wantID : {"local-node-2", "local-node-3"}) {
    Result<UpstreamSettings> settings = f.service().AddUpstream("  Local node ", "localhost:29509/rpc/", false);
    ASSERT_TRUE(settings) << settings.error().message();
    auto it = std::ranges::find(*settings->Profiles, std::string(wantID), &UpstreamProfile::ID);
    ASSERT_NE(it, settings->Profiles->end()) << wantID;
    EXPECT_EQ(it->Name, "Local node");
    EXPECT_EQ(it->URL, "http://localhost:29509/rpc");
    EXPECT_EQ(it->Source, "custom");
    // A profile that was added but not made active has never been used, so its time stays zero.
    EXPECT_TRUE(it->LastUsedAt.IsZero());
  }
  // Not made active: the default profile stays in use.
  Result<UpstreamSettings> settings = f.service().AddUpstream("Another", "http://x:1", false);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->ActiveID, "local-node");
  EXPECT_EQ(settings->ActiveURL, "http://127.0.0.1:1");
  EXPECT_EQ(f.service().RPCURL(), "http://127.0.0.1:1");
  std::vector<std::string> names;
  for (const UpstreamProfile& p : *settings->Profiles) names.push_back(p.Name);
  // The returned list is ordered by name and not by time of adding: "Another" came last and stands
  // first. Equal names are allowed and both are listed.
  EXPECT_EQ(names, (std::vector<std::string>{"Another", "Local node", "Local node", "Official RPC"}));
}

TEST(AddUpstream, EmptyNameUsesTheURLAsNameAndForTheId) {
  ServiceFixture f;
  // The final true makes the new profile active at once, so RPCURL() changes below without a
  // restart.
  Result<UpstreamSettings> settings = f.service().AddUpstream(" ", "localhost:29509/rpc/", true);
  ASSERT_TRUE(settings) << settings.error().message();
  // The id is derived from the normalised URL, where "://", ":" and "/" each become one dash.
  EXPECT_EQ(settings->ActiveID, "http-localhost-29509-rpc");
  EXPECT_EQ(settings->ActiveURL, "http://localhost:29509/rpc");
  EXPECT_EQ(f.service().RPCURL(), "http://localhost:29509/rpc");
  auto it = std::ranges::find(*settings->Profiles, std::string("http-localhost-29509-rpc"), &UpstreamProfile::ID);
  ASSERT_NE(it, settings->Profiles->end());
  EXPECT_EQ(it->Name, "http://localhost:29509/rpc");
}

TEST(AddUpstream, RefusesAnEmptyURLAndUpgradesALegacyOne) {
  ServiceFixture f;
  // Stripping the slashes from " //" leaves a blank and trimming leaves nothing, so this counts as
  // a missing URL.
  Result<UpstreamSettings> empty = f.service().AddUpstream("x", " //", true);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "upstream URL is required");

  Result<UpstreamSettings> legacy = f.service().AddUpstream("Old", std::string(build::kLegacyRPCURLs[0]), true);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->ActiveURL, build::kOfficialRPCURL);
}

TEST(AddUpstream, MissingProfileFileIsAnError) {
  ServiceFixture f;
  // Start-up creates the file when there is none, but a later change does not: it reports the
  // missing file, and the node in use stays the same.
  ASSERT_EQ(::unlink(f.service().UpstreamsPath().c_str()), 0);
  Result<UpstreamSettings> settings = f.service().AddUpstream("x", "http://x:1", true);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().message(), "file does not exist");
  EXPECT_EQ(f.service().RPCURL(), testing::kDeadNodeURL);
}

// Both ways of changing the active node must save first and switch afterwards. If the switch came
// first, a failed write would leave the service on a node that the file does not name.
TEST(UpstreamChanges, FailedSaveLeavesTheNodeInUseAndTheFileAsTheyWere) {
  struct Case {
    const char* name;
    std::function<Result<UpstreamSettings>(Service&)> change;
  };
  const Case cases[] = {
      {"add and make active", [](Service& s) { return s.AddUpstream("New", "http://new:1", true); }},
      {"select", [](Service& s) { return s.SelectUpstream("spare"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture f;
    // "spare" has to exist for the select case, and this save must succeed before the fault is
    // set.
    ASSERT_TRUE(f.service().AddUpstream("Spare", "http://spare:1", false));
    const std::string before = ReadText(f.service().UpstreamsPath());
    // The lambda gives FullDisk a scope of its own: the result is built while writes fail, and the
    // fault is cleared before anything below runs.
    Result<UpstreamSettings> settings = [&] {
      FullDisk full;
      return c.change(f.service());
    }();
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message(), "write " + f.service().UpstreamsPath() + ": no space left on device");
    EXPECT_EQ(f.service().RPCURL(), testing::kDeadNodeURL);
    EXPECT_EQ(ReadText(f.service().UpstreamsPath()), before);
  }
}

TEST(SelectUpstream, UnknownIdFailsAndChangesNothing) {
  ServiceFixture f;
  const std::string before = ReadText(f.service().UpstreamsPath());
  Result<UpstreamSettings> settings = f.service().SelectUpstream(" nope ");
  ASSERT_FALSE(settings);
  // The id is quoted without its blanks, so it was trimmed before the lookup.
  EXPECT_EQ(settings.error().message(), "upstream profile \"nope\" not found");
  EXPECT_EQ(ReadText(f.service().UpstreamsPath()), before);
  EXPECT_EQ(f.service().RPCURL(), testing::kDeadNodeURL);
}

TEST(SelectUpstream, KnownIdIsStampedAndUsedFromNowOnAndAfterARestart) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().AddUpstream("Spare", "http://spare:1", false));
  // Taken before the call, so the stamp set by SelectUpstream can be equal to it or later but not
  // earlier.
  const Timestamp before = Timestamp::Now();
  Result<UpstreamSettings> settings = f.service().SelectUpstream(" spare\t");
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(settings->ActiveID, "spare");
  EXPECT_EQ(settings->ActiveURL, "http://spare:1");
  EXPECT_EQ(f.service().RPCURL(), "http://spare:1");
  auto it = std::ranges::find(*settings->Profiles, std::string("spare"), &UpstreamProfile::ID);
  ASSERT_NE(it, settings->Profiles->end());
  EXPECT_GE(it->LastUsedAt, before);

  f.Restart("http://127.0.0.1:1");
  EXPECT_EQ(f.service().RPCURL(), "http://spare:1");
}

}  // namespace
}  // namespace vlt::service
