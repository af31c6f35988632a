/*
 * Compares ids exactly against the constant tables, first match winning; the returned reference
 * names a build-time constant, so a caller may keep its address.
 */
#include "ai/ai_models.h"

namespace ai {

const AIModel& get_model_by_id(std::optional<std::string_view> model_id) {
  if (!model_id) return DEFAULT_MODEL;
  for (const AIModel* model : AVAILABLE_MODELS) {
    if (model->model_id == *model_id) return *model;
  }
  for (const auto& [retired, successor] : RETIRED_MODEL_IDS) {
    if (retired == *model_id) return *successor;
  }
  for (const AIModel* model : FALLBACK_CHAIN) {
    if (model->model_id == *model_id) return *model;
  }
  return DEFAULT_MODEL;
}

}  // namespace ai
