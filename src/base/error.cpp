/*
 * Builds immutable error nodes, each filled while still mutable and then shared as const. Wrapping
 * links a new node to its cause, and Is walks that chain to find a kind by address.
 */
#include "base/error.h"

#include <fmt/format.h>

namespace vlt {

Error ErrorKind::operator()() const { return Error(*this); }

Error::Error(std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node_ = std::move(node);
}

Error::Error(const ErrorKind& kind) {
  auto node = std::make_shared<Node>();
  node->message = std::string(kind.text());
  // Only the address is kept, so the kind must outlive every error made from it.
  node->kind = &kind;
  node_ = std::move(node);
}

Error Error::Wrap(std::string_view prefix, Error cause) {
  std::string text = fmt::format("{}: {}", prefix, cause.message());
  return WithCause(std::move(text), std::move(cause));
}

Error Error::WithCause(std::string message, Error cause) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->cause = std::make_unique<Error>(std::move(cause));
  // Error has no default constructor, so an empty one is made and its node replaced.
  Error out(std::string{});
  out.node_ = std::move(node);
  return out;
}

Status FirstError(std::initializer_list<Status> steps) {
  for (const Status& s : steps) {
    if (!s) return s;
  }
  return Ok();
}

bool Error::Is(const ErrorKind& kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->node_->kind == &kind) return true;
  }
  return false;
}

}  // namespace vlt
