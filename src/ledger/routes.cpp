/*
 * Wires the ledger's pages into the application. register_routes first adds the values that
 * templates share, then hands each page's registration function the context and the route groups
 * it adds to. The registered callbacks may run long after it returns, so the context has to
 * outlive them.
 */
#include "ledger/routes.h"

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/categories/category_routes.h"
#include "ledger/categories/tags.h"
#include "ledger/lists/ledger.h"
#include "web/application.h"
#include "web/templates.h"

namespace ledger {

// These functions are defined beside their pages and declared here, so a signature must be changed
// in both places; a mismatch in parameters only shows up when linking.
void register_ledger_page(core::AppContext& context, web::RouteGroup& transactions);
void register_transaction_forms(core::AppContext& context, web::RouteGroup& transactions);
void register_tag_routes(core::AppContext& context, web::RouteGroup& tags);
void register_keyword_rule_routes(core::AppContext& context, web::RouteGroup& categories,
                                  web::RouteGroup& transactions);
void register_bulk_edit_routes(core::AppContext& context, web::RouteGroup& transactions);
void register_duplicate_routes(core::AppContext& context, web::RouteGroup& transactions);
void register_search_routes(core::AppContext& context, web::RouteGroup& transactions);
void register_all_transactions_routes(core::AppContext& context, web::RouteGroup& transactions);
void register_reconcile_routes(core::AppContext& context, web::RouteGroup& reconcile);

void register_routes(core::AppContext& context, RouteGroups groups) {
  // Every page may ask whether archived rows exist (the bulk-delete confirmations do).
  context.web.templates().add_lazy_value("archived_rows_exist", [&context](web::Request*) {
    // The value is worked out through a session of its own, opened when the callback runs, so it
    // doesn't depend on a page handler's session.
    db::Session session(context.database);
    return nlohmann::json(archived_rows_exist(session));
  });
  core::install_currency_page_value(context.web.templates(), context.login);
  register_ledger_page(context, groups.transactions);
  register_transaction_forms(context, groups.transactions);
  register_tag_routes(context, groups.tags);
  // Keyword rules take two groups because their pages are spread over categories and transactions.
  register_keyword_rule_routes(context, groups.categories, groups.transactions);
  register_category_routes(context, groups.categories);
  register_bulk_edit_routes(context, groups.transactions);
  register_duplicate_routes(context, groups.transactions);
  register_search_routes(context, groups.transactions);
  register_all_transactions_routes(context, groups.transactions);
  register_reconcile_routes(context, groups.reconcile);
}

}  // namespace ledger
