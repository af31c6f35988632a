#pragma once
// What every route group needs of the running program. create_app builds it once; route
// handlers capture it by reference, so no handler reaches for a global.

namespace db {
class Database;
}
namespace web {
class Application;
}

namespace core {

class Config;

struct AppContext {
  Config& config;
  db::Database& database;
  web::Application& web;
};

}  // namespace core
