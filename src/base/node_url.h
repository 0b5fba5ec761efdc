// What a node base URL says about the road to the node.
//
// The wallet trusts its node for the amounts of the coins it reports: a
// signature commits to the outputs it spends but not to their amounts, so
// a node, or anyone between the wallet and a node reached over plain HTTP,
// that understates them makes the wallet pay nearly everything it spends
// as fee. Nothing in the node's replies can show this, so the programs
// warn whenever the URL they use is plain HTTP to another machine.
//
// Host names are judged by their text alone, never resolved: only
// "localhost", IPv4 literals in 127.0.0.0/8 and the IPv6 loopback address
// (also as an IPv4-mapped 127 address) count as this machine.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vlt {

// True when `url` is plain HTTP (the scheme "http", in any letter case, or
// no scheme at all, which the node client reads as HTTP) and its host is
// not one of the loopback forms above. "https" and every other scheme give
// false.
bool IsPlainHTTPToOtherHost(std::string_view url);

// The one text of the warning, naming the URL, without a program prefix or
// a final line feed.
std::string PlainHTTPNodeWarning(std::string_view url);

}  // namespace vlt
