// Error values shared by every module.
//
// Failures are returned, never thrown across a module boundary. An `Error`
// carries a human-readable message (a short lower-case phrase without a final
// full stop), optionally wraps the error that caused it, and may carry an
// identity (`ErrorKind`) so that callers can recognise named errors however
// deeply they were wrapped.
//
// Errors are immutable and cheap to copy (a shared pointer); they are safe to
// hand between threads.
#pragma once

#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vlt {

class Error;

// The identity of a named error. Define one as a namespace-scope constant and
// compare with `Error::Is`; identities compare by address, never by text.
class ErrorKind {
 public:
  explicit constexpr ErrorKind(std::string_view text) : text_(text) {}
  ErrorKind(const ErrorKind&) = delete;
  ErrorKind& operator=(const ErrorKind&) = delete;

  std::string_view text() const { return text_; }
  // A fresh error with this identity and its text.
  Error operator()() const;

 private:
  std::string_view text_;
};

class [[nodiscard]] Error {
 public:
  // A plain error with the given message and no cause.
  explicit Error(std::string message);
  // An error of a named kind.
  explicit Error(const ErrorKind& kind);

  // "prefix: " followed by the cause's text; the cause stays inspectable.
  static Error Wrap(std::string_view prefix, Error cause);
  // An error whose full text is `message` (which normally already contains
  // the cause's text) and which wraps `cause`.
  static Error WithCause(std::string message, Error cause);

  const std::string& message() const { return node_->message; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return node_->cause.get(); }
  // True when this error or any error it wraps has the given identity.
  bool Is(const ErrorKind& kind) const;

 private:
  struct Node {
    std::string message;
    const ErrorKind* kind = nullptr;
    std::unique_ptr<Error> cause;
  };
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;
// The result of an operation that returns nothing on success.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}
// Explicit success for Status-returning functions.
[[nodiscard]] inline Status Ok() { return {}; }

// The first failure among `steps`, in the order listed, else success. The
// steps are evaluated before the call, left to right (a braced list
// guarantees the order), so this suits reads that have no effect beyond
// their own destination, such as the fields of one record.
[[nodiscard]] Status FirstError(std::initializer_list<Status> steps);

}  // namespace vlt
