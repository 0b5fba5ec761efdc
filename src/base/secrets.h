// Handling secrets in memory: wiping buffers that held them and comparing
// them without leaking where they differ. Every module that holds a
// passphrase, a private key or an API token uses these two, and nothing
// else does the same job.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlt {

// Overwrites memory holding secrets so it does not linger after use. The
// compiler may not drop the writes even when the memory is freed next.
void SecureWipe(void* data, std::size_t size);
inline void SecureWipe(std::string& s) { SecureWipe(s.data(), s.size()); }
inline void SecureWipe(std::vector<std::uint8_t>& v) { SecureWipe(v.data(), v.size()); }

// Whether `a` and `b` hold the same bytes. The time taken depends on the
// lengths only, never on where the bytes differ; the length is not secret.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace vlt
