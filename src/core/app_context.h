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
class LoginManager;

struct AppContext {
  Config& config;
  db::Database& database;
  web::Application& web;
  // Who is signed in; wraps the handlers of pages that need a user.
  const LoginManager& login;
};

}  // namespace core
