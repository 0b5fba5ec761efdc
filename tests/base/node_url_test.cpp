/*
 * Decides by table which node URLs deserve a warning about plain HTTP to another machine, and
 * checks the text of that warning.
 */
#include "base/node_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vlt {
namespace {

TEST(NodeURLTest, PlainHTTPToAnotherHostIsTold) {
  struct Case {
    const char* url;
    bool warn;
  };
  const Case cases[] = {
      // This machine, in each form the host can be written.
      {"http://127.0.0.1:19556", false},
      {"http://127.255.3.4/rpc", false},
      {"http://localhost:19556/rpc", false},
      {"HTTP://LocalHost.:19556", false},
      {"http://[::1]:19556/rpc", false},
      {"http://[0:0:0:0:0:0:0:1]/", false},
      {"http://[::ffff:127.0.0.1]:80", false},
      {"http://[::1%25lo]:80", false},
      {"http://user:pw@127.0.0.1:80/rpc", false},
      {"127.0.0.1:19556/rpc", false},
      // Encrypted, or a scheme the node client does not speak.
      {"https://node.example/rpc", false},
      {"HTTPS://10.0.0.1", false},
      {"ftp://node.example", false},
      // Plain HTTP elsewhere, including look-alikes of the loopback forms.
      {"http://node.example/rpc", true},
      {"http://10.200.0.1:19556", true},
      {"http://128.0.0.1", true},
      {"http://127.0.0.1.node.example/rpc", true},
      {"http://localhost.node.example", true},
      {"http://notlocalhost", true},
      {"http://127.1", true},
      {"http://[::2]:80", true},
      {"http://[::ffff:10.0.0.1]", true},
      {"http://127.0.0.1@node.example/rpc", true},
      {"http://node.example/?next=http://127.0.0.1", true},
      {"node.example:19556/rpc", true},
      {"http://", true},
      {"  http://node.example  ", true},
  };
  // The URL is added to each failure because the loop would otherwise not show which row broke.
  for (const Case& c : cases) EXPECT_EQ(IsPlainHTTPToOtherHost(c.url), c.warn) << c.url;
}

TEST(NodeURLTest, WarningNamesTheURLAndTheWayOut) {
  const std::string text = PlainHTTPNodeWarning("http://node.example/rpc");
  EXPECT_THAT(text, ::testing::StartsWith("the node http://node.example/rpc is reached over plain HTTP"));
  EXPECT_THAT(text, ::testing::HasSubstr("fee"));
  EXPECT_THAT(text, ::testing::HasSubstr("https://"));
  // The warning has to stay on one line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vlt
