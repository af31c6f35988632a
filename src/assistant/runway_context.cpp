#include "assistant/runway_context.h"

#include "assistant/rules/blocks.h"

namespace assistant {
namespace {

bool has_periods(db::Session& session) {
  return session.scalar_int("SELECT EXISTS (SELECT 1 FROM runway_period)").value_or(0) != 0;
}

}  // namespace

std::string build_runway_context(db::Session& session, std::string_view /*currency_symbol*/) {
  std::string text(rules::RUNWAY_RULES);
  text += "\n\n";
  if (!has_periods(session)) {
    text +=
        "\n=== RUNWAY DATA ===\nNo Runway periods created yet.\nThe user has not started using "
        "Runway.";
  } else {
    text += "\n=== RUNWAY DATA ===\nThe period listing is not available in this version.";
  }
  return text;
}

std::string build_runway_summary(db::Session& session, std::string_view /*currency_symbol*/) {
  if (!has_periods(session)) return "\nRUNWAY: Not set up yet.";
  return {};
}

}  // namespace assistant
