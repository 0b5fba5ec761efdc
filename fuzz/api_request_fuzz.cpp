// The JSON API's request bodies on arbitrary bytes. The first byte picks the
// call, the rest is its body. Every body gives a record or an error, never a
// crash, an overread or undefined behaviour; a body that is not valid JSON
// never decodes. A multisig preview body goes on to the preview itself,
// which needs neither wallet nor node and so runs on every request.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "chaincfg/params.h"
#include "service/service.h"
#include "web/api_requests.h"

namespace {

// A service over an empty folder of its own, removed at exit; the preview
// touches no file.
std::string& ServiceDir() {
  static std::string dir;
  return dir;
}

vlt::service::Service& PreviewService() {
  static std::unique_ptr<vlt::service::Service> service = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vlt-api-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    ServiceDir() = tmpl;
    std::atexit([] { std::filesystem::remove_all(ServiceDir()); });
    return vlt::service::Service::New(vlt::chaincfg::SimNetParams(), tmpl, "http://127.0.0.1:1",
                                      nullptr);
  }();
  return *service;
}

template <class Request>
bool DecodeAs(std::string_view body, Request& request) {
  const bool decoded = static_cast<bool>(vlt::web::decodeRequest(body, request));
  if (decoded && !vlt::ParseJson(body)) std::abort();
  return decoded;
}

template <class Request>
void DecodeAs(std::string_view body) {
  Request request;
  (void)DecodeAs(body, request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::web;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 11) {
    case 0: DecodeAs<CreateWalletRequest>(body); break;
    case 1: DecodeAs<EncryptWalletRequest>(body); break;
    case 2: DecodeAs<ChangePassphraseRequest>(body); break;
    case 3: DecodeAs<RestoreWalletRequest>(body); break;
    case 4: DecodeAs<CreateAddressRequest>(body); break;
    case 5: DecodeAs<ImportPrivateKeyRequest>(body); break;
    case 6: DecodeAs<AddUpstreamRequest>(body); break;
    case 7: DecodeAs<SelectUpstreamRequest>(body); break;
    case 8: DecodeAs<SendRequest>(body); break;
    case 9: DecodeAs<SendManyRequest>(body); break;
    default: {
      MultiSigPreviewRequest request;
      if (!DecodeAs(body, request)) break;
      auto preview = PreviewService().PreviewMultiSig(
          request.Required, request.PubKeys.value_or(std::vector<std::string>{}));
      if (preview && (preview->Required < 1 || preview->Required > preview->Participants)) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
