/*
 * Turns the typed calls of Statement into SqlValue traffic with its backend. The Bind overloads
 * all end in BindValue, which returns the statement so calls can be chained; the readers fetch a
 * column's value and convert it by the type it holds.
 */
#include "server/database.h"

namespace quillmar::server {

// The text is copied into the value, so the caller's view need not outlive the call.
Statement& Statement::Bind(int index, std::string_view text) { return BindValue(index, std::string(text)); }

Statement& Statement::Bind(int index, int64_t value) { return BindValue(index, value); }

Statement& Statement::Bind(int index, double value) { return BindValue(index, value); }

Statement& Statement::BindNull(int index) { return BindValue(index, nullptr); }

Statement& Statement::BindValue(int index, const SqlValue& value) {
  backend_->Bind(index, value);
  return *this;
}

void Statement::Run() {
  // Any rows that do come are stepped over unread.
  while (Step()) {
  }
}

int64_t Statement::Int(int column) const {
  const SqlValue value = Value(column);
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  // The fraction is cut off towards zero: 2.9 reads as 2, -2.9 as -2.
  if (const auto* real = std::get_if<double>(&value)) return static_cast<int64_t>(*real);
  return 0;
}

double Statement::Real(int column) const {
  const SqlValue value = Value(column);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* number = std::get_if<int64_t>(&value)) return static_cast<double>(*number);
  return 0;
}

std::string Statement::Text(int column) const {
  SqlValue value = Value(column);
  if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
  // Numbers are not turned into text; they read as empty, just as NULL does.
  return {};
}

bool Statement::IsNull(int column) const { return std::holds_alternative<std::nullptr_t>(Value(column)); }

}  // namespace quillmar::server
