// The JSON endpoints the import form's scripts call while the person fills it in: the
// header scan with its column suggestion, bank presets, AI layout analysis, learned
// profiles, and AI vision for PDF statements. None of them imports anything; every one
// needs a signed-in user and answers JSON, failures included.
#pragma once

#include <filesystem>

namespace core {
struct AppContext;
class Config;
}  // namespace core
namespace web {
class RouteGroup;
}

namespace statements {

struct SchemaAnalysisSettings;
struct VisionSettings;

// LEARNED_PROFILES_PATH when set, else the "data" folder beside the program's scripts
// and styles (a folder the static route never serves).
std::filesystem::path learned_profiles_path(const core::Config& config);

// USE_AI_PROXY, CLOUD_PROXY_URL, CLOUD_PROXY_KEY, GEMINI_API_BASE and the Gemini keys of
// the environment and the settings.
SchemaAnalysisSettings schema_analysis_settings(const core::Config& config);

// AI vision for PDF statements from USE_AI_PROXY, AI_PROXY_URL, CLOUD_PROXY_KEY,
// GEMINI_API_BASE, GEMINI_API_KEY and the environment.
VisionSettings vision_settings(const core::Config& config);

void register_wizard_routes(core::AppContext& context, web::RouteGroup& transactions);

}  // namespace statements
