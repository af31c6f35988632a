#include "generated_app.h"

#include "app/maintenance.h"
#include "db/session.h"
#include "ledger_database.h"

namespace bench {

std::unique_ptr<test_support::HttpClient> open_generated_ledger(test_support::TestApp& app,
                                                                int rows, Plans plans) {
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    fill_ledger(session, rows);
    if (plans == Plans::included) add_plans(session);
    session.commit();
  }
  app::run_startup_maintenance(app.database());
  return client;
}

}  // namespace bench
